#include "run/staging.h"

#include <memory>
#include <string>

#include "text/channels.h"
#include "text/console.h"
#include "text/file_errors.h"
#include "text/keyboard.h"
#include "text/messages.h"
#include "text/platform.h"
#include "text/stops.h"

namespace spaltier {
namespace {

using platform::Fault;

constexpr std::size_t CopyBlock = 256 * 1024;

// The passing copy: removed again unless it took the working copy's name.
struct PassingCopy {
  std::string name;
  int handle = -1;
  bool placed = false;
  ~PassingCopy() {
    if (handle >= 0) platform::CloseFile(handle);
    if (!placed && !name.empty()) platform::RemoveFile(name);
  }
};

struct SourceFile {
  int handle = -1;
  ~SourceFile() {
    if (handle >= 0) platform::CloseFile(handle);
  }
};

void CopyToWorkingCopy(const std::string& source) {
  platform::FileIdentity sourceIdentity, workingIdentity;
  if (platform::NameIdentity(source, sourceIdentity) &&
      platform::NameIdentity(WorkingCopyName, workingIdentity) &&
      sourceIdentity == workingIdentity) {
    return;  // the table already is the working copy
  }
  StatementCheck();
  if (platform::NameIdentity(WorkingCopyName, workingIdentity)) RemoveFiles(WorkingCopyName);

  SourceFile input;
  platform::OpenResult opened = platform::OpenFile(source, platform::Access::Read);
  if (opened.fault != Fault::None) return;  // no working copy: reported as not present
  input.handle = opened.handle;

  PassingCopy copy;
  opened = platform::CreateUniqueFile(std::string(WorkingCopyName) + ".", copy.name);
  if (opened.fault != Fault::None) FailRun(FileErrorNumber(opened.fault, ErrPathFileAccess));
  copy.handle = opened.handle;

  std::unique_ptr<char[]> block(new (std::nothrow) char[CopyBlock]);
  if (!block) FailRun(ErrOutOfMemory);
  for (;;) {
    StatementCheck();
    platform::IoResult got = platform::ReadFile(input.handle, block.get(), CopyBlock);
    if (got.fault != Fault::None) FailRun(FileErrorNumber(got.fault, ErrPathFileAccess));
    if (got.bytes == 0) break;
    platform::IoResult put = platform::WriteFile(copy.handle, block.get(), got.bytes);
    if (put.fault != Fault::None) FailRun(FileErrorNumber(put.fault, ErrPathFileAccess));
  }
  Fault closed = platform::CloseFile(copy.handle);
  copy.handle = -1;
  if (closed != Fault::None) FailRun(FileErrorNumber(closed, ErrPathFileAccess));
  Fault renamed = platform::RenameFile(copy.name, WorkingCopyName);
  if (renamed != Fault::None) FailRun(FileErrorNumber(renamed, ErrPathFileAccess));
  copy.placed = true;
}

}  // namespace

void StageInput(const RunSettings& settings) {
  StatementCheck();
  if (!settings.sourceName.Empty()) CopyToWorkingCopy(std::string(settings.typedSourceName.View()));
  StatementCheck();
  OpenChannel("R", 1, WorkingCopyName);
  std::int64_t length = ChannelLength(1);
  CloseChannel(1);
  if (length == 0) {
    Text line = JoinText(Text("Datei "), settings.sourceName);
    line.Append(" ist nicht vorhanden!");
    PrintText(line.View(), true);
    StopRun();
  }
}

}  // namespace spaltier

#include "run/staging.h"

#include <memory>
#include <string>

#include "state/files.h"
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
// A copy within the system goes in pieces of this size, so a key press is
// seen between them.
constexpr std::size_t SystemCopyPiece = 8 * 1024 * 1024;

// The passing copy: removed again unless it took the working copy's name.
struct PassingCopy {
  std::string name;
  int handle = -1;
  bool placed = false;
  ~PassingCopy() {
    if (handle >= 0) platform::CloseFile(handle);
    if (!placed && !name.empty()) platform::RemoveFile(name);
    platform::KeepAtEnding();
  }
};

// A handle of HoldFileBlocks, closed at once when the run ends before it
// is released.
struct HeldBlocks {
  int handle = -1;
  ~HeldBlocks() {
    if (handle >= 0) platform::CloseFile(handle);
  }
};

struct SourceFile {
  int handle = -1;
  ~SourceFile() {
    if (handle >= 0) platform::CloseFile(handle);
  }
};

// Copies the bytes from the reading position of input to copy's end. The
// system copies them itself where it can, which spares the trip of every
// byte through the program and back; otherwise, and for a source that
// claims to be empty at once (some special files do), blocks are read and
// written.
void CopyBytes(int input, int copy) {
  bool copiedAny = false;
  for (;;) {
    StatementCheck();
    platform::CopyResult copied = platform::CopyFileData(input, copy, SystemCopyPiece);
    if (!copied.supported) break;
    if (copied.fault != Fault::None)
      FailRun(FileErrorNumber(copied.fault, FileOperation::Transfer));
    if (copied.bytes == 0) {
      if (copiedAny) return;
      break;
    }
    copiedAny = true;
  }
  std::unique_ptr<char[]> block(new (std::nothrow) char[CopyBlock]);
  if (!block) FailRun(ErrOutOfMemory);
  for (;;) {
    StatementCheck();
    platform::IoResult got = platform::ReadBytes(input, block.get(), CopyBlock);
    if (got.fault != Fault::None) FailRun(FileErrorNumber(got.fault, FileOperation::Transfer));
    if (got.bytes == 0) break;
    platform::IoResult put = platform::WriteBytes(copy, block.get(), got.bytes);
    if (put.fault != Fault::None) FailRun(FileErrorNumber(put.fault, FileOperation::Transfer));
  }
}

void CopyToWorkingCopy(const std::string& source) {
  platform::FileIdentity sourceIdentity, workingIdentity;
  if (platform::NameIdentity(source, sourceIdentity) &&
      platform::NameIdentity(WorkingCopyName, workingIdentity) &&
      sourceIdentity == workingIdentity) {
    return;  // the table already is the working copy
  }
  StatementCheck();
  if (platform::NameIdentity(WorkingCopyName, workingIdentity)) {
    // The old copy's blocks are given back beside the run, not before it.
    HeldBlocks old{platform::HoldFileBlocks(WorkingCopyName)};
    RemoveFiles(WorkingCopyName);
    platform::ReleaseFileBlocks(old.handle);
    old.handle = -1;
  }

  SourceFile input;
  platform::OpenResult opened = platform::OpenFileFor(source, platform::Access::Read);
  if (opened.fault != Fault::None) return;  // no working copy: reported as not present
  input.handle = opened.handle;

  PassingCopy copy;
  opened = platform::CreateUniqueFile(std::string(WorkingCopyName) + ".", copy.name);
  if (opened.fault != Fault::None)
    FailRun(FileErrorNumber(opened.fault, FileOperation::CreateCopy));
  copy.handle = opened.handle;
  platform::RemoveAtEnding(copy.name);

  CopyBytes(input.handle, copy.handle);
  Fault closed = platform::CloseFile(copy.handle);
  copy.handle = -1;
  if (closed != Fault::None) FailRun(FileErrorNumber(closed, FileOperation::Transfer));
  Fault renamed = platform::RenameFile(copy.name, WorkingCopyName);
  if (renamed != Fault::None) FailRun(FileErrorNumber(renamed, FileOperation::Transfer));
  copy.placed = true;
}

}  // namespace

void StageInput(RunSettings& settings) {
  StatementCheck();
  if (!settings.sourceName.Empty()) CopyToWorkingCopy(std::string(settings.typedSourceName.View()));
  StatementCheck();
  OpenChannel("R", ReadChannel, WorkingCopyName);
  std::int64_t length = ChannelLength(ReadChannel);
  CloseChannel(ReadChannel);
  settings.workingCopyLength = length;
  if (length == 0) {
    Text line = JoinText(Text("Datei "), settings.sourceName);
    line.Append(" ist nicht vorhanden!");
    PrintText(line.View(), true);
    StopRun();
  }
}

}  // namespace spaltier

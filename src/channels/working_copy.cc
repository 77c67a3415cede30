#include "channels/working_copy.h"

#include <memory>
#include <string>

#include "channels/channels.h"
#include "channels/file_errors.h"
#include "channels/keyboard.h"
#include "channels/messages.h"
#include "channels/stops.h"
#include "channels/waits.h"
#include "platform/platform.h"

namespace spaltier {
namespace {

using platform::Fault;

constexpr std::size_t CopyBlock = 256 * 1024;
// A copy within the system goes in pieces of this size, so a key press is
// seen between them.
constexpr std::size_t SystemCopyPiece = 8 * 1024 * 1024;
// Tries at taking the old working copy from under a run that replaces it at
// the same moment.
constexpr int ReplaceTries = 3;

// An open file closed when it goes out of scope, without a report.
struct OpenFile {
  int handle = -1;
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (handle >= 0) platform::CloseFile(handle);
  }
};

// The copy in the making: removed again unless it became the working copy.
// An unnamed copy has no name to remove.
struct PassingCopy : OpenFile {
  std::string name;
  bool placed = false;
  ~PassingCopy() {
    if (handle >= 0) platform::CloseFile(handle);
    handle = -1;
    if (!placed && !name.empty()) platform::RemoveFile(name);
    platform::KeepAtEnding();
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
    // A FIFO or pipe without bytes breaks the wait.
    platform::IoResult got =
        RetryBrokenWaits([&] { return platform::ReadBytes(input, block.get(), CopyBlock); });
    if (got.fault != Fault::None) FailRun(FileErrorNumber(got.fault, FileOperation::Transfer));
    if (got.bytes == 0) break;
    platform::IoResult put = platform::WriteBytes(copy, block.get(), got.bytes);
    if (put.fault != Fault::None) FailRun(FileErrorNumber(put.fault, FileOperation::Transfer));
  }
}

// Takes the old working copy for replacing: an exclusive lock on it, which
// fails while another run holds it, and which a run that starts meanwhile
// cannot get past either. The lock must be on the file that still has the
// name: one taken on a file that another run has just replaced is given up.
void TakeOldWorkingCopy(const char* name, OpenFile& old) {
  for (int attempt = 0; attempt < ReplaceTries; ++attempt) {
    platform::FileIdentity named;
    if (!platform::NameIdentity(name, named)) return;  // none to replace
    platform::OpenResult opened = platform::OpenFileFor(name, platform::Access::Read);
    if (opened.fault == Fault::Locked) FailRun(ErrPermissionDenied);
    // One that cannot be read (a directory, no read right) no run can hold;
    // the removal decides about it.
    if (opened.fault != Fault::None) return;
    old.handle = opened.handle;
    Fault locked = platform::LockFile(old.handle, true);
    if (locked == Fault::Locked) FailRun(ErrPermissionDenied);
    if (locked != Fault::None) FailRun(FileErrorNumber(locked, FileOperation::Transfer));
    if (platform::NameIdentity(name, named) && named == platform::HandleIdentity(old.handle)) {
      return;
    }
    platform::CloseFile(old.handle);
    old.handle = -1;
  }
  FailRun(ErrPermissionDenied);
}

// Gives the finished copy the working copy's name.
void PlaceCopy(const char* name, PassingCopy& copy, bool unnamed) {
  Fault placed = unnamed ? platform::NameUnnamedFile(copy.handle, name)
                         : platform::RenameFile(copy.name, name);
  // Fault::Exists: another run put a working copy there since the old one
  // was removed ("Zugriff nicht gestattet").
  if (placed != Fault::None) FailRun(FileErrorNumber(placed, FileOperation::Transfer));
  copy.placed = true;
}

}  // namespace

WorkingCopyHold::~WorkingCopyHold() {
  if (handle >= 0) platform::CloseFile(handle);
}

void HoldWorkingCopy(const char* name, WorkingCopyHold& hold) {
  platform::OpenResult opened =
      RetryBrokenWaits([&] { return platform::OpenFileFor(name, platform::Access::Read); });
  if (opened.fault == Fault::Locked) FailRun(ErrPermissionDenied);
  if (opened.fault != Fault::None) FailRun(FileErrorNumber(opened.fault, FileOperation::Transfer));
  hold.handle = opened.handle;
}

void CopyToWorkingCopy(const std::string& source, const char* name, WorkingCopyHold& hold) {
  platform::FileIdentity sourceIdentity, workingIdentity;
  if (platform::NameIdentity(source, sourceIdentity) &&
      platform::NameIdentity(name, workingIdentity) && sourceIdentity == workingIdentity) {
    return;  // the table already is the working copy
  }
  StatementCheck();
  OpenFile old;
  TakeOldWorkingCopy(name, old);
  if (platform::NameIdentity(name, workingIdentity)) {
    RemoveFiles(name);
    // The old copy's blocks are given back beside the run, not before it:
    // the handle that held it keeps them until it closes.
    platform::ReleaseFileBlocks(old.handle);
    old.handle = -1;
  }

  OpenFile input;
  // A FIFO without a writer breaks the wait.
  platform::OpenResult opened =
      RetryBrokenWaits([&] { return platform::OpenFileFor(source, platform::Access::Read); });
  if (opened.fault != Fault::None) return;  // no working copy: reported as not present
  input.handle = opened.handle;

  PassingCopy copy;
  platform::UnnamedResult unnamed = platform::CreateUnnamedFile(name);
  if (unnamed.supported) {
    if (unnamed.fault != Fault::None) {
      FailRun(FileErrorNumber(unnamed.fault, FileOperation::CreateCopy));
    }
    copy.handle = unnamed.handle;
  } else {
    opened = platform::CreateUniqueFile(std::string(name) + ".", copy.name);
    if (opened.fault != Fault::None) {
      FailRun(FileErrorNumber(opened.fault, FileOperation::CreateCopy));
    }
    copy.handle = opened.handle;
    platform::RemoveAtEnding(copy.name);
  }
  // Held from before it has its name: no other run can take it in between.
  Fault locked = platform::LockFile(copy.handle, false);
  if (locked != Fault::None) FailRun(FileErrorNumber(locked, FileOperation::Transfer));

  CopyBytes(input.handle, copy.handle);
  PlaceCopy(name, copy, unnamed.supported);
  HoldWorkingCopy(name, hold);
  Fault closed = platform::CloseFile(copy.handle);
  copy.handle = -1;
  if (closed != Fault::None) {
    // Bytes may be missing that only the closing found no room for.
    platform::RemoveFile(name);
    FailRun(FileErrorNumber(closed, FileOperation::Transfer));
  }
}

}  // namespace spaltier

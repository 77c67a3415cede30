// The working copy's file: made from the named table by a copy that takes
// the working copy's name only when complete, and held while the run
// converts it.
#pragma once

#include <string>

namespace spaltier {

// The run's hold on its working copy: a shared lock from the moment the copy
// has its name until the hold is released (when the run ends). Another run
// that would remove or replace the held working copy ends with "Zugriff nicht
// gestattet" and leaves it alone.
struct WorkingCopyHold {
  int handle = -1;
  WorkingCopyHold() = default;
  WorkingCopyHold(const WorkingCopyHold&) = delete;
  WorkingCopyHold& operator=(const WorkingCopyHold&) = delete;
  ~WorkingCopyHold();
};

// Copies the file source byte for byte to the working copy, the file name,
// and returns with it held. The copy is made beside it without a name where
// the system offers such files, otherwise under a passing name, and takes
// the name only when complete: a failed or killed copy leaves no partial
// table behind. The old working copy is replaced only when no other run
// holds it. A source that is the working copy itself leaves it as it is, and
// one that cannot be opened makes no copy; both return without a hold.
void CopyToWorkingCopy(const std::string& source, const char* name, WorkingCopyHold& hold);
// Opens the working copy name for reading with a shared lock: the run's
// hold.
void HoldWorkingCopy(const char* name, WorkingCopyHold& hold);

}  // namespace spaltier

// Staging: the named table becomes the working copy spaltier.inp, which the
// run then holds until its conversion has ended.
#pragma once

#include "state/run_state.h"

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

// With a source name, copies that file byte for byte to the working copy. The
// copy is made beside it without a name where the system offers such files,
// otherwise under a passing name, and takes the working copy's name only when
// complete: a failed or killed copy leaves no partial table behind. A source
// that is the working copy itself leaves it as it is. Then the working copy
// must hold at least one byte: otherwise shows "Datei <name> ist nicht
// vorhanden!" and stops the run. Records the working copy's size, and
// returns with the working copy held.
void StageInput(RunSettings& settings, WorkingCopyHold& hold);

}  // namespace spaltier

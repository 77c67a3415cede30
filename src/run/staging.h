// Staging: the named table becomes the working copy spaltier.inp, which the
// run then holds until its conversion has ended.
#pragma once

#include "channels/working_copy.h"
#include "state/run_state.h"

namespace spaltier {

// With a source name, copies that file byte for byte to the working copy
// (CopyToWorkingCopy). Then the working copy must hold at least one byte:
// otherwise shows "Datei <name> ist nicht vorhanden!" and stops the run.
// Records the working copy's size, and returns with the working copy held.
void StageInput(RunSettings& settings, WorkingCopyHold& hold);

}  // namespace spaltier

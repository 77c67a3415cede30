// Staging: the named table becomes the working copy spaltier.inp.
#pragma once

#include "state/run_state.h"

namespace spaltier {

// With a source name, copies that file byte for byte to the working copy; the
// copy is made beside it under a passing name and takes the working copy's
// name only when complete, so a failed copy leaves no partial table behind.
// A source that is the working copy itself leaves it as it is. Then the
// working copy must hold at least one byte: otherwise shows
// "Datei <name> ist nicht vorhanden!" and stops the run. Records the
// working copy's size.
void StageInput(RunSettings& settings);

}  // namespace spaltier

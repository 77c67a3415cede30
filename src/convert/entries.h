// Entry conversion: the second pass over the working copy.
//
// Every line equal to the entry marker starts an entry; every other line that
// holds the label delimiter is a field line, whose value, normalised, goes to
// the slot of its label's column, or to the spare slot when the label is no
// column. Each entry becomes one data row; labels repeated within an entry are
// reported in the log.
#pragma once

#include "state/run_state.h"

namespace spaltier {

// Reads the working copy from line 1 to its end, with spaltier.out and
// spaltier.log open; leaves the working copy open, like those two, for the
// ending sequence to close. Ends the run with "Überlauf" when one slot gets
// more than 32767 field lines.
void ConvertEntries(RunState& state);

}  // namespace spaltier

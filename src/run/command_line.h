// The command tail: the name of the table to convert and the sort request.
#pragma once

#include "state/run_state.h"

namespace spaltier {

struct TailCut {
  Text sourceName;       // capitalised
  Text typedSourceName;  // the same bytes as typed
  bool sortColumns = false;
};

// Cuts a typed command tail: everything from the first " >" on is dropped,
// the first " /sort" (any case) is cut out, exactly its six characters, and
// blanks are trimmed from both ends.
TailCut CutCommandTail(std::string_view typedTail);

// Reads the command tail into the settings and shows the "Datei: " line when a
// name was given.
void ReadCommandLine(RunSettings& settings);

}  // namespace spaltier

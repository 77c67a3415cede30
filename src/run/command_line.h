// The command tail: the name of the table to convert and the sort request.
#pragma once

#include "state/run_state.h"

namespace spaltier {

struct TailCut {
  Text sourceName;       // capitalised
  Text typedSourceName;  // the same bytes as typed
  bool sortColumns = false;
};

// What a command tail asks for. A tail that is exactly "--help", "-h" or "/?"
// asks for the usage, one that is exactly "--version" for the version line;
// every other tail names a table (or none) and starts a run.
enum class TailRequest { Run, Usage, Version };
TailRequest RequestOfTail(std::string_view typedTail);

// Shows the usage or the version line on the console. Opens no file.
void AnswerTailRequest(TailRequest request);

// Cuts a typed command tail: everything from the first " >" on is dropped,
// the first " /sort" (any case) is cut out, exactly its six characters, and
// blanks are trimmed from both ends.
TailCut CutCommandTail(std::string_view typedTail);

// Reads the command tail into the settings and shows the "Datei: " line when a
// name was given.
void ReadCommandLine(RunSettings& settings);

}  // namespace spaltier

// The command tail, the date and the time as the system gives them now.
#pragma once

#include "values/texts.h"

namespace spaltier {

// The command tail as the user typed it: the arguments joined by single
// blanks, up to a CR, without leading blanks.
Text TypedCommandTail();
// "MM-DD-YYYY" of the local date.
Text DateStamp();
// "HH:MM:SS" of the local time brought to the nearest second (FormatTime).
Text TimeStamp();

}  // namespace spaltier

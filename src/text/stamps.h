// The command tail and the date and time stamps.
#pragma once

#include "text/platform.h"
#include "text/texts.h"

namespace spaltier {

// The command tail as the user typed it: the arguments joined by single
// blanks, up to a CR, without leading blanks.
Text TypedCommandTail();
// From a typed tail: leading blanks skipped, a-z made capitals.
Text CapitaliseTail(std::string_view typed);

// "MM-DD-YYYY" of the local date.
Text DateStamp();
// "HH:MM:SS" of the local time brought to the nearest second; the hour does
// not wrap, so from 23:59:59.50 on it reads "24:00:00".
Text TimeStamp();
Text FormatDate(const platform::ClockReading& reading);
Text FormatTime(const platform::ClockReading& reading);

}  // namespace spaltier

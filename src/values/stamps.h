// The texts of the command tail and of the date and time stamps, made from
// what the system gave (channels/system_texts.h reads it).
#pragma once

#include <string_view>

#include "values/texts.h"

namespace spaltier {

// From a typed tail: leading blanks skipped, a-z made capitals.
Text CapitaliseTail(std::string_view typed);
// The typed tail from the arguments as the system gives them: up to a CR,
// without leading blanks.
Text TailOfArguments(std::string_view arguments);

// "MM-DD-YYYY".
Text FormatDate(int year, int month, int day);
// "HH:MM:SS" brought to the nearest second; the hour does not wrap, so from
// 23:59:59.50 on it reads "24:00:00".
Text FormatTime(int hour, int minute, int second, int hundredths);

}  // namespace spaltier

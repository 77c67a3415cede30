/*
 * Fetches raw values from the platform layer and leaves their layout to the formatting functions.
 */
#include "channels/system_texts.h"

#include "platform/platform.h"
#include "values/stamps.h"

namespace spaltier {

Text TypedCommandTail() { return TailOfArguments(platform::CommandArguments()); }

Text DateStamp() {
  // One reading supplies all three fields, so they cannot straddle midnight.
  platform::ClockReading now = platform::LocalClock();
  return FormatDate(now.year, now.month, now.day);
}

Text TimeStamp() {
  platform::ClockReading now = platform::LocalClock();
  return FormatTime(now.hour, now.minute, now.second, now.hundredths);
}

}  // namespace spaltier

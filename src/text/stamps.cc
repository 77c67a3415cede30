/*
 * Turns the program's arguments and the local clock into short texts. Each stamp takes one reading
 * of the clock and passes it to its formatter, which uses nothing but that reading; no state is
 * kept between calls.
 */
#include "text/stamps.h"

#include <cstdio>

namespace spaltier {

Text TypedCommandTail() {
  std::string tail = platform::CommandArguments();
  std::size_t end = tail.find('\r');
  if (end != std::string::npos) tail.resize(end);
  std::size_t first = tail.find_first_not_of(' ');
  // A tail of blanks alone gives an empty text, since substr must not start at npos.
  return Text(first == std::string::npos ? std::string_view()
                                         : std::string_view(tail).substr(first));
}

Text CapitaliseTail(std::string_view typed) {
  std::size_t first = typed.find_first_not_of(' ');
  std::string tail(first == std::string_view::npos ? std::string_view() : typed.substr(first));
  for (char& c : tail) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return Text(tail);
}

Text FormatDate(const platform::ClockReading& reading) {
  char text[16];
  // The remainders hold each field to its width: a year of 12026 shows as 2026.
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", reading.month % 100, reading.day % 100,
                reading.year % 10000);
  return Text(text);
}

Text FormatTime(const platform::ClockReading& reading) {
  int hour = reading.hour, minute = reading.minute, second = reading.second;
  if (reading.hundredths >= 50) {
    // The carry runs upward: 10:59:59 with 50 hundredths becomes 11:00:00.
    if (++second == 60) {
      second = 0;
      if (++minute == 60) {
        minute = 0;
        ++hour;
      }
    }
  }
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour % 100, minute, second);
  return Text(text);
}

Text DateStamp() { return FormatDate(platform::LocalClock()); }
Text TimeStamp() { return FormatTime(platform::LocalClock()); }

}  // namespace spaltier

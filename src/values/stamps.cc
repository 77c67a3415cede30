/*
 * Turns raw arguments and clock numbers into Text values. Each function works on its arguments
 * alone and keeps no state between calls.
 */
#include "values/stamps.h"

#include <cstdio>
#include <string>

namespace spaltier {

Text CapitaliseTail(std::string_view typed) {
  std::size_t first = typed.find_first_not_of(' ');
  std::string tail(first == std::string_view::npos ? std::string_view() : typed.substr(first));
  for (char& c : tail) {
    // Bytes outside a-z, umlauts among them, stay as they are.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return Text(tail);
}

Text TailOfArguments(std::string_view arguments) {
  // Without a CR, find gives npos and substr keeps everything.
  std::string_view tail = arguments.substr(0, arguments.find('\r'));
  std::size_t first = tail.find_first_not_of(' ');
  return Text(first == std::string_view::npos ? std::string_view() : tail.substr(first));
}

Text FormatDate(int year, int month, int day) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", month % 100, day % 100, year % 10000);
  return Text(text);
}

Text FormatTime(int hour, int minute, int second, int hundredths) {
  // The carry runs upwards: 09:59:59 with 50 hundredths becomes 10:00:00.
  if (hundredths >= 50) {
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

}  // namespace spaltier

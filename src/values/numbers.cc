/*
 * Writes numbers as decimal texts and brings results into 16 bits. The float form takes sixteen
 * digits from snprintf, rounds them to seven by hand, drops trailing zeros and picks a layout from
 * the digit count and the exponent. Results out of range go to FailRun, which throws, so no
 * wrapped value is returned.
 */
#include "values/numbers.h"

#include <cmath>
#include <cstdio>

#include "channels/stops.h"

namespace spaltier {

Text FormatNumber(std::int16_t value) {
  char text[8];
  int magnitude = value < 0 ? -static_cast<int>(value) : value;
  std::snprintf(text, sizeof text, "%c%d", value < 0 ? '-' : ' ', magnitude);
  return Text(text);
}

Text FormatNumber(float value) {
  std::string text(1, value < 0 ? '-' : ' ');
  if (value == 0 || std::isnan(value) || std::isinf(value)) {
    // Counters are finite; zero is the one digit.
    return Text(text + "0");
  }
  // Sixteen significant digits: d1.d2...d16e(E-1).
  char scientific[32];
  std::snprintf(scientific, sizeof scientific, "%.15e", std::fabs(static_cast<double>(value)));
  std::string digits;
  digits += scientific[0];
  digits.append(scientific + 2, 15);
  // 1234.5 prints as 1.234500000000000e+03: the exponent's sign is at index 18, and 3 + 1 gives 4
  // for 0.12345 x 10^4.
  int exponent = std::atoi(scientific + 18) + 1;  // E of 0.d1d2... x 10^E

  // Seven digits, rounded by the eighth alone.
  std::string seven = digits.substr(0, 7);
  if (digits[7] >= '5') {
    int i = 6;
    while (i >= 0 && seven[i] == '9') seven[i--] = '0';
    if (i < 0) {
      // Seven nines carry into a single 1, one power of ten higher.
      seven.assign(1, '1');
      ++exponent;
    } else {
      ++seven[i];
    }
  }
  while (seven.size() > 1 && seven.back() == '0') seven.pop_back();
  int n = static_cast<int>(seven.size());
  int p = exponent - n;

  // The value is the digits as a whole number times 10^p. 0.0123456 has p = -7 and stays plain;
  // 0.01234568 has p = -8 and takes the exponent form.
  if (p > 7 || p < -7 || exponent > 7) {
    text += seven[0];
    if (n > 1) {
      text += '.';
      text.append(seven, 1, std::string::npos);
    }
    int shown = exponent - 1;
    char tail[16];
    std::snprintf(tail, sizeof tail, "E%c%02d", shown >= 0 ? '+' : '-', shown < 0 ? -shown : shown);
    text += tail;
  } else if (exponent >= 1) {
    for (int i = 0; i < exponent; ++i) text += i < n ? seven[i] : '0';
    if (n > exponent) {
      text += '.';
      text.append(seven, static_cast<std::size_t>(exponent), std::string::npos);
    }
  } else {
    text += '.';
    text.append(static_cast<std::size_t>(-exponent), '0');
    text += seven;
  }
  return Text(text);
}

std::int16_t RoundToInteger(float value) {
  float nearest = std::nearbyint(value);  // the default rounding: halves to even
  // Checked after rounding: 32767.4 passes as 32767, 32767.5 becomes 32768 and fails.
  if (!FitsInInteger(nearest)) FailRun(ErrOverflow);
  return static_cast<std::int16_t>(nearest);
}

std::int16_t AddInteger(std::int16_t a, std::int16_t b) {
  if (CanOverflow(a, b)) FailRun(ErrOverflow);
  return static_cast<std::int16_t>(a + b);
}

}  // namespace spaltier

// Numbers and their texts.
//
// Counters are whole numbers shown in the single-precision form; lengths,
// positions and per-column counts are 16-bit integers. A 16-bit result out
// of range ends the run with "Überlauf".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "values/texts.h"

namespace spaltier {

// A blank or "-", then the digits: 2 gives " 2", -5 gives "-5".
Text FormatNumber(std::int16_t value);
// The longest text FormatNumber gives of a 16-bit integer ("-32768") and of
// any single-precision value ("-1.234568E-38").
inline constexpr std::size_t IntegerTextMost = 6;
inline constexpr std::size_t NumberTextMost = 13;
// A blank or "-", then at most seven significant digits, in the plain form
// (" 1234.5", " .5") or, from 10,000,000 on and for very small values, the
// exponent form (" 1.234568E+07").
Text FormatNumber(float value);
// The value lies in the 16-bit range -32768..32767 (never a NaN).
constexpr bool FitsInInteger(double value) { return value >= -32768.0 && value <= 32767.0; }
// The nearest whole number, halves to even; "Überlauf" outside the 16-bit
// range.
std::int16_t RoundToInteger(float value);
// a + b as a 16-bit integer; "Überlauf" outside the 16-bit range.
std::int16_t AddInteger(std::int16_t a, std::int16_t b);
// AddInteger(a, b) would end the run with "Überlauf".
constexpr bool CanOverflow(std::int16_t a, std::int16_t b) { return !FitsInInteger(a + b); }

}  // namespace spaltier

// What kind an export is, told from its first lines, and the marker line of
// the text table made of it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "prep/encodings.h"
#include "prep/table_writer.h"

namespace spaltvor {

struct HeldLine {
  std::string text;
  std::size_t length;
  long number;
};

// How many lines, and how many bytes of them, the kind is told from.
inline constexpr std::size_t WindowLines = 200;
inline constexpr std::size_t WindowBytes = 64 * 1024;

// The kind of an export whose first lines these are:
//   Table     line 2 is an override line of line 1 (line 1, a text, line 1
//             again), or line 1 is no field line and comes again, or holds
//             no letter or digit and no empty line follows;
//   KeyValue  more lines KEY=value than lines Label: value;
//   Fields    otherwise.
Kind KindOf(const std::vector<HeldLine>& window);

// The marker line for an export whose longest run of stars at the start of a
// line (behind blanks and tabs) is that long: one star more, at least four.
// It then equals no line of the export, and no line of the table begins
// with it.
std::string MarkerBeyond(std::size_t longestStars);

// The longest run of stars at the start of a line of the file (behind blanks
// and tabs), read from where the stream stands to its end, in the given set.
std::size_t LongestLeadingStars(std::FILE* file, Encoding encoding);

}  // namespace spaltvor

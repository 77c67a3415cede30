/*
 * Splits a line around its label delimiter; both cuts need p above 0.
 */
#include "line/field_lines.h"

namespace spaltier {

int DelimiterAt(std::string_view line, const RunSettings& settings) {
  return FindView(line, settings.labelDelimiter.View());
}

std::string_view LabelOf(std::string_view line, int p) {
  return line.substr(0, static_cast<std::size_t>(p - 1));
}

std::string_view RawValueOf(std::string_view line, int p, const RunSettings& settings) {
  // With p = 5 and a two-byte delimiter, the value starts at offset 6.
  return line.substr(static_cast<std::size_t>(p - 1) + settings.labelDelimiter.View().size());
}

}  // namespace spaltier

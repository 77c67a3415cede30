// The parts of a line of the working copy, the same for both passes: a line
// that holds the label delimiter is a field line; its label is the bytes
// before the delimiter's first occurrence, its raw value the bytes behind
// it. Safe on any thread.
#pragma once

#include <string_view>

#include "state/run_state.h"

namespace spaltier {

// The position (from 1) of the label delimiter in the line, 0 when the line
// holds none.
int DelimiterAt(std::string_view line, const RunSettings& settings);
// The label of a field line whose delimiter stands at p.
std::string_view LabelOf(std::string_view line, int p);
// The raw value of a field line whose delimiter stands at p.
std::string_view RawValueOf(std::string_view line, int p, const RunSettings& settings);

}  // namespace spaltier

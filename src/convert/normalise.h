// Value normalisation: trim, rewrite by the substitution pairs, warn about a
// remaining semicolon.
//
// Every pair is applied, in list order, until its search text no longer
// occurs, each replacement shown on the console as an item without line end.
// A pair whose repeat could never end is cut short: one whose replacement
// holds its own search text is applied once per occurrence, left to right,
// going on behind each inserted replacement; any other that comes back to a
// value it already had ends there; one that keeps growing ends the run at the
// text limit with "Unzulässiger Funktionsaufruf".
#pragma once

#include <string_view>

#include "run/run_state.h"

namespace spaltier {

// The normalised form of raw, written into value (which may be a slot's own).
void NormaliseValueInto(const SubstitutionList& list, std::string_view raw, Text& value);
Text NormaliseValue(const SubstitutionList& list, const Text& raw);

}  // namespace spaltier

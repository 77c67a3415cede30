// Value normalisation: trim, rewrite by the substitution pairs, warn about a
// remaining semicolon.
//
// Every pair is applied, in list order, until its search text no longer
// occurs, each replacement shown on the console as an item without line end.
// A pair whose replacement holds its own search text would never finish: it
// is applied once per occurrence, left to right, going on behind each
// inserted replacement. Any other pair finishes by itself, or keeps growing
// the value until the text limit ends the run with "Unzulässiger
// Funktionsaufruf".
#pragma once

#include <string_view>

#include "state/run_state.h"

namespace spaltier {

// The normalised form of raw: a view of raw itself while no pair changes
// it, else of changed, which then holds the rewritten value.
std::string_view NormaliseValue(const SubstitutionList& list, std::string_view raw, Text& changed);
// True when normalising raw shows nothing and gives raw trimmed, which value
// then is: it holds no semicolon and no pair's search text. Looks at nothing
// but its arguments, so it may run on any thread.
bool NormalisesQuietly(const SubstitutionList& list, std::string_view raw, std::string_view& value);

}  // namespace spaltier

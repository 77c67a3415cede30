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

// Where normalising keeps a value it rewrites and what it shows meanwhile.
// The conversion's own form keeps it in a Text, prints every replacement and
// checks the keys; the form the crew uses ahead of the conversion keeps it in
// its own bytes and records what the conversion is to show later.
class ValueRewrite {
 public:
  // Copies value in, for the first pair that changes it.
  virtual void Start(std::string_view value) = 0;
  virtual std::string_view Value() const = 0;
  // Replaces count bytes from position (from 1); false: the rewrite gives
  // up (the value would grow too long), and the value is left as it was.
  virtual bool Replace(int position, int count, std::string_view replacement) = 0;
  // Before each pair and each replacement.
  virtual void Check() = 0;
  // A replacement by pair (from 0) was made.
  virtual void Shown(int pair) = 0;
  // The normalised value holds a semicolon.
  virtual void Warn(std::string_view value) = 0;

 protected:
  ~ValueRewrite() = default;
};

// Normalises raw through rewrite; value is the result: a view of raw itself
// while no pair changes it, else rewrite's Value(). False when the rewrite
// gave up.
bool RewriteValue(const SubstitutionList& list, std::string_view raw, ValueRewrite& rewrite,
                  std::string_view& value);
// The normalised form of raw, shown and checked as the conversion does: a
// view of raw itself while no pair changes it, else of changed, which then
// holds the rewritten value.
std::string_view NormaliseValue(const SubstitutionList& list, std::string_view raw, Text& changed);
// The semicolon warning for a normalised value: the warning line, then up
// to 79 bytes of the value from 40 before its first semicolon.
void WarnAboutSemicolon(std::string_view value);
// True when normalising raw shows nothing and gives raw trimmed, which value
// then is: it holds no semicolon and no pair's search text. Looks at nothing
// but its arguments, so it may run on any thread.
bool NormalisesQuietly(const SubstitutionList& list, std::string_view raw, std::string_view& value);

}  // namespace spaltier

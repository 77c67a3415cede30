// Value normalisation: trim, rewrite by the substitution pairs, warn about a
// remaining semicolon.
//
// Every pair is applied, in list order, until its search text no longer
// occurs, each replacement shown on the console as an item without line end.
// A pair whose replacement holds its own search text would never finish: it
// is applied once per occurrence, left to right, going on behind each
// inserted replacement. Any other pair finishes by itself, or keeps growing
// the value until the text limit ends the run with "Unzulässiger
// Funktionsaufruf". A replacement rebuilds the value from the bytes before
// the match, the replacement and the bytes from the position behind the
// match on, a 16-bit sum: a match that ends at the value's last possible
// byte ends the run with "Überlauf" there, once its echo is shown, before
// the new length is looked at.
//
// One pass over the value finds the first pair whose search text occurs in
// it (the list's search set), and after each pair that changed it, the first
// of the later pairs that occurs in what it became; the pairs between are
// passed over without a look. The replacements of one pair are made in one
// pass from left to right.
#pragma once

#include <cstddef>
#include <cstdint>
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
  // Each pair's first replacement comes through here, and so do the value
  // rebuilt by a run of its replacements and every replacement that might
  // not fit.
  virtual bool Replace(int position, int count, std::string_view replacement) = 0;
  // The bytes the value may grow by, within the text limit, before Replace
  // may fail; replacements within them are made outside the rewrite.
  virtual std::size_t Room() const { return SIZE_MAX; }
  // After each replacement made outside the rewrite, whose value is then
  // behind; false: the rewrite gives up there. By default Replace decides,
  // asked to replace nothing at the value's end, so that a rewrite that
  // keeps a budget in Replace keeps it for these replacements too.
  virtual bool Made() { return Replace(static_cast<int>(Value().size()) + 1, 0, {}); }
  // Once a replacement of count bytes from position is shown, before it is
  // made: the rebuilt value takes the bytes behind the match from position
  // + count on, a sum of 16-bit integers, which out of their range ends the
  // conversion with "Überlauf". False: the rewrite gives up there. Asked
  // before each Replace of one replacement; a run of replacements made
  // outside the rewrite stops short of one out of range, which then comes
  // through here.
  virtual bool Behind(int position, int count);
  // Before the pairs, before each pair that occurs, before each replacement.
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
// The echo of a replacement by pair (from 0): its replacement, as a console
// item without line end.
void ShowReplacement(const SubstitutionList& list, int pair);
// The semicolon warning for a normalised value: the warning line, then up
// to 79 bytes of the value from 40 before its first semicolon.
void WarnAboutSemicolon(std::string_view value);
// True when normalising raw shows nothing and gives raw trimmed, which value
// then is: it holds no semicolon and no pair's search text. RewriteValue
// through a rewrite that gives up at the first replacement; looks at
// nothing but its arguments, so it may run on any thread.
bool NormalisesWithoutShowing(const SubstitutionList& list, std::string_view raw,
                              std::string_view& value);

}  // namespace spaltier

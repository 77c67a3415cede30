#include "convert/normalise.h"

#include <string>

#include "text/console.h"
#include "text/keyboard.h"

namespace spaltier {
namespace {

constexpr std::string_view SemicolonWarning =
    "In the following line is a semicolon (edit spaltier.snd):";
constexpr int WarningLead = 40;
constexpr int WarningWindow = 79;

// Where the next leftmost occurrence can start after a replacement at
// position: nothing before position held one, so only a match reaching into
// the replacement can be new.
int NextSearchStart(int position, std::size_t searchLength) {
  int start = position - static_cast<int>(searchLength) + 1;
  return start < 1 ? 1 : start;
}

int FindFrom(const Text& value, std::string_view search, int start) {
  std::size_t at = value.View().find(search, static_cast<std::size_t>(start - 1));
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// Applies one pair; true when it changed the value.
bool Substitute(const SubstitutionPair& pair, Text& value) {
  std::string_view search = pair.search.View();
  std::string_view replacement = pair.replacement.View();
  if (search.empty()) return false;
  int p = FindText(value, pair.search);
  if (p == 0) return false;

  if (replacement.find(search) != std::string_view::npos) {
    // Would never end: every occurrence once, scanning on behind the insert.
    while (p > 0) {
      StatementCheck();
      PrintText(replacement, false);
      value.Replace(p, static_cast<int>(search.size()), replacement);
      p = FindFrom(value, search, p + static_cast<int>(replacement.size()));
    }
    return true;
  }

  // Every other repeat ends by itself or at the text limit: a shorter
  // replacement shrinks the value each time, a longer one grows it, and one
  // of the same length moves it the same way in byte order each time (the
  // bytes before the match stay, then the replacement differs from the search
  // text), so no value can come back.
  while (p > 0) {
    StatementCheck();
    PrintText(replacement, false);
    value.Replace(p, static_cast<int>(search.size()), replacement);
    p = FindFrom(value, search, NextSearchStart(p, search.size()));
  }
  return true;
}

// The value holds a semicolon.
void WarnAboutSemicolon(std::string_view value) {
  std::size_t at = value.find(';');
  int s = static_cast<int>(at) + 1;
  int start = s - WarningLead < 1 ? 1 : s - WarningLead;
  PrintText(SemicolonWarning, true);
  PrintText(MidView(value, start, WarningWindow), true);
}

}  // namespace

std::string_view NormaliseValue(const SubstitutionList& list, std::string_view raw, Text& changed) {
  std::string_view value = TrimView(raw);
  bool inRaw = true;
  // Most values hold no semicolon, and then the pairs that search for one
  // (both built-in pairs among them) cannot match: tested once per value,
  // and again only after a pair changed it.
  bool semicolon = HoldsByte(value, ';');
  for (const SubstitutionPair& pair : list.pairs) {
    StatementCheck();
    if (!semicolon && pair.searchHoldsSemicolon) continue;
    if (inRaw) {
      // The value is copied only for the first pair that changes it.
      if (pair.search.Empty() || FindView(value, pair.search.View()) == 0) continue;
      changed.Assign(value);
      inRaw = false;
    }
    if (Substitute(pair, changed)) {
      value = changed.View();
      semicolon = HoldsByte(value, ';');
    }
  }
  if (semicolon) WarnAboutSemicolon(value);
  return value;
}

bool NormalisesQuietly(const SubstitutionList& list, std::string_view raw,
                       std::string_view& value) {
  value = TrimView(raw);
  if (HoldsByte(value, ';')) return false;
  for (const SubstitutionPair& pair : list.pairs) {
    // Without a semicolon in the value, a pair that searches for one
    // cannot match.
    if (pair.search.Empty() || pair.searchHoldsSemicolon) continue;
    if (FindView(value, pair.search.View()) != 0) return false;
  }
  return true;
}

}  // namespace spaltier

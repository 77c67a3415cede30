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

int FindFrom(std::string_view value, std::string_view search, int start) {
  std::size_t at = value.find(search, static_cast<std::size_t>(start - 1));
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// Applies pair number index to the value in rewrite. True when it changed
// the value; gaveUp goes on when the rewrite gave up.
bool Substitute(const SubstitutionPair& pair, int index, ValueRewrite& rewrite, bool& gaveUp) {
  std::string_view search = pair.search.View();
  std::string_view replacement = pair.replacement.View();
  if (search.empty()) return false;
  int p = FindFrom(rewrite.Value(), search, 1);
  if (p == 0) return false;
  // A replacement that holds its own search text would never end: every
  // occurrence once, scanning on behind the insert. Every other repeat ends
  // by itself or at the text limit: a shorter replacement shrinks the value
  // each time, a longer one grows it, and one of the same length moves it
  // the same way in byte order each time (the bytes before the match stay,
  // then the replacement differs from the search text), so no value can
  // come back.
  bool once = replacement.find(search) != std::string_view::npos;
  while (p > 0) {
    rewrite.Check();
    rewrite.Shown(index);
    if (!rewrite.Replace(p, static_cast<int>(search.size()), replacement)) {
      gaveUp = true;
      return true;
    }
    int from = once ? p + static_cast<int>(replacement.size()) : NextSearchStart(p, search.size());
    p = FindFrom(rewrite.Value(), search, from);
  }
  return true;
}

// The conversion's own rewrite: the value in a Text, every replacement
// printed, the keys checked.
class ShownRewrite final : public ValueRewrite {
 public:
  ShownRewrite(const SubstitutionList& list, Text& changed) : list_(list), changed_(changed) {}
  void Start(std::string_view value) override { changed_.Assign(value); }
  std::string_view Value() const override { return changed_.View(); }
  bool Replace(int position, int count, std::string_view replacement) override {
    changed_.Replace(position, count, replacement);
    return true;
  }
  void Check() override { StatementCheck(); }
  void Shown(int pair) override {
    PrintText(list_.pairs[static_cast<std::size_t>(pair)].replacement.View(), false);
  }
  void Warn(std::string_view value) override { WarnAboutSemicolon(value); }

 private:
  const SubstitutionList& list_;
  Text& changed_;
};

}  // namespace

void WarnAboutSemicolon(std::string_view value) {
  std::size_t at = value.find(';');
  int s = static_cast<int>(at) + 1;
  int start = s - WarningLead < 1 ? 1 : s - WarningLead;
  PrintText(SemicolonWarning, true);
  PrintText(MidView(value, start, WarningWindow), true);
}

bool RewriteValue(const SubstitutionList& list, std::string_view raw, ValueRewrite& rewrite,
                  std::string_view& value) {
  value = TrimView(raw);
  bool inRaw = true;
  // Most values hold no semicolon, and then the pairs that search for one
  // (both built-in pairs among them) cannot match: tested once per value,
  // and again only after a pair changed it.
  bool semicolon = HoldsByte(value, ';');
  for (std::size_t index = 0; index < list.pairs.size(); ++index) {
    const SubstitutionPair& pair = list.pairs[index];
    rewrite.Check();
    if (!semicolon && pair.searchHoldsSemicolon) continue;
    if (inRaw) {
      // The value is copied only for the first pair that changes it.
      if (pair.search.Empty() || FindView(value, pair.search.View()) == 0) continue;
      rewrite.Start(value);
      inRaw = false;
    }
    bool gaveUp = false;
    bool changed = Substitute(pair, static_cast<int>(index), rewrite, gaveUp);
    if (gaveUp) return false;
    if (changed) {
      value = rewrite.Value();
      semicolon = HoldsByte(value, ';');
    }
  }
  if (semicolon) rewrite.Warn(value);
  return true;
}

std::string_view NormaliseValue(const SubstitutionList& list, std::string_view raw, Text& changed) {
  ShownRewrite rewrite(list, changed);
  std::string_view value;
  RewriteValue(list, raw, rewrite, value);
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

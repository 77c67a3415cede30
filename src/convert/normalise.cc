#include "convert/normalise.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "channels/console.h"
#include "channels/keyboard.h"
#include "values/numbers.h"

namespace spaltier {
namespace {

constexpr std::string_view SemicolonWarning =
    "In the following line is a semicolon (edit spaltier.snd):";
constexpr int WarningLead = 40;
constexpr int WarningWindow = 79;

// The rebuild after a replacement of count bytes from position takes the
// bytes from position + count on: that 16-bit sum would end the run with
// "Überlauf" (AddInteger). Positions and counts lie within a text, so they
// are 16-bit integers themselves.
bool BehindOverflows(int position, int count) {
  return CanOverflow(static_cast<std::int16_t>(position), static_cast<std::int16_t>(count));
}

// Where the search for the next occurrence starts after a replacement at
// position: behind the replacement when it holds its search text (once);
// else nothing before position held one, so only a match reaching into the
// replacement can be new.
int NextSearchStart(int position, std::string_view search, std::string_view replacement,
                    bool once) {
  if (once) return position + static_cast<int>(replacement.size());
  int start = position - static_cast<int>(search.size()) + 1;
  return start < 1 ? 1 : start;
}

// A loop: the search text is short, and a call would cost more.
bool BeginsWith(std::string_view t, std::string_view search) {
  if (t.size() < search.size()) return false;
  for (std::size_t i = 0; i < search.size(); ++i) {
    if (t[i] != search[i]) return false;
  }
  return true;
}

int FindFrom(std::string_view value, std::string_view search, int start) {
  std::size_t skip = static_cast<std::size_t>(start - 1);
  if (skip > value.size()) return 0;
  int found = FindView(value.substr(skip), search);
  return found == 0 ? 0 : found + start - 1;
}

// The replacements of a pair from its occurrence at position p of the value
// in rewrite on, as long as each surely fits and the position behind its
// match is a 16-bit integer, made in one pass from left to right: the bytes
// before the place looked at stay at the front of a buffer, those from it
// on at its back, and only the bytes a new occurrence may start in go back
// from the front to the back. The value so rebuilt goes back into the
// rewrite. Gives the position of the next occurrence, for the rewrite to
// replace, or 0 when the pair is done; -1 when the rewrite gave up.
int ReplaceRun(std::string_view search, std::string_view replacement, bool once, int index, int p,
               ValueRewrite& rewrite) {
  const std::string_view value = rewrite.Value();
  const std::size_t length = value.size();
  const std::size_t n = search.size();
  const std::size_t m = replacement.size();
  const std::size_t size =
      m > n ? std::max(length, static_cast<std::size_t>(MaxTextLength)) : length;
  const std::size_t room = rewrite.Room();
  auto buffer = std::make_unique_for_overwrite<char[]>(size);
  char* bytes = buffer.get();
  std::size_t front = static_cast<std::size_t>(p - 1);  // bytes[0, front): done
  std::size_t back = size - (length - front);           // bytes[back, size): to look at
  std::memcpy(bytes, value.data(), front);
  std::memcpy(bytes + back, value.data() + front, length - front);
  std::size_t now = length;
  // Moves count bytes from the front's end to the back's beginning (count
  // below 0: the other way).
  auto moveBack = [&](std::ptrdiff_t count) {
    if (count > 0) {
      std::memmove(bytes + back - count, bytes + front - count, static_cast<std::size_t>(count));
    } else if (count < 0) {
      std::memmove(bytes + front, bytes + back, static_cast<std::size_t>(-count));
    }
    back -= count;
    front -= count;
  };
  bool done = false;
  for (bool made = false;; made = true) {
    // An occurrence begins at back, at position front + 1 of the value.
    std::size_t grown = now - n + m;
    if (!FitsInText(grown) || (grown > length && grown - length > room) ||
        BehindOverflows(static_cast<int>(front) + 1, static_cast<int>(n))) {
      if (!made) return p;
      break;
    }
    rewrite.Check();
    rewrite.Shown(index);
    if (!rewrite.Made()) return -1;
    back += n;
    if (m > 0) std::memcpy(bytes + front, replacement.data(), m);
    front += m;
    now = grown;
    auto at = static_cast<int>(front - m) + 1;  // where the replacement begins
    moveBack(static_cast<std::ptrdiff_t>(front) -
             (NextSearchStart(at, search, replacement, once) - 1));
    std::string_view rest(bytes + back, size - back);
    // Deleting a run of the search text finds the next one right there.
    int found = BeginsWith(rest, search) ? 1 : FindView(rest, search);
    if (found == 0) {
      done = true;
      break;
    }
    moveBack(1 - found);
  }
  std::memmove(bytes + front, bytes + back, size - back);
  if (!rewrite.Replace(1, static_cast<int>(length), std::string_view(bytes, now))) return -1;
  return done ? 0 : static_cast<int>(front) + 1;
}

// Applies pair number index, whose search text occurs in the value in
// rewrite. False when the rewrite gave up.
bool ApplyPair(const SubstitutionPair& pair, int index, ValueRewrite& rewrite) {
  std::string_view search = pair.search.View();
  std::string_view replacement = pair.replacement.View();
  // A replacement that holds its own search text would never end: every
  // occurrence once, scanning on behind the insert. Every other repeat ends
  // by itself or at the text limit: a shorter replacement shrinks the value
  // each time, a longer one grows it, and one of the same length moves it
  // the same way in byte order each time (the bytes before the match stay,
  // then the replacement differs from the search text), so no value can
  // come back.
  bool once = replacement.find(search) != std::string_view::npos;
  int p = FindFrom(rewrite.Value(), search, 1);
  while (p > 0) {
    rewrite.Check();
    rewrite.Shown(index);
    int count = static_cast<int>(search.size());
    if (!rewrite.Behind(p, count) || !rewrite.Replace(p, count, replacement)) return false;
    p = FindFrom(rewrite.Value(), search, NextSearchStart(p, search, replacement, once));
    // A replacement of the same length moves no bytes behind it.
    if (p > 0 && replacement.size() != search.size()) {
      p = ReplaceRun(search, replacement, once, index, p, rewrite);
      if (p < 0) return false;
    }
  }
  return true;
}

// Normalising that gives up at the first replacement, and notes a warning.
class UnshownRewrite final : public ValueRewrite {
 public:
  void Start(std::string_view value) override { value_ = value; }
  std::string_view Value() const override { return value_; }
  bool Replace(int, int, std::string_view) override { return false; }
  void Check() override {}
  void Shown(int) override {}
  void Warn(std::string_view) override { warned = true; }
  bool warned = false;

 private:
  std::string_view value_;
};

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
  bool Behind(int position, int count) override {
    AddInteger(static_cast<std::int16_t>(position), static_cast<std::int16_t>(count));
    return true;
  }
  std::size_t Room() const override { return TextStoreRoom(); }
  bool Made() override { return true; }
  void Check() override { StatementCheck(); }
  void Shown(int pair) override { ShowReplacement(list_, pair); }
  void Warn(std::string_view value) override { WarnAboutSemicolon(value); }

 private:
  const SubstitutionList& list_;
  Text& changed_;
};

}  // namespace

bool ValueRewrite::Behind(int position, int count) { return !BehindOverflows(position, count); }

void ShowReplacement(const SubstitutionList& list, int pair) {
  PrintText(list.pairs[static_cast<std::size_t>(pair)].replacement.View(), false);
}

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
  rewrite.Check();
  bool inRaw = true;
  for (int index = list.searches.FirstFound(value, 0); index >= 0;
       index = list.searches.FirstFound(value, index + 1)) {
    rewrite.Check();
    if (inRaw) {
      // The value is copied only for the first pair that changes it.
      rewrite.Start(value);
      inRaw = false;
    }
    if (!ApplyPair(list.pairs[static_cast<std::size_t>(index)], index, rewrite)) return false;
    value = rewrite.Value();
  }
  if (HoldsByte(value, ';')) rewrite.Warn(value);
  return true;
}

std::string_view NormaliseValue(const SubstitutionList& list, std::string_view raw, Text& changed) {
  ShownRewrite rewrite(list, changed);
  std::string_view value;
  RewriteValue(list, raw, rewrite, value);
  return value;
}

bool NormalisesWithoutShowing(const SubstitutionList& list, std::string_view raw,
                              std::string_view& value) {
  UnshownRewrite unshown;
  return RewriteValue(list, raw, unshown, value) && !unshown.warned;
}

}  // namespace spaltier

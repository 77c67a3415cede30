// Normalisation against a plain model of its rules, written here without
// the program's ways of finding the pairs: the value trimmed of blanks, then
// each pair in list order, its leftmost occurrence replaced again and again
// (searching from the first byte each time; a pair whose replacement holds
// its own search text once per occurrence, going on behind each insert),
// every replacement echoed, and the replacement that would end the run
// echoed and then failing: with "Überlauf" when the position behind its
// match (a 16-bit sum) passes 32767, else with "Unzulässiger
// Funktionsaufruf" when it would make the value too long. Hand-picked cases
// and seeded random ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "channels/messages.h"
#include "convert/normalise.h"
#include "subst/substitution_list.h"
#include "text_test_support.h"
#include "values/search_set.h"

namespace spaltier {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The largest 16-bit integer.
constexpr std::size_t Largest16Bit = 32767;

struct Expected {
  std::string value;
  std::vector<int> echoes;  // the pairs (from 0) in the order of their replacements
  // The error that the last echoed replacement ends the run with; 0: none.
  int failure = 0;
  bool warned = false;
};

Expected Model(const Pairs& pairs, std::string_view raw, std::size_t most = MaxTextLength) {
  Expected expected;
  std::string& value = expected.value;
  std::size_t first = raw.find_first_not_of(' ');
  if (first != std::string_view::npos) {
    value = raw.substr(first, raw.find_last_not_of(' ') + 1 - first);
  }
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto& [search, replacement] = pairs[i];
    if (search.empty()) continue;
    bool once = replacement.find(search) != std::string::npos;
    for (std::size_t at = value.find(search); at != std::string::npos;) {
      expected.echoes.push_back(static_cast<int>(i));
      // The rebuild takes the bytes from position (at + 1) + search length
      // on before it joins the pieces.
      if (at + 1 + search.size() > Largest16Bit) {
        expected.failure = ErrOverflow;
        return expected;
      }
      if (value.size() - search.size() + replacement.size() > most) {
        expected.failure = ErrIllegalFunctionCall;
        return expected;
      }
      value.replace(at, search.size(), replacement);
      at = once ? value.find(search, at + replacement.size()) : value.find(search);
    }
  }
  expected.warned = value.find(';') != std::string::npos;
  return expected;
}

struct Case {
  const char* what;
  Pairs pairs;
  std::string raw;
};

SubstitutionList ListOf(const Pairs& pairs) {
  SubstitutionList list;
  for (const auto& [search, replacement] : pairs) {
    list.pairs.push_back({Text(search), Text(replacement)});
  }
  MakeSearchSet(list);
  return list;
}

// A rewrite that keeps the value in its own bytes, records what it is told
// and gives up where the value would pass most bytes, or at any replacement
// once more than budget replacements were shown.
class RecordingRewrite final : public ValueRewrite {
 public:
  RecordingRewrite(std::size_t most, std::size_t budget) : most_(most), budget_(budget) {}
  void Start(std::string_view value) override { value_.assign(value); }
  std::string_view Value() const override { return value_; }
  bool Replace(int position, int count, std::string_view replacement) override {
    if (echoes.size() > budget_) return false;
    if (value_.size() - static_cast<std::size_t>(count) + replacement.size() > most_) return false;
    value_.replace(static_cast<std::size_t>(position - 1), static_cast<std::size_t>(count),
                   replacement);
    return true;
  }
  void Check() override { ++checks_; }
  void Shown(int pair) override {
    if (checks_ == 0) uncheckedEchoes++;
    checks_ = 0;
    echoes.push_back(pair);
  }
  void Warn(std::string_view) override { warned = true; }

  std::vector<int> echoes;
  int uncheckedEchoes = 0;  // echoes with no key check since the one before
  bool warned = false;

 private:
  std::size_t most_;
  std::size_t budget_;
  std::string value_;
  int checks_ = 0;
};

class NormaliseModelTest : public testing::ConsoleTest {
 protected:
  // A fresh console, its cursor in the first column.
  void FreshConsole() {
    Shown();
    CaptureConsole(ConsoleMode::Stream, "", &captured);
  }
  // The console of a run that ended with failure (0: none) shows the
  // model's console, then right behind it the error report.
  static bool SameConsole(const std::string& shown, const std::string& modelled, int failure) {
    if (failure == 0) return shown == modelled;
    // The report begins on a line of its own.
    std::string report = "\r\n" + std::string(MessageText(failure));
    return shown.compare(0, modelled.size(), modelled) == 0 &&
           shown.compare(modelled.size(), report.size(), report) == 0;
  }
  // What a fresh console shows of the model's echoes and warning.
  std::string ConsoleOf(const Pairs& pairs, const Expected& expected) {
    FreshConsole();
    for (int pair : expected.echoes) PrintText(pairs[static_cast<std::size_t>(pair)].second, false);
    if (expected.warned) WarnAboutSemicolon(expected.value);
    return Shown();
  }

  // Normalises raw every way the program does and holds each against the
  // model.
  void Compare(const Pairs& pairs, std::string_view raw) {
    SubstitutionList list = ListOf(pairs);
    Expected expected = Model(pairs, raw);

    RecordingRewrite recording(MaxTextLength, SIZE_MAX);
    std::string_view value;
    bool whole = RewriteValue(list, raw, recording, value);
    EXPECT_EQ(whole, expected.failure == 0);
    EXPECT_EQ(recording.echoes, expected.echoes);
    EXPECT_EQ(recording.uncheckedEchoes, 0) << "an echo without a key check before it";
    if (whole) {
      EXPECT_EQ(value, expected.value);
      EXPECT_EQ(recording.warned, expected.warned);
    }

    Text changed;
    std::string_view normalised;
    FreshConsole();
    int failure = testing::FailureOf([&] { normalised = NormaliseValue(list, raw, changed); });
    std::string shown = Shown();
    std::string modelled = ConsoleOf(pairs, expected);
    EXPECT_EQ(failure, expected.failure);
    if (expected.failure == 0) {
      EXPECT_EQ(normalised, expected.value);
    }
    EXPECT_TRUE(SameConsole(shown, modelled, failure))
        << "console's end: \"" << shown.substr(shown.size() > 200 ? shown.size() - 200 : 0)
        << "\" (" << shown.size() << " bytes), the model's: \""
        << modelled.substr(modelled.size() > 200 ? modelled.size() - 200 : 0) << "\" ("
        << modelled.size() << " bytes)";

    std::string_view readyValue;
    bool unshown = NormalisesWithoutShowing(list, raw, readyValue);
    bool showsNothing = expected.failure == 0 && expected.echoes.empty() && !expected.warned;
    EXPECT_EQ(unshown, showsNothing);
    if (unshown) {
      EXPECT_EQ(readyValue, expected.value);
    }
  }
};

TEST_F(NormaliseModelTest, HandPickedCases) {
  const std::pair<std::string, std::string> semicolons[] = {{" ; ", ", "}, {"; ", ", "}};
  Pairs builtIn(std::begin(semicolons), std::end(semicolons));
  const Case cases[] = {
      {"no pairs, trimmed", {}, "  a b  "},
      {"the built-in pairs", builtIn, "x ; y; z"},
      {"blanks around a semicolon", builtIn, "a  ;  b"},
      {"a semicolon left", builtIn, "a;b"},
      {"overlapping occurrences", {{"aa", "b"}}, "aaaaa"},
      {"overlapping, the leftmost first", {{"aba", "x"}}, "abababa"},
      {"a pair forms a later pair's search text", {{"x", "ab"}, {"ab", "c"}}, "xxaxb"},
      {"a later pair forms an earlier one's, which stays", {{"b", "c"}, {"a", "b"}}, "aab"},
      {"the same search text twice", {{"a", "ab"}, {"a", "c"}}, "aa"},
      {"a replacement holding its search text", {{"a", "aa"}}, "abaa"},
      {"a replacement holding it in its middle", {{"ab", "xaby"}}, "abab"},
      {"a replacement of the same length", {{"ab", "ba"}}, "aaabbb"},
      {"a shorter replacement matching again behind", {{"ab", "a"}}, "aabbab"},
      {"runs of blanks to one", {{"__", "_"}}, "a_____b__c"},
      {"a deletion matching across the gap it leaves", {{"aab", ""}}, "aaaabbb"},
      {"a longer replacement matching again", {{"ab", "bbaa"}}, "aab"},
      {"a search text a prefix of another", {{"ab", "1"}, {"abc", "2"}}, "abcab"},
      {"the longer first", {{"abc", "2"}, {"ab", "1"}}, "ababc"},
      {"a search text a suffix of another", {{"bc", "3"}, {"abc", "2"}}, "abcbc"},
      {"nested texts", {{"b", "x"}, {"abc", "y"}, {"c", "z"}}, "abc"},
      {"a deletion emptying the value", {{"-", ""}}, "-----"},
      {"empty search texts do nothing", {{"", ""}, {"", "x"}, {"a", "b"}}, "ab"},
      {"pairs that never occur between", {{"q", "r"}, {"a", "b"}, {"s", "t"}, {"b", "c"}}, "a"},
      {"a semicolon made by a pair", {{"x", ";"}}, "axb"},
      {"a semicolon pair after a user pair", {{"x", "; "}, {"; ", ","}}, "axb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Compare(c.pairs, c.raw);
  }
}

TEST_F(NormaliseModelTest, TheTextLimitMidwayThroughAPair) {
  const Case cases[] = {
      {"once per occurrence, growing by one", {{"a", "aa"}}, std::string(32760, 'a')},
      {"repeated, growing by two", {{"ab", "bbaa"}}, "aab"},
      {"after a pair that shrank the value",
       {{"bb", "b"}, {"c", "cdd"}},
       std::string(20000, 'c') + std::string(10000, 'b')},
      {"a value exactly at the limit", {{"a", "bb"}}, std::string(16383, 'a') + "c"},
      {"just past it", {{"a", "bb"}}, std::string(16384, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Compare(c.pairs, c.raw);
  }
}

// A replacement takes the bytes behind its match from position p + (length
// of the search text) on, a 16-bit sum: a match that ends at byte 32767 of
// the value ends the run with "Überlauf" right behind its echo, whether the
// replacement is as long as the search text, longer (before the length is
// looked at) or empty; one that ends at byte 32766 does not. The same
// amid a run of replacements of one pair, where the earlier ones grew the
// value to 32767 bytes or shrank it.
TEST_F(NormaliseModelTest, AMatchEndingAtTheValuesLastPossibleByte) {
  const std::string a32765(32765, 'a');
  // x and nine a, 99 times: 990 bytes.
  std::string spread;
  for (int i = 0; i < 99; ++i) spread += "xaaaaaaaaa";
  // 99 x and a last one at byte 32668 (ends): 99 replacements of one byte
  // more each bring the last x to byte 32767.
  const std::string growsToTheEnd = spread + std::string(32668 - 991, 'a') + "x";
  const std::string growsShort = spread + std::string(32667 - 991, 'a') + "x";
  std::string spreadQ = spread;
  std::replace(spreadQ.begin(), spreadQ.end(), 'x', 'q');
  struct LimitCase {
    const char* what;
    Pairs pairs;
    std::string raw;
    int failure;
    std::size_t echoes;
    std::size_t length;  // of the normalised value, when the run goes on
  };
  const LimitCase cases[] = {
      {"as long, ending at 32767", {{"z", "y"}}, a32765 + "az", ErrOverflow, 1, 0},
      {"longer, ending at 32767", {{"z", "yy"}}, a32765 + "az", ErrOverflow, 1, 0},
      {"a deletion ending at 32767", {{"z", ""}}, a32765 + "az", ErrOverflow, 1, 0},
      {"a longer search text ending at 32767",
       {{"zzz", "y"}},
       a32765.substr(1) + "zzz",
       ErrOverflow,
       1,
       0},
      {"as long, ending at 32766", {{"z", "y"}}, a32765 + "za", 0, 1, 32767},
      {"longer, ending at 32766, to 32767 bytes", {{"z", "yy"}}, a32765 + "z", 0, 1, 32767},
      {"longer, ending at 32766, past 32767 bytes",
       {{"z", "yyy"}},
       a32765 + "z",
       ErrIllegalFunctionCall,
       1,
       0},
      {"a deletion ending at 32766", {{"z", ""}}, a32765 + "z", 0, 1, 32765},
      {"as long, moved to the end by itself",
       {{"za", "az"}},
       a32765.substr(5) + "z" + "aaaaaa",
       ErrOverflow,
       6,
       0},
      {"a run of one-byte growths to 32767 bytes, once each",
       {{"x", "xy"}},
       growsToTheEnd,
       ErrOverflow,
       100,
       0},
      {"a run of one-byte growths, once each, one byte short",
       {{"x", "xy"}},
       growsShort,
       0,
       100,
       32767},
      {"a run of one-byte growths to 32767 bytes, repeated",
       {{"q", "rr"}},
       spreadQ + std::string(32668 - 991, 'a') + "q",
       ErrOverflow,
       100,
       0},
      {"the run's first replacement at 32767",
       {{"q", "rr"}},
       "q" + a32765.substr(1) + "q",
       ErrOverflow,
       2,
       0},
      {"a run of deletions before a match at 32767",
       {{"q", ""}},
       std::string(100, 'q') + a32765.substr(99) + "q",
       0,
       101,
       32666},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.what);
    Expected expected = Model(c.pairs, c.raw);
    EXPECT_EQ(expected.failure, c.failure);
    EXPECT_EQ(expected.echoes.size(), c.echoes);
    if (c.failure == 0) {
      EXPECT_EQ(expected.value.size(), c.length);
    }
    Compare(c.pairs, c.raw);
  }
}

// The text store running out while a pair grows a value (of 400 bytes, to
// 500 by the first pair, to 1100 by the second): the run ends at the
// replacement that does not fit, after its echo, as one replacement at a
// time would.
TEST_F(NormaliseModelTest, TheTextStoreRunningOutMidwayThroughAPair) {
  const Pairs pairs = {{"a", "aa"}, {"b", "bcd"}};
  const std::string raw = std::string(100, 'a') + std::string(300, 'b');
  for (std::size_t room : {400u, 401u, 499u, 500u, 501u, 733u, 1099u, 1100u, 1200u}) {
    SCOPED_TRACE(room);
    SubstitutionList list = ListOf(pairs);
    Expected expected = Model(pairs, raw, room);
    Text changed;
    FreshConsole();
    std::size_t before = SetTextStoreCapacity(TextStoreUsed() + room);
    int failure = testing::FailureOf([&] { NormaliseValue(list, raw, changed); });
    SetTextStoreCapacity(before);
    EXPECT_EQ(failure, expected.failure != 0 ? ErrOutOfStringSpace : 0);
    std::string shown = Shown();
    EXPECT_TRUE(SameConsole(shown, ConsoleOf(pairs, expected), failure))
        << shown.size() << " bytes shown";
  }
}

// A rewrite that gives up on a budget in Replace (as the crew's does) gives
// up right behind the echo that passes it, also amid a run of replacements.
TEST_F(NormaliseModelTest, ARewriteWithABudgetGivesUpRightBehindIt) {
  const Pairs pairs = {{"-", ""}, {"a", "bb"}};
  const std::string raw = std::string(5000, '-') + std::string(300, 'a');
  for (std::size_t budget : {0u, 1u, 2u, 3u, 100u, 4999u, 5000u, 5001u, 5299u}) {
    SCOPED_TRACE(budget);
    SubstitutionList list = ListOf(pairs);
    RecordingRewrite rewrite(MaxTextLength, budget);
    std::string_view value;
    EXPECT_FALSE(RewriteValue(list, raw, rewrite, value));
    EXPECT_EQ(rewrite.echoes.size(), budget + 1);
  }
}

// Seeded random lists and values over a few bytes, so that occurrences
// overlap, pairs form each other's search texts and semicolons come and go.
TEST_F(NormaliseModelTest, RandomListsAndValues) {
  std::mt19937 random(437);
  const char bytes[] = {'a', 'b', ';', ' ', 'a', 'b'};
  auto text = [&](int most) {
    std::string t(std::uniform_int_distribution<int>(0, most)(random), ' ');
    for (char& c : t) c = bytes[std::uniform_int_distribution<int>(0, 5)(random)];
    return t;
  };
  for (int round = 0; round < 20000; ++round) {
    Pairs pairs;
    if (round % 2 == 0) pairs = {{" ; ", ", "}, {"; ", ", "}};
    // Up to 8 search texts are searched one by one, more by the automaton.
    int count = std::uniform_int_distribution<int>(0, 14)(random);
    for (int i = 0; i < count; ++i) {
      // Search texts hold no blank, as the lines of spaltier.snd give them.
      std::string search = text(3);
      std::erase(search, ' ');
      pairs.push_back({search, text(4)});
    }
    std::string raw = text(round % 100 == 0 ? 400 : 30);
    SCOPED_TRACE(::testing::PrintToString(pairs) + " on \"" + raw + "\"");
    Compare(pairs, raw);
    if (HasFailure()) break;
  }
}

// The search set against a scan of each text by itself: a few texts, and
// more in the automaton, with the table of next nodes and without it (a
// text of all 256 bytes leaves no room for one).
TEST(SearchSet, FindsTheSmallestNumberFromTheGivenOneOn) {
  std::mt19937 random(26);
  std::string allBytes(256, '\0');
  for (int i = 0; i < 256; ++i) allBytes[static_cast<std::size_t>(i)] = static_cast<char>(i);
  auto text = [&](int most, int kinds) {
    std::string t(std::uniform_int_distribution<int>(0, most)(random), '\0');
    for (char& c : t)
      c = static_cast<char>('a' + std::uniform_int_distribution<int>(0, kinds)(random));
    return t;
  };
  for (int round = 0; round < 4000; ++round) {
    std::vector<std::string> texts;
    int count = std::uniform_int_distribution<int>(0, 24)(random);
    for (int i = 0; i < count; ++i) texts.push_back(text(4, 2));
    if (round % 2 == 1) texts.insert(texts.begin() + count / 2, allBytes);
    std::vector<std::string_view> views(texts.begin(), texts.end());
    SearchSet set;
    set.Make(views);
    std::string t = text(40, 3);
    for (int from = 0; from <= static_cast<int>(texts.size()); ++from) {
      int expected = -1;
      for (int i = from; i < static_cast<int>(texts.size()) && expected < 0; ++i) {
        const std::string& each = texts[static_cast<std::size_t>(i)];
        if (!each.empty() && t.find(each) != std::string::npos) expected = i;
      }
      ASSERT_EQ(set.FirstFound(t, from), expected)
          << ::testing::PrintToString(texts) << " in \"" << t << "\" from " << from;
    }
  }
}

}  // namespace
}  // namespace spaltier

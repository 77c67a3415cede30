// The rules of spaltier.snd's lines and of applying the pairs to a value,
// with the echo of every replacement on the console.
#include <gtest/gtest.h>

#include "channels/messages.h"
#include "convert/normalise.h"
#include "subst/substitution_list.h"
#include "text_test_support.h"

namespace spaltier {
namespace {

// Checks how a line becomes a pair of search text and replacement, and how a list of such pairs
// then changes a value. The pair tests fill a list, prepare it with MakeSearchSet and pass a raw
// value through NormaliseValue. They compare both the value returned and what the console
// captured, since each replacement is echoed there.
TEST(SubstitutionLines, EachLineGivesAPairACommentOrADeletion) {
  struct Case {
    const char* line;
    bool pair;
    const char* search;
    const char* replacement;
  } cases[] = {
      {"Str. Strasse", true, "Str.", "Strasse"},
      {"  Str.   Strasse  ", true, "Str.", "Strasse"},
      {"a b c", true, "a", "b c"},
      {"a  b   c ", true, "a", "b   c"},
      {"Firma", true, "Firma", ""},  // no blank: deletes the word
      {"", true, "", ""},
      {"   ", true, "", ""},
      {"'Kommentar", false, "", ""},
      {"  ' eingerueckt", false, "", ""},
      {"x'y z", true, "x'y", "z"},
      {"a\tb c", true, "a\tb", "c"},  // a tab is no blank
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Both texts start out filled, so a parser that leaves one untouched fails the rows that
    // expect it empty.
    SubstitutionPair pair{Text("alt"), Text("alt")};
    EXPECT_EQ(ParsePairLine(c.line, pair), c.pair);
    if (c.pair) {
      EXPECT_EQ(pair.search.View(), c.search);
      EXPECT_EQ(pair.replacement.View(), c.replacement);
    }
  }
}

class PairRepeatTest : public testing::ConsoleTest {};

// The echo counts the replacements: "aaaa" with aa to a goes through "aaa" and "aa" to "a", three
// steps that show "aaa". With a to b and then b to c, "ab" becomes "bb" and then "cc", which shows
// "bcc".
TEST_F(PairRepeatTest, EachPairRepeatsUntilItsTextIsGoneAndEchoesEveryReplacement) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> pairs;
    const char* raw;
    const char* value;
    const char* shown;
  } cases[] = {
      {"trimmed, no pair", {}, "  a b  ", "a b", ""},
      {"a shorter replacement repeats", {{"aa", "a"}}, "aaaa", "a", "aaa"},
      {"a match that a replacement makes is taken", {{"ab", "a"}}, "aabb", "aa", "aa"},
      {"a replacement holding its text: once per occurrence",
       {{"a", "aa"}},
       "aba",
       "aabaa",
       "aaaa"},
      {"the built-in pairs", {{" ; ", ", "}, {"; ", ", "}}, "x ; y; z", "x, y, z", ", , "},
      {"pairs in list order", {{"a", "b"}, {"b", "c"}}, "ab", "cc", "bcc"},
      {"an empty search text does nothing", {{"", "x"}}, "ab", "ab", ""},
      {"a deletion", {{"GmbH", ""}}, "Meier GmbH", "Meier ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SubstitutionList list;
    for (const auto& [search, replacement] : c.pairs) {
      list.pairs.push_back({Text(search), Text(replacement)});
    }
    // The search set is made once the list holds its pairs and before the first value is
    // normalised.
    MakeSearchSet(list);
    Text changed;
    EXPECT_EQ(NormaliseValue(list, c.raw, changed), c.value);
    // Shown empties the capture, so each row sees its own echoes alone.
    EXPECT_EQ(Shown(), c.shown);
  }
}

TEST_F(PairRepeatTest, AValueStillHoldingASemicolonIsShownWithTheWarning) {
  // With no pairs in the list nothing can replace the semicolon, so it is still there when the
  // warning is due.
  SubstitutionList list;
  Text changed;
  NormaliseValue(list, "nur vormittags;nachmittags zu", changed);
  EXPECT_EQ(Shown(),
            "In the following line is a semicolon (edit spaltier.snd):\r\n"
            "nur vormittags;nachmittags zu\r\n");
}

TEST_F(PairRepeatTest, AValueGrowingPastTheLongestTextEndsTheRun) {
  SubstitutionList list;
  list.pairs.push_back({Text("a"), Text("bb")});
  MakeSearchSet(list);
  // The raw value itself fits. Each replacement adds one byte, so the 12768th would make 32768
  // bytes, one more than the longest text of 32767.
  std::string raw(20000, 'a');
  Text changed;
  EXPECT_EQ(testing::FailureOf([&] { NormaliseValue(list, raw, changed); }),
            ErrIllegalFunctionCall);
}

}  // namespace
}  // namespace spaltier

// The text operations: searching, cutting, comparing, joining, and the text
// store that all texts share.
#include "values/texts.h"

#include <gtest/gtest.h>

#include <string>

#include "channels/messages.h"
#include "text_test_support.h"

namespace spaltier {
namespace {

using namespace std::string_literals;
using testing::FailureOf;

// Checks the text operations on tables of plain bytes, then the store from which all texts claim
// their room. Positions count from 1, and a search that finds nothing gives 0. An argument or a
// length outside the limits ends the run with an exception, which FailureOf turns into an error
// number to compare. Where an operation also has a form that works on views, both are held to the
// same results. The store tests at the end measure room as the difference from what was in use
// when the test began.
class TextsTest : public testing::ConsoleTest {};

// An empty text gives 0 even for an empty pattern, while an empty pattern in a text with bytes is
// found at 1. In "aab" the search for "ab" must start again at the second a, after the first one
// failed to match.
TEST_F(TextsTest, FindTextTakesTheFirstExactOccurrence) {
  struct Case {
    std::string t, pattern;
    int expected;
  } cases[] = {
      {"", "", 0},          {"", "a", 0},        {"abc", "", 1},       {"ab", "abc", 0},
      {"aaa", "aa", 1},     {"xab", "ab", 2},    {"abc", "A", 0},      {"abc", "c", 3},
      {"abc", "abc", 1},    {"abcabc", "ca", 3}, {"aab", "ab", 2},     {"ab ", " ", 3},
      {"a\0b"s, "\0b"s, 2}, {"a\0b"s, "ab", 0},  {"x\xff", "\xff", 2}, {"\xff\x80", "\x80", 2},
      {"Name: x", ": ", 5}, {"a;b;c", ";", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("t=\"" + c.t + "\" pattern=\"" + c.pattern + "\"");
    EXPECT_EQ(FindText(Text(c.t), Text(c.pattern)), c.expected);
    EXPECT_EQ(FindView(c.t, c.pattern), c.expected);
  }
}

// The search looks at 16 places at a time, the last ones in a block that
// overlaps the one before: every length of text and pattern and every place
// of the first match (and of near misses before it) must give what a plain
// search gives.
TEST_F(TextsTest, FindViewAndHoldsByteAtEveryPlace) {
  // The lengths run from 1 to 17 bytes, so the last pattern is longer than one block of 16.
  const std::string patterns[] = {";", ": ", "ab", " ; ", "aXb", "abcdefghijklmnopq"};
  for (const std::string& pattern : patterns) {
    // Up to 70 bytes gives texts shorter than a block, texts of whole blocks, and texts whose end
    // needs the overlapping block.
    for (std::size_t length = 0; length <= 70; ++length) {
      // The last place is one too far for the pattern to fit: with "ab" in 4 bytes, place 3 plants
      // no match, which tests a text of near misses alone.
      for (std::size_t place = 0; place + pattern.size() <= length + 1; ++place) {
        // A near miss (the first and last byte of the pattern, wrong in
        // between, or only the first byte) before the match.
        std::string t(length, 'x');
        // Near misses end before the place of the match, with at least one x behind each. For
        // "aXb" at place 8 in 11 bytes they stand at 0 and 4, which gives "axbxaxbxaXb" and the
        // expected answer 9.
        for (std::size_t i = 0; i + pattern.size() <= place; i += pattern.size() + 1) {
          t.replace(i, 1, 1, pattern.front());
          if (pattern.size() > 2) t.replace(i + pattern.size() - 1, 1, 1, pattern.back());
        }
        if (place + pattern.size() <= length) t.replace(place, pattern.size(), pattern);
        SCOPED_TRACE("t=\"" + t + "\" pattern=\"" + pattern + "\"");
        std::size_t plain = t.find(pattern);
        // The answer comes from a plain search and not from place, because for the one-byte ";"
        // the near misses are matches themselves and come first.
        int expected = t.empty() || plain == std::string::npos ? 0 : static_cast<int>(plain) + 1;
        ASSERT_EQ(FindView(t, pattern), expected);
        // Near misses of patterns longer than two bytes hold the last byte too, so it can be
        // present where the pattern is not.
        ASSERT_EQ(HoldsByte(t, pattern.back()), t.find(pattern.back()) != std::string::npos);
      }
    }
  }
}

// A count past the end is cut down to what is there: MidText("abc", 3, 5) gives "c". A start past
// the end gives an empty text and is no error.
TEST_F(TextsTest, LeftRightAndMidCutWithinTheText) {
  struct Case {
    const char* what;
    // The cuts run while the table is built, so one that ended the run would do so before any
    // row's trace is set.
    Text result;
    std::string expected;
  } cases[] = {
      {"Left abc 0", LeftText("abc", 0), ""},
      {"Left abc 2", LeftText("abc", 2), "ab"},
      {"Left abc 3", LeftText("abc", 3), "abc"},
      {"Left abc 5", LeftText("abc", 5), "abc"},
      {"Left abc 32767", LeftText("abc", 32767), "abc"},
      {"Left empty 3", LeftText("", 3), ""},
      {"Right abc 0", RightText("abc", 0), ""},
      {"Right abc 1", RightText("abc", 1), "c"},
      {"Right abc 3", RightText("abc", 3), "abc"},
      {"Right abc 5", RightText("abc", 5), "abc"},
      {"Right empty 1", RightText("", 1), ""},
      {"Mid abc 2 32767", MidText("abc", 2, 32767), "bc"},
      {"Mid abc 4 32767", MidText("abc", 4, 32767), ""},
      {"Mid abc 3 0", MidText("abc", 3, 0), ""},
      {"Mid abc 1 1", MidText("abc", 1, 1), "a"},
      {"Mid abc 2 1", MidText("abc", 2, 1), "b"},
      {"Mid abc 3 5", MidText("abc", 3, 5), "c"},
      {"Mid abc 100 1", MidText("abc", 100, 1), ""},
      {"Mid abc 1 32767", MidText("abc", 1, 32767), "abc"},
      {"Mid empty 1 1", MidText("", 1, 1), ""},
      {"Mid with NUL", MidText(Text("a\0b\xff"s), 2, 2), "\0b"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(std::string(c.result.View()), c.expected);
  }
  EXPECT_EQ(MidView("abc", 2, 32767), "bc");
  EXPECT_EQ(MidView("abc", 4, 1), "");
}

// Limits are checked even where the result would be empty anyway, as for RightText("", -1) or a
// start of 9 with a count of -1. Replace accepts the place right behind the last byte, 4 for
// "abc", but not 5, and the bytes it replaces must all exist: 3 from place 2 would reach place 4.
TEST_F(TextsTest, CountsAndStartsOutsideTheirLimitsEndTheRun) {
  struct Case {
    const char* what;
    // Each call is kept as a function, so that it runs inside FailureOf and not while the table is
    // built. All return int to share one type, which is why the Replace rows end in ", 0".
    int (*call)();
  } cases[] = {
      {"LeftText n=-1", [] { return LeftText("abc", -1).Length(); }},
      {"RightText n=-1", [] { return RightText("abc", -1).Length(); }},
      {"RightText of empty, n=-1", [] { return RightText("", -1).Length(); }},
      {"MidText start=0", [] { return MidText("abc", 0, 1).Length(); }},
      {"MidText start=-5", [] { return MidText("abc", -5, 1).Length(); }},
      {"MidText n=-1", [] { return MidText("abc", 1, -1).Length(); }},
      {"MidText start beyond, n=-1", [] { return MidText("abc", 9, -1).Length(); }},
      {"MidView start=0", [] { return static_cast<int>(MidView("abc", 0, 1).size()); }},
      {"CharText -1", [] { return CharText(-1).Length(); }},
      {"CharText 256", [] { return CharText(256).Length(); }},
      {"At 0", [] { return static_cast<int>(Text("abc").At(0)); }},
      {"At beyond the end", [] { return static_cast<int>(Text("abc").At(4)); }},
      {"At of the empty text", [] { return static_cast<int>(Text("").At(1)); }},
      {"Replace at 0", [] { return Text("abc").Replace(0, 1, "x"), 0; }},
      {"Replace beyond the end", [] { return Text("abc").Replace(5, 0, "x"), 0; }},
      {"Replace count -1", [] { return Text("abc").Replace(1, -1, "x"), 0; }},
      {"Replace count past the end", [] { return Text("abc").Replace(2, 3, "x"), 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FailureOf(c.call), ErrIllegalFunctionCall);
  }
  // The failures above also wrote their message to the captured console, where \x84 is the single
  // byte of the umlaut.
  EXPECT_NE(Shown().find("Unzul\x84ssiger Funktionsaufruf"), std::string::npos);
}

TEST_F(TextsTest, CharTextGivesEveryByteAlone) {
  for (int code = 0; code <= 255; ++code) {
    Text one = CharText(code);
    // The length is asserted first, since At(1) on an empty text would end the run.
    ASSERT_EQ(one.Length(), 1) << code;
    // At gives the byte as an unsigned value, so code 255 comes back as 255 and not as -1.
    EXPECT_EQ(one.At(1), code);
  }
  EXPECT_EQ(std::string(CharText(34).View()), "\"");
}

TEST_F(TextsTest, LowerTextChangesOnlyCapitalsAToZ) {
  struct Case {
    // The first literals are split behind \x8e because B and C are hex digits and would be taken
    // into the escape.
    std::string t, expected;
  } cases[] = {
      {"\x8e"
       "BC-Xy",
       "\x8e"
       "bc-xy"},  // capital umlaut stays
      {"AZ", "az"},
      {"@[`{", "@[`{"},  // the neighbours of A-Z and a-z
      {"\x99\x9a\x80\xe1", "\x99\x9a\x80\xe1"},
      {"a\0B"s, "a\0b"s},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(std::string(LowerText(Text(c.t)).View()), c.expected);
  }
}

// Tabs, NUL and \xff count as content: " \0 " keeps its NUL and loses just the blanks around it.
TEST_F(TextsTest, TrimmingRemovesOnlyBlanks) {
  struct Case {
    std::string t, left, right, both;
  } cases[] = {
      {"\tx\t", "\tx\t", "\tx\t", "\tx\t"},
      {"   ", "", "", ""},
      {"", "", "", ""},
      {"  a b  ", "a b  ", "  a b", "a b"},
      {"\xff a \xff", "\xff a \xff", "\xff a \xff", "\xff a \xff"},
      {" \0 "s, "\0 "s, " \0"s, "\0"s},
      {"x", "x", "x", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.t + "\"");
    EXPECT_EQ(std::string(TrimLeft(Text(c.t)).View()), c.left);
    EXPECT_EQ(std::string(TrimRight(Text(c.t)).View()), c.right);
    // Trimming both ends in two steps must agree with TrimView, which does it in one.
    EXPECT_EQ(std::string(TrimLeft(TrimRight(Text(c.t))).View()), c.both);
    EXPECT_EQ(TrimView(c.t), c.both);
  }
}

// A text that is the beginning of another comes first, so "Name" is less than "Name2" and "" less
// than a lone NUL. Bytes compare as unsigned: \x7f comes before \x80, which a signed char would
// turn round, and "Zeit" before "alter" because capitals have the lower codes.
TEST_F(TextsTest, CompareTextOrdersByUnsignedBytes) {
  struct Case {
    std::string a, b;
    Order expected;
  } cases[] = {
      {"Name", "Name2", Order::Less}, {"Zeit", "alter", Order::Less},
      {"a", "a ", Order::Less},       {"", "", Order::Equal},
      {"", "a", Order::Less},         {"", "\0"s, Order::Less},
      {"b", "a", Order::Greater},     {"A", "a", Order::Less},
      {"abc", "abd", Order::Less},    {"abc", "abc", Order::Equal},
      {"z", "\x81", Order::Less},  // umlauts after every plain letter
      {"\x7f", "\x80", Order::Less},  {"\xff", "\x01", Order::Greater},
      {"a\0"s, "a", Order::Greater},  {"a\0b"s, "a\0c"s, Order::Less},
  };
  // Each row is also compared with its sides swapped, where Less and Greater must change places
  // and Equal must stay.
  auto reversed = [](Order o) {
    return o == Order::Less ? Order::Greater : (o == Order::Greater ? Order::Less : Order::Equal);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.a + "\" against \"" + c.b + "\"");
    EXPECT_EQ(CompareText(Text(c.a), Text(c.b)), c.expected);
    EXPECT_EQ(CompareText(Text(c.b), Text(c.a)), reversed(c.expected));
    EXPECT_EQ(CompareView(c.a, c.b), c.expected);
  }
}

// Each operand is a legal text by itself, so the sum decides: 16384 + 16383 is 32767 and passes,
// 16384 + 16384 is one more and ends the run.
TEST_F(TextsTest, JoinTextUpToTheLongestText) {
  struct Case {
    int left, right;
    int expectedError;
  } cases[] = {
      {32766, 1, 0},
      {32767, 0, 0},
      {0, 32767, 0},
      {16384, 16383, 0},
      {32767, 1, ErrIllegalFunctionCall},
      {1, 32767, ErrIllegalFunctionCall},
      {16384, 16384, ErrIllegalFunctionCall},
      {32767, 32767, ErrIllegalFunctionCall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + " + " + std::to_string(c.right));
    Text a(std::string(static_cast<std::size_t>(c.left), 'a'));
    Text b(std::string(static_cast<std::size_t>(c.right), 'b'));
    // No text has the length -1, so a join that never returned cannot pass for one that gave a
    // result.
    int length = -1;
    EXPECT_EQ(FailureOf([&] { length = JoinText(a, b).Length(); }), c.expectedError);
    if (c.expectedError == 0) {
      EXPECT_EQ(length, c.left + c.right);
    }
  }
}

// The limit holds for making a text, for appending, and for a replacement that grows it: one byte
// replaced by two makes 32768.
TEST_F(TextsTest, NoTextLongerThanTheLimit) {
  std::string longest(32767, 'x');
  EXPECT_EQ(Text(longest).Length(), 32767);
  EXPECT_EQ(FailureOf([&] { Text t(longest + "y"); }), ErrIllegalFunctionCall);
  EXPECT_EQ(FailureOf([&] {
              Text t(longest);
              t.Append("y");
            }),
            ErrIllegalFunctionCall);
  EXPECT_EQ(FailureOf([&] {
              Text t(longest);
              t.Replace(1, 1, "yy");
            }),
            ErrIllegalFunctionCall);
}

// A NUL does not end a text. The four bytes survive joining, searching, cutting and lowering,
// because lengths are counted and not found by a terminator.
TEST_F(TextsTest, BytesZeroAndTwoFiftyFiveAreOrdinaryBytes) {
  Text t = JoinText(Text("\0a"s), Text("\xff\0"s));
  ASSERT_EQ(TextLength(t), 4);
  EXPECT_EQ(t.View(), "\0a\xff\0"s);
  EXPECT_EQ(FindText(t, "\xff"), 3);
  EXPECT_EQ(std::string(RightText(t, 2).View()), "\xff\0"s);
  EXPECT_EQ(std::string(LeftText(t, 1).View()), "\0"s);
  EXPECT_EQ(std::string(LowerText(t).View()), "\0a\xff\0"s);
}

TEST_F(TextsTest, ReplaceRewritesInPlace) {
  Text t("a ; b");
  t.Replace(2, 3, ", ");
  EXPECT_EQ(t.View(), "a, b");
  // A count of 0 inserts in front of the place and removes nothing.
  t.Replace(1, 0, ">");
  EXPECT_EQ(t.View(), ">a, b");
  t.Replace(5, 1, "");
  EXPECT_EQ(t.View(), ">a, ");
  t.Replace(5, 0, "!");  // right behind the last byte
  EXPECT_EQ(t.View(), ">a, !");
  EXPECT_EQ(t.At(5), '!');
}

// The store runs with a small capacity here and gets its own back afterwards.
class TextStoreTest : public testing::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    // Read after the console's setup, so room already in use is not charged to the test, which has
    // exactly 100 bytes to spend.
    base = TextStoreUsed();
    previous = SetTextStoreCapacity(base + 100);
  }
  void TearDown() override {
    // The capacity is restored first, so closing the channels does not run in the small store.
    SetTextStoreCapacity(previous);
    ConsoleTest::TearDown();
  }
  std::size_t base = 0;
  std::size_t previous = 0;
};

TEST_F(TextStoreTest, AFullStoreEndsTheRun) {
  std::string sixty(60, 's');
  struct Case {
    const char* what;
    // All rows share one signature, so those that need no text of sixty bytes leave the argument
    // unnamed.
    void (*call)(const std::string&);
  } cases[] = {
      {"one text too long", [](const std::string&) { Text t(std::string(101, 'x')); }},
      {"two texts", [](const std::string& s) { Text a(s), b(s); }},
      {"a copy",
       [](const std::string& s) {
         Text a(s);
         Text b = a;
       }},
      {"a join", [](const std::string&) { JoinText(Text(std::string(50, 'a')), Text("b")); }},
      {"an append",
       [](const std::string& s) {
         Text a(s);
         a.Append(s);
       }},
      {"a char text",
       [](const std::string&) {
         Text a(std::string(100, 'a'));
         CharText(34);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FailureOf([&] { c.call(sixty); }), ErrOutOfStringSpace);
    // Texts made before the failure are destroyed as the exception leaves the call, so the use
    // must be back at base in every row.
    EXPECT_EQ(TextStoreUsed(), base) << "a failed text left its room claimed";
  }
  EXPECT_NE(Shown().find("Platz f\x81r Zeichenkette nicht ausreichend"), std::string::npos);
  // After all those failures the full 100 bytes can still be claimed at once, so the limit itself
  // is inclusive.
  EXPECT_EQ(FailureOf([] { Text t(std::string(100, 'x')); }), 0);
  // The question the crew asks ahead gives the same answer as a text made.
  EXPECT_TRUE(TextStoreCanHold(100));
  EXPECT_FALSE(TextStoreCanHold(101));
  // These 40 bytes stay claimed to the end of the test, which leaves 60.
  Text forty(std::string(40, 'f'));
  EXPECT_TRUE(TextStoreCanHold(60));
  EXPECT_FALSE(TextStoreCanHold(61));
}

TEST_F(TextStoreTest, FreedTextsGiveTheirRoomBack) {
  {
    Text a(std::string(60, 'a'));
    // Only 40 bytes are free while a lives, so a second text of 60 fails; the closing brace then
    // frees a.
    EXPECT_EQ(FailureOf([] { Text b(std::string(60, 'b')); }), ErrOutOfStringSpace);
  }
  EXPECT_EQ(TextStoreUsed(), base);
  Text b(std::string(60, 'b'));
  // Clearing gives back the 60 bytes at once, without which the 90 of c would not fit.
  b.Clear();
  Text c(std::string(90, 'c'));
  // The shorter value keeps 5 bytes and returns 85, so the 95 of d fill the store exactly.
  c.Assign("short");
  Text d(std::string(95, 'd'));
  EXPECT_EQ(TextStoreUsed(), base + 100);
}

// In bytes above base: "abc" and its copy make 6, and moving a into c keeps 6. Giving b the text
// "x" frees 3 and claims 1, so 4. Moving c into b drops the "x" and leaves 3, the copy back into c
// makes 6, and the join adds 6 for 12.
TEST_F(TextStoreTest, CopiesClaimRoomAndMovesDoNot) {
  {
    Text a("abc");
    Text b = a;
    EXPECT_EQ(TextStoreUsed(), base + 6);
    Text c = std::move(a);
    EXPECT_EQ(TextStoreUsed(), base + 6);
    b = "x";
    EXPECT_EQ(TextStoreUsed(), base + 4);
    b = std::move(c);
    EXPECT_EQ(TextStoreUsed(), base + 3);
    c = b;
    EXPECT_EQ(TextStoreUsed(), base + 6);
    Text e = JoinText(b, c);
    EXPECT_EQ(TextStoreUsed(), base + 12);
  }
  // The text that was moved from must not give its room back a second time, or the use would fall
  // below base.
  EXPECT_EQ(TextStoreUsed(), base);
}

}  // namespace
}  // namespace spaltier

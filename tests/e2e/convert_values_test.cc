// Value normalisation end to end: trimming, the built-in and the user's
// substitution pairs with their console echoes, the semicolon warning, and
// how echoes share console lines with what follows them.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "expect.h"
#include "harness.h"

namespace e2e {
namespace {

// lead followed by piece, times times.
std::string Repeat(const std::string& piece, int times, std::string lead = "") {
  std::string repeated = std::move(lead);
  for (int i = 0; i < times; ++i) repeated += piece;
  return repeated;
}

// One table "#", "V: <raw>", optionally with a spaltier.snd; the console
// between the count line and "Ausgegebene Zeilen:" and the stored value.
struct ValueCase {
  const char* name;
  std::string raw;
  std::string stored;
  std::string console;     // up to the line end that precedes the row count
  std::string pairs = "";  // spaltier.snd
};

void ExpectValue(const ValueCase& c) {
  SCOPED_TRACE(c.name);
  Scratch scratch;
  scratch.Write("t.txt", Lines({"#", "V: " + c.raw}));
  scratch.Write("spaltier.snd", c.pairs);
  RunResult result = scratch.Run({"t.txt"});
  ASSERT_EQ(result.status, 0) << Describe(scratch, result);
  EXPECT_EQ(result.out,
            HeadUpToSettings("T.TXT") + CountLine(1) + c.console + "\r\n" + RowCountLine(1));
  EXPECT_EQ(scratch.Read("spaltier.out"), Lines({"\"V\"", "\"" + c.stored + "\""}));
  EXPECT_TRUE(Matches(scratch.Read("spaltier.log"), LogPattern("T.TXT", {})));
  EXPECT_EQ(scratch.Read("spaltier.snd"), c.pairs);
}

TEST(ConvertValues, TrimAndBuiltInPairs) {
  const ValueCase cases[] = {
      {"empty", "", "", ""},
      {"blanks only", "     ", "", ""},
      {"blanks around", "  a b  ", "a b", ""},
      {"tabs stay", " \tx\t ", "\tx\t", ""},
      {"blank semicolon blank", "a ; b", "a, b", ", "},
      {"two semicolon blanks", "a; b; c", "a, b, c", ", , "},
      {"two blanks each side", "a  ;  b", "a ,  b", ", "},
      {"trailing semicolon blank trimmed first", "a;  ", "a;", Lines({SemicolonWarning, "a;"})},
      {"echo then warning on the same line", "a; b;c", "a, b;c",
       ", " + SemicolonWarning + "\r\n" + Lines({"a, b;c"})},
      {"forty echoes fill one line", Repeat("; x", 40, "x"), Repeat(", x", 40, "x"),
       Repeat(", ", 40)},
      {"the 41st echo starts a new line", Repeat("; x", 41, "x"), Repeat(", x", 41, "x"),
       Repeat(", ", 40) + "\r\n, "},
  };
  for (const ValueCase& c : cases) ExpectValue(c);
}

TEST(ConvertValues, SemicolonWarningWindow) {
  const std::string y40 = Repeat("y", 40);
  const std::string z38 = Repeat("z", 38);
  const std::string window = y40 + ";" + z38;  // 79 bytes, the semicolon 41st
  const ValueCase cases[] = {
      {"semicolon alone", "a;b", "a;b", Lines({SemicolonWarning, "a;b"})},
      {"value ending in a semicolon", "abc;", "abc;", Lines({SemicolonWarning, "abc;"})},
      {"at position 41, from 1", window + "wwwww", window + "wwwww",
       Lines({SemicolonWarning, window})},
      {"at position 42, from 2", "x" + window + "wwwww", "x" + window + "wwwww",
       Lines({SemicolonWarning, window})},
      {"at position 100, positions 60 to 138", Repeat("x", 59) + window + Repeat("w", 30),
       Repeat("x", 59) + window + Repeat("w", 30), Lines({SemicolonWarning, window})},
      {"short value after the semicolon", Repeat("x", 59) + y40 + ";z",
       Repeat("x", 59) + y40 + ";z", Lines({SemicolonWarning, y40 + ";z"})},
      {"only the first semicolon counts", Repeat("x", 45) + ";" + Repeat("y", 45) + ";",
       Repeat("x", 45) + ";" + Repeat("y", 45) + ";",
       Lines({SemicolonWarning, Repeat("x", 40) + ";" + Repeat("y", 38)})},
  };
  for (const ValueCase& c : cases) ExpectValue(c);
}

TEST(ConvertValues, PairsFromTheSubstitutionFile) {
  const ValueCase cases[] = {
      {"word to word", "Strasse 1", "Str. 1", "Str.", "Strasse Str.\r\n"},
      {"case counts", "Hauptstrasse", "Hauptstrasse", "", "Strasse Str.\r\n"},
      {"replacement with inner blanks", "xzx", "xa  bx", "a  b", "  z   a  b  \r\n"},
      {"one word deletes", "xaby", "xy", "", "ab\r\n"},
      {"value made empty", "ababab", "", "", "ab\r\n"},
      {"umlaut bytes", "Gru\xe1", "Gruss", "ss", "\xe1 ss\r\n"},
      {"repeat until gone", "aaab", "baaa", "bababa", "ab ba\r\n"},
      {"a run shrinks to one", "x--------y", "x-y", "-------", "-- -\r\n"},
      {"pairs in file order", "ab", "baa", "aababa", "a aa\r\nab ba\r\n"},
      {"comment and blank lines", "xx", "yy", "yy", "' x z\r\n\r\n   \r\n  ' x q\r\nx y\r\n"},
      {"a later pair forms a built-in search anew", "ax b", "a; b",
       ";" + SemicolonWarning + "\r\n" + Lines({"a; b"}), "x ;\r\n"},
      {"own search in the replacement: once per occurrence", "xyx", "xyx", "xx", "x x\r\n"},
      {"growing replacement: once per occurrence", "aba", "aabaa", "aaaa", "a aa\r\n"},
      {"overlapping occurrences scan on behind the insert", "aaaa", "aaaaaa", "aaaaaa",
       "aa aaa\r\n"},
  };
  for (const ValueCase& c : cases) ExpectValue(c);
}

// Echoes of several values stay on one console line; a duplicate report goes
// on from there when it fits into the room left, else it starts a new line.
TEST(ConvertValues, EchoesShareTheLineWithAFollowingReport) {
  const std::string report = "\"V\" zum 2 Mal beim Eintrag 1 (y, z).";  // 36 bytes
  struct Case {
    int echoes;  // echoes of the first value; the second gives one more
    bool sameLine;
  };
  const Case cases[] = {{1, true}, {21, true}, {22, false}, {39, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.echoes);
    Scratch scratch;
    scratch.Write("t.txt", Lines({"#", Repeat("; x", c.echoes, "V: x"), "V: y; z"}));
    RunResult result = scratch.Run({"t.txt"});
    ASSERT_EQ(result.status, 0) << Describe(scratch, result);
    std::string echoes = Repeat(", ", c.echoes + 1);
    EXPECT_EQ(result.out, HeadUpToSettings("T.TXT") + CountLine(1) + echoes +
                              (c.sameLine ? "" : "\r\n") + report + "\r\n\r\n" + RowCountLine(1));
    EXPECT_EQ(scratch.Read("spaltier.out"), Lines({"\"V\"", "\"y, z\""}));
    EXPECT_TRUE(Matches(scratch.Read("spaltier.log"), LogPattern("T.TXT", {report})));
  }
}

TEST(ConvertValues, OverriddenSeparatorWithoutSemicolonGivesNoWarning) {
  Scratch scratch;
  scratch.Write("t.txt", Lines({"#", "#=#", "#|#", "V=a|b", "W= c ; d ", "V=e|f"}));
  RunResult result = scratch.Run({"t.txt"});
  ASSERT_EQ(result.status, 0) << Describe(scratch, result);
  EXPECT_EQ(result.out, HeadUpToSettings("T.TXT", "=", "|") + CountLine(2) + ", " +
                            Lines({"\"V\" zum 2 Mal beim Eintrag 1 (e|f).", ""}) + RowCountLine(1));
  EXPECT_EQ(scratch.Read("spaltier.out"), Lines({"\"V\"|\"W\"", "\"e|f\"|\"c, d\""}));
  EXPECT_TRUE(Matches(scratch.Read("spaltier.log"),
                      LogPattern("T.TXT", {"\"V\" zum 2 Mal beim Eintrag 1 (e|f)."})));
}

// "ab" -> "bbaa" on "aab" forms a new "ab" every time and grows by two bytes
// per replacement: the 16383rd replacement would pass 32767 bytes.
TEST(ConvertValues, APairThatKeepsGrowingEndsAtTheTextLimit) {
  Scratch scratch;
  scratch.Write("t.txt", Lines({"#", "W: vorher", "V: aab", "W: nachher"}));
  scratch.Write("spaltier.snd", "ab bbaa\r\n");
  RunResult result = scratch.Run({"t.txt"});
  ASSERT_EQ(result.status, 1) << Describe(scratch, result);
  const int echoes = 16383;  // 16382 done, the last echoed before it fails
  std::string console;
  for (int i = 0; i < echoes; ++i) {
    if (i > 0 && i % 20 == 0) console += "\r\n";  // 20 echoes fill 80 columns
    console += "bbaa";
  }
  std::string head = HeadUpToSettings("T.TXT") + CountLine(2);
  ASSERT_EQ(result.out.substr(0, head.size()), head);
  std::string rest = result.out.substr(head.size());
  ASSERT_GT(rest.size(), console.size());
  EXPECT_EQ(rest.substr(0, console.size()), console);
  EXPECT_TRUE(
      Matches(rest.substr(console.size()), ReportPattern("Unzul\x84ssiger Funktionsaufruf")))
      << rest.substr(console.size());
  EXPECT_EQ(scratch.Read("spaltier.out"), Lines({"\"W\";\"V\""}));
  EXPECT_EQ(scratch.Read("spaltier.log"), CutLog("T.TXT", {}));
}

// A replacement takes the bytes behind its match from position p + (length
// of the search text) on, a 16-bit sum. In the working copy, 32760 b and a
// c: "c" -> "ccccccc" (once per occurrence) makes 32767 bytes; then
// "ccccccc" -> "d" matches at 32761, and 32761 + 7 = 32768 ends the run with
// "Überlauf" right behind the echo of "d", before any row but the header.
// One b fewer, the match ends at byte 32766 and the row is written.
TEST(ConvertValues, AMatchEndingAtTheValuesLastPossibleByte) {
  struct Case {
    int bs;
    bool overflows;
  };
  const Case cases[] = {{32760, true}, {32759, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bs);
    Scratch scratch;
    const std::string table = Lines({"*", Cat("N: ", std::string(c.bs, 'b'), "c")});
    scratch.Write("spaltier.inp", table);
    scratch.Write("spaltier.snd", Lines({"c ccccccc", "ccccccc d"}));
    RunResult result = scratch.Run({});
    std::string head = HeadUpToSettings("") + CountLine(1) + "ccccccc" + "d";
    if (c.overflows) {
      ASSERT_EQ(result.status, 1) << Describe(scratch, result);
      ASSERT_EQ(result.out.substr(0, head.size()), head);
      EXPECT_TRUE(Matches(result.out.substr(head.size()), ReportPattern("\x9a"
                                                                        "berlauf")))
          << result.out.substr(head.size());
      EXPECT_EQ(scratch.Read("spaltier.out"), Lines({"\"N\""}));
      EXPECT_EQ(scratch.Read("spaltier.log"), CutLog(""));
    } else {
      ASSERT_EQ(result.status, 0) << Describe(scratch, result);
      EXPECT_EQ(result.out, head + "\r\n" + RowCountLine(1));
      EXPECT_EQ(scratch.Read("spaltier.out"),
                Lines({"\"N\"", Cat("\"", std::string(c.bs, 'b'), "d\"")}));
      EXPECT_TRUE(Matches(scratch.Read("spaltier.log"), LogPattern("", {})));
    }
    EXPECT_EQ(scratch.Read("spaltier.inp"), table);
  }
}

}  // namespace
}  // namespace e2e

// spaltier.snd end to end: how each kind of line acts on the values of a
// table, shown by the stored value and the console echoes of the conversion.
#include <gtest/gtest.h>

#include <filesystem>

#include "expect.h"
#include "harness.h"

namespace e2e {
namespace {

// One row of the case table: a list file, the value it acts on, and the effect as seen in the
// output file and on the console.
struct PairCase {
  const char* what;
  std::string snd;    // contents of spaltier.snd
  std::string value;  // the raw value of the one field line
  std::string stored;
  // Joined in order of replacement with no separator: the pairs "a b" and "b c" turn "a" into "c"
  // and give "bc". A pair without replacement text adds nothing.
  std::string echoes;  // the console items of the replacements
};

TEST(SubstitutionList, LinesActOnValues) {
  // Pairs run one after another, each until its search text is gone: with "__ _", five underscores
  // shrink to one in four steps, hence four echoes. A finished pair is not revisited, so "b c"
  // ahead of "a b" leaves "a" as "b". Built-in pairs go first: "a; b" becomes "a, b", then "aX b"
  // through ", X".
  const PairCase cases[] = {
      {"no file lines", "", "a ; b", "a, b", ", "},
      {"a pair", Lines({"alt neu"}), "xaltx", "xneux", "neu"},
      {"blanks around the line stripped", Lines({"   alt neu   "}), "alt", "neu", "neu"},
      {"comment line", Lines({"'alt neu"}), "'alt", "'alt", ""},
      {"comment after stripping", Lines({"   'alt neu"}), "'alt", "'alt", ""},
      {"a mark inside is part of a pair", Lines({"a'b c'd"}), "xa'by", "xc'dy", "c'd"},
      {"one word deletes", Lines({"weg"}), "abwegcd", "abcd", ""},
      {"several blanks after the first word", Lines({"alt    neu  wert"}), "1alt2", "1neu  wert2",
       "neu  wert"},
      {"blank line and blanks-only line do nothing", Lines({"", "    ", "b B"}), "abc", "aBc", "B"},
      {"a tab is no blank", Lines({"a\tb"}), "a-a\tb", "a-", ""},
      {"a tab-only line", Lines({"\t"}), "x\ty", "xy", ""},
      {"three comment lines", Lines({"'eins zwei", "'drei vier", "'x y"}), "eins drei x",
       "eins drei x", ""},
      {"pairs in file order", Lines({"a b", "b c"}), "a", "c", "bc"},
      {"an earlier pair is not applied again", Lines({"b c", "a b"}), "a", "b", "b"},
      {"built-in pairs come first", Lines({", X"}), "a; b", "aX b", ", X"},
      {"a replacement that forms its search again", Lines({"__ _"}), "a_____b", "a_b", "____"},
      {"comment lines between pairs", Lines({"a b", "'b z", "b c"}), "a", "c", "bc"},
      {"line ended by CR alone", "a b\rc d\r", "ac", "bd", "bd"},
      {"last line without line end", "a b\r\nc d", "ac", "bd", "bd"},
      {"a byte above 127", Lines({"\x84 ae", "\x94 oe"}), "K\x84se \x94l", "Kaese oel", "aeoe"},
      {"a NUL inside is dropped", std::string("a\0b c\r\n", 7), "ab", "c", "c"},
      {"nothing after byte 26 is read", Lines({"a b"}) + "\x1a" + Lines({"c d"}), "ac", "bc", "b"},
      {"a lone byte 26", "\x1a", "a ; b", "a, b", ", "},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    scratch.Write("spaltier.snd", c.snd);
    // A single record with a single field fixes the counts at one column and one row, so the cases
    // differ only in stored value and echoes.
    scratch.Write("liste.txt", Lines({"***", "Wert: " + c.value}));
    RunResult result = scratch.Run({"liste.txt"});
    // A failure here leaves the whole function, so the remaining cases do not run.
    ASSERT_EQ(result.status, 0) << Describe(scratch, result);
    EXPECT_EQ(result.out,
              HeadUpToSettings("LISTE.TXT") + Lines({" 1 Spalten", c.echoes}) + RowCountLine(1))
        << Describe(scratch, result);
    EXPECT_EQ(scratch.Read("spaltier.out"), Lines({"\"Wert\"", "\"" + c.stored + "\""}));
    // Loading must leave the list file unchanged, even when reading ends early at byte 26.
    EXPECT_EQ(scratch.Read("spaltier.snd"), c.snd);
  }
}

TEST(SubstitutionList, AbsentFileIsCreatedEmpty) {
  Scratch scratch;
  // The value holds both built-in search texts, and their order matters: with "; " first, "b ; c"
  // would become "b , c" and keep a blank before the comma.
  scratch.Write("liste.txt", Lines({"***", "Wert: a; b ; c"}));
  RunResult result = scratch.Run({"liste.txt"});
  ASSERT_EQ(result.status, 0) << Describe(scratch, result);
  ASSERT_TRUE(scratch.Exists("spaltier.snd"));
  EXPECT_EQ(scratch.Read("spaltier.snd"), "");
  // " ; " is replaced before "; ": "a; b, c" then "a, b, c".
  EXPECT_EQ(result.out,
            HeadUpToSettings("LISTE.TXT") + Lines({" 1 Spalten", ", , "}) + RowCountLine(1));
  EXPECT_EQ(scratch.Read("spaltier.out"), Lines({"\"Wert\"", "\"a, b, c\""}));
}

TEST(SubstitutionList, ManyLinesAreAllLoaded) {
  // A long file: the list is sized from the first reading and every pair
  // is used; the last pair of the file still acts.
  std::string snd;
  for (int i = 0; i < 5000; ++i) snd += Lines({Cat("'Kommentar ", std::to_string(i))});
  // The closing q stops a short number from matching inside a longer one: "q1" would hit "q1999q",
  // but "q1q" does not. Only the pair for 1999 turns that word into "z".
  for (int i = 0; i < 2000; ++i) snd += Lines({Cat("q", std::to_string(i), "q z")});
  snd += Lines({"ende ENDE"});
  Scratch scratch;
  scratch.Write("spaltier.snd", snd);
  scratch.Write("liste.txt", Lines({"***", "Wert: q1999q ende"}));
  RunResult result = scratch.Run({"liste.txt"});
  ASSERT_EQ(result.status, 0) << Describe(scratch, result);
  EXPECT_EQ(scratch.Read("spaltier.out"), Lines({"\"Wert\"", "\"z ENDE\""}));
}

TEST(SubstitutionList, ADirectoryOfThatNameEndsWithAReport) {
  Scratch scratch;
  WriteEarlierOutputs(scratch);
  std::filesystem::create_directory(scratch.File("spaltier.snd"));
  scratch.Write("liste.txt", Lines({"***", "Wert: a"}));
  RunResult result = scratch.Run({"liste.txt"});
  // The console text expected ahead of the report ends with the name line, so the list has to be
  // opened before the settings are printed and before either output file is replaced.
  ExpectReportAfter(scratch, result, Banner + NameLine("LISTE.TXT"), "Pfad-/Datei-Zugriffsfehler");
  ExpectEarlierOutputsKept(scratch);
}

}  // namespace
}  // namespace e2e

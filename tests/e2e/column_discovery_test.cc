// Column discovery end to end: the entry marker, the override lines 2 and 3,
// the columns in order of first appearance, reads past the end and the
// column limit.
#include <gtest/gtest.h>

#include <string>

#include "expect.h"
#include "harness.h"

namespace e2e {
namespace {

struct DiscoveryCase {
  const char* what;
  std::vector<std::string> table;
  std::string delimiter;
  std::string separator;
  int columns;
  std::string header;  // line 1 of spaltier.out, without its line end
};

TEST(ColumnDiscovery, SettingsAndColumns) {
  const DiscoveryCase cases[] = {
      {"no override lines", {"***", "Name: a", "Ort: b"}, ": ", ";", 2, "\"Name\";\"Ort\""},
      {"both override lines",
       {"###", "###=###", "###,###", "Name=a", "Ort=b"},
       "=",
       ",",
       2,
       "\"Name\",\"Ort\""},
      {"line 4 is examined after two overrides",
       {"###", "###=###", "###,###", "Name=a"},
       "=",
       ",",
       1,
       "\"Name\""},
      {"only line 2 an override, line 3 examined",
       {"###", "###=###", "Name=a", "Ort=b"},
       "=",
       ";",
       2,
       "\"Name\";\"Ort\""},
      {"line 3 after the override cut of its marker",
       {"###", "###=###", "###Name=a"},
       "=",
       ";",
       1,
       "\"Name\""},
      {"line 2 begins with the marker only",
       {"#", "#Name: Hans", "Ort: Bonn"},
       ": ",
       ";",
       2,
       "\"Name\";\"Ort\""},
      {"line 2 equal to the marker", {"***", "***", "Name: a"}, ": ", ";", 1, "\"Name\""},
      {"markers do not overlap", {"aa", "aaa", "Name: x"}, ": ", ";", 1, "\"Name\""},
      {"marker twice gives an empty delimiter",
       {"###", "######", "x", "", "y"},
       "",
       ";",
       1,
       "\"\""},
      {"empty delimiter and only empty lines", {"###", "######", "", ""}, "", ";", 0, ""},
      {"empty marker: lines 2 and 3 are the settings",
       {"", "=", ",", "Name=a", "Ort=b"},
       "=",
       ",",
       2,
       "\"Name\",\"Ort\""},
      {"multi-byte settings",
       {"<>", "<> = <>", "<> | <>", "A = 1", "B = 2"},
       " = ",
       " | ",
       2,
       "\"A\" | \"B\""},
      {"empty separator", {"###", "###: ###", "######", "A: 1", "B: 2"}, ": ", "", 2, "\"A\"\"B\""},
      {"separator override on line 3 needs one on line 2",
       {"###", "Name: a", "###|###"},
       ": ",
       ";",
       1,
       "\"Name\""},
      {"a later line of override form is ordinary",
       {"###", "Name: a", "###: ###"},
       ": ",
       ";",
       2,
       "\"Name\";\"###\""},
      {"line 5 of override form is ordinary",
       {"###", "###=###", "###,###", "A=1", "###=x###"},
       "=",
       ",",
       2,
       "\"A\",\"###\""},
      {"labels are exact",
       {"***", "Name: 1", "name: 2", "Name : 3", "Name: 4"},
       ": ",
       ";",
       3,
       "\"Name\";\"name\";\"Name \""},
      {"the delimiter twice", {"***", "A: x: y", "A: z"}, ": ", ";", 1, "\"A\""},
      {"a colon without blank is no delimiter", {"***", "A:x", "B: y"}, ": ", ";", 1, "\"B\""},
      {"a marker line holding the delimiter",
       {"Satz: neu", "Name: a", "Satz: neu", "Name: b"},
       ": ",
       ";",
       2,
       "\"Name\";\"Satz\""},
      {"a line that begins with the delimiter", {"***", ": x", "A: y"}, ": ", ";", 2, "\"\";\"A\""},
      {"no field lines", {"***", "abc", "***"}, ": ", ";", 0, ""},
      {"order of first appearance across entries",
       {"***", "C: 1", "***", "A: 2", "C: 3", "B: 4"},
       ": ",
       ";",
       3,
       "\"C\";\"A\";\"B\""},
      {"the marker keeps its blanks", {" * ", " * = * ", "A=1"}, "=", ";", 1, "\"A\""},
  };
  for (const DiscoveryCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    scratch.Write("liste.txt", Lines(c.table));
    RunResult result = scratch.Run({"liste.txt"});
    ASSERT_EQ(result.status, 0) << Describe(scratch, result);
    std::string head =
        HeadUpToSettings("LISTE.TXT", c.delimiter, c.separator) + CountLine(c.columns);
    EXPECT_EQ(result.out.substr(0, head.size()), head) << Describe(scratch, result);
    std::string out = scratch.Read("spaltier.out");
    EXPECT_EQ(out.substr(0, out.find("\r\n")), c.header) << Describe(scratch, result);
  }
}

struct EndCase {
  const char* what;
  std::string table;
  bool headingShown = true;  // line 1 was read, so "Spalte Bezeichnung" came
};

// A read where no line is left (line 1, line 2, or the line after an
// override line) ends discovery with the report before the settings lines;
// nothing is written but spaltier.snd.
TEST(ColumnDiscovery, ReadPastTheEndEndsWithReport) {
  const EndCase cases[] = {
      {"one line", Lines({"***"})},
      {"one line without line end", "***"},
      {"one line and byte 26", Lines({"***"}) + "\x1a" + Lines({"Name: a"})},
      {"lines ended by LF alone are one line", "***\nName: a\nOrt: b\n"},
      {"ends right after the delimiter override", Lines({"###", "###=###"})},
      {"ends right after both overrides", Lines({"###", "###=###", "###,###"})},
      {"ends after both overrides without line end", Lines({"###", "###=###"}) + "###,###"},
      {"empty marker and two lines", Lines({"", "="})},
      {"a NUL alone is an empty line 1", std::string(1, '\0')},
      {"byte 26 first: not even line 1", Cat("\x1a", Lines({"***", "A: 1"})), false},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    WriteEarlierOutputs(scratch);
    scratch.Write("liste.txt", c.table);
    RunResult result = scratch.Run({"liste.txt"});
    std::string heading = c.headingShown ? Lines({"Spalte Bezeichnung"}) : "";
    ExpectReportAfter(scratch, result, Banner + NameLine("LISTE.TXT") + heading,
                      "Eingabe nach Dateiende");
    EXPECT_EQ(scratch.Read("spaltier.inp"), c.table);
    EXPECT_EQ(scratch.Read("spaltier.snd"), "");
    ExpectEarlierOutputsKept(scratch);
  }
}

TEST(ColumnDiscovery, TwoLinesAreEnough) {
  Scratch scratch;
  scratch.Write("liste.txt", "***\r\nName: a");
  RunResult result = scratch.Run({"liste.txt"});
  ASSERT_EQ(result.status, 0) << Describe(scratch, result);
  EXPECT_EQ(result.out,
            HeadUpToSettings("LISTE.TXT") + Lines({" 1 Spalten", ""}) + RowCountLine(1));
  EXPECT_EQ(scratch.Read("spaltier.out"), Lines({"\"Name\"", "\"a\""}));
}

std::string Label(int i) { return "Feld" + std::to_string(i); }

// 400 distinct labels spread over entries, each repeated label accepted.
std::vector<std::string> TableOfLabels(int count) {
  std::vector<std::string> lines{"***"};
  for (int i = 1; i <= count; ++i) {
    if (i % 50 == 0) lines.push_back("***");
    lines.push_back(Label(i) + ": " + std::to_string(i));
  }
  return lines;
}

// The passes take large tables in pieces on several threads; the test build
// does so on tables of any size ("" takes the lines one by one).
const char* const WaysToTakeLines[] = {"", "1", "40", "100000"};

TEST(ColumnDiscovery, FourHundredColumnsAreAccepted) {
  std::vector<std::string> lines = TableOfLabels(400);
  lines.push_back("***");
  lines.push_back(Label(1) + ": wieder");  // known labels pass at the limit
  lines.push_back(Label(400) + ": wieder");
  for (const char* pieces : WaysToTakeLines) {
    SCOPED_TRACE(std::string("pieces of ") + pieces);
    Scratch scratch;
    scratch.Write("liste.txt", Lines(lines));
    RunResult result = scratch.Run({"liste.txt"}, InPieces(pieces));
    ASSERT_EQ(result.status, 0) << Describe(scratch, result);
    std::string head = HeadUpToSettings("LISTE.TXT") + Lines({" 400 Spalten"});
    EXPECT_EQ(result.out.substr(0, head.size()), head) << Describe(scratch, result);
    std::string header;
    for (int i = 1; i <= 400; ++i) header += (i > 1 ? ";\"" : "\"") + Label(i) + "\"";
    std::string out = scratch.Read("spaltier.out");
    EXPECT_EQ(out.substr(0, out.find("\r\n")), header);
  }
}

TEST(ColumnDiscovery, FourHundredFirstColumnStops) {
  struct LimitCase {
    const char* what;
    bool sndPresent;
    bool sorted;
    bool labelBehind;
  };
  // The 401st label is the table's last line: a limit that acted one label
  // late would never stop.
  const LimitCase cases[] = {{"spaltier.snd absent", false, false, false},
                             {"spaltier.snd present", true, false, false},
                             {"with the sort option", false, true, false},
                             {"a label behind the 401st", false, false, true}};
  for (const LimitCase& c : cases) {
    for (const char* pieces : WaysToTakeLines) {
      SCOPED_TRACE(Cat(c.what, ", pieces of ", pieces));
      std::vector<std::string> lines = TableOfLabels(401);
      if (c.labelBehind) lines.push_back(Label(402) + ": nie");
      Scratch scratch;
      WriteEarlierOutputs(scratch);
      if (c.sndPresent) scratch.Write("spaltier.snd", Lines({"a b"}));
      scratch.Write("liste.txt", Lines(lines));
      std::vector<std::string> arguments{"liste.txt"};
      if (c.sorted) arguments.push_back("/sort");
      RunResult result = scratch.Run(arguments, InPieces(pieces));
      EXPECT_EQ(result.status, 1) << Describe(scratch, result);
      EXPECT_TRUE(
          Matches(result.out, Literal(HeadUpToSettings("LISTE.TXT") +
                                      Lines({"Die max. Anzahl von 400 Spalten ist erreicht.",
                                             "Kontaktieren Sie den Programmierer"})) +
                                  StopTailPattern()))
          << Describe(scratch, result);
      ExpectEarlierOutputsKept(scratch);
      ASSERT_TRUE(scratch.Exists("spaltier.snd"));
      EXPECT_EQ(scratch.Read("spaltier.snd"), c.sndPresent ? Lines({"a b"}) : "");
      EXPECT_EQ(scratch.Read("spaltier.inp"), Lines(lines));
    }
  }
}

// The program itself takes a table of 4 MB and more in pieces on several
// threads when the machine has more than one core it may use. Late in this
// one (6.8 MB) a run of empty lines is longer than two of the longest lines,
// so that the pieces that start deep inside it cannot tell where their first
// line starts and give their lines back to the reader, which must find the
// same lines as when it reads them one by one: two columns, no line too
// long, and the last entry's row with the value behind the run. On a
// machine of one core the program takes the lines one by one; the test
// passes there too, but checks only that way.
TEST(ColumnDiscovery, ALongRunOfEmptyLinesInALargeTable) {
  std::string table;
  std::string csv = Lines({"\"Name\";\"Ort\""});
  constexpr int Entries = 300000;
  for (int i = 0; i < Entries; ++i) {
    std::string name = Cat("n", std::to_string(1000000 + i));
    table += Lines({"****", Cat("Name: ", name)});
    csv += Lines({Cat("\"", name, "\";\"", i + 1 < Entries ? "" : "b", "\"")});
  }
  table += Lines({"x"});
  for (int i = 0; i < 100000; ++i) table += "\r\n";
  table += Lines({"Ort: b"});
  Scratch scratch;
  scratch.Write("t.txt", table);
  RunResult result = scratch.Run({"t.txt"});
  ASSERT_EQ(result.status, 0) << result.out.substr(0, 2000);
  EXPECT_EQ(result.out,
            HeadUpToSettings("T.TXT") + CountLine(2) + Lines({""}) + RowCountLine(Entries));
  EXPECT_TRUE(scratch.Read("spaltier.out") == csv);
}

}  // namespace
}  // namespace e2e

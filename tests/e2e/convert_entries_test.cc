// Entries of a text table end to end: how lines split into entries and
// field lines, which rows spaltier.out gets, and which labels repeat.
#include <gtest/gtest.h>

#include <algorithm>

#include "expect.h"
#include "harness.h"

namespace e2e {
namespace {

// Typical runs: a repeat on the console and in the log, rows with empty
// cells where an entry lacks a column.
TEST(ConvertEntries, TypicalRuns) {
  struct Case {
    const char* what;
    std::string name;       // as given on the command line
    std::string shownName;  // as the console and the log show it
    std::vector<std::string> table;
    std::string repeat;  // the duplicate report
    std::vector<std::string> csv;
  };
  const Case cases[] = {
      {"the same value twice in the first entry",
       "liste.txt",
       "LISTE.TXT",
       {"****", "Name: Meier", "Ort: Bonn", "Ort: Bonn", "****", "Name: Schulz"},
       "\"Ort\" zum 2 Mal beim Eintrag 1 (Bonn).",
       {"\"Name\";\"Ort\"", "\"Meier\";\"Bonn\"", "\"Schulz\";\"\""}},
      {"an address list with a later value that wins",
       "adressen.txt",
       "ADRESSEN.TXT",
       {"**********", "Name: Meier", "Ort: Bonn", "**********", "Name: Schulz", "Ort: K\x94ln",
        "Ort: Bonn", "**********", "Name: Wagner"},
       "\"Ort\" zum 2 Mal beim Eintrag 2 (Bonn).",
       {"\"Name\";\"Ort\"", "\"Meier\";\"Bonn\"", "\"Schulz\";\"Bonn\"", "\"Wagner\";\"\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    scratch.Write(c.name, Lines(c.table));
    RunResult result = scratch.Run({c.name});
    ASSERT_EQ(result.status, 0) << Describe(scratch, result);
    EXPECT_EQ(result.out, HeadUpToSettings(c.shownName) + CountLine(2) + Lines({c.repeat, ""}) +
                              RowCountLine(static_cast<long>(c.csv.size()) - 1));
    EXPECT_EQ(scratch.Read("spaltier.out"), Lines(c.csv));
    EXPECT_TRUE(Matches(scratch.Read("spaltier.log"), LogPattern(c.shownName, {c.repeat})))
        << scratch.Read("spaltier.log");
  }
}

// Runs without repeated labels: only the rows and the two counts differ.
struct RowsCase {
  const char* name;
  std::vector<std::string> input;
  const char* countLine;
  std::vector<std::string> rows;  // spaltier.out
  long entries;
};

TEST(ConvertEntries, LinesSplitIntoEntriesAndFields) {
  const RowsCase cases[] = {
      {"field lines only after the marker",
       {"#", "A: 1", "B: 2"},
       " 2 Spalten",
       {"\"A\";\"B\"", "\"1\";\"2\""},
       1},
      {"second entry without B",
       {"#", "A: 1", "B: 2", "#", "A: 3"},
       " 2 Spalten",
       {"\"A\";\"B\"", "\"1\";\"2\"", "\"3\";\"\""},
       2},
      {"entries without field lines",
       {"#", "#", "A: 1", "#", "#"},
       " 1 Spalten",
       {"\"A\"", "\"\"", "\"1\"", "\"\"", "\"\""},
       4},
      {"last line a marker",
       {"#", "A: 1", "B: 2", "#", "A: 3", "#"},
       " 2 Spalten",
       {"\"A\";\"B\"", "\"1\";\"2\"", "\"3\";\"\"", "\"\";\"\""},
       3},
      {"lines without the delimiter",
       {"#", "A:1", "A:", "frei", "", " : ", "A: 2", "A :x"},
       " 2 Spalten",
       {"\" \";\"A\"", "\"\";\"2\""},
       1},
      {"a line that begins with the delimiter has the empty label",
       {"*", ": x", "A: y"},
       " 2 Spalten",
       {"\"\";\"A\"", "\"x\";\"y\""},
       1},
      {"case and trailing blank make other labels",
       {"#", "Name: a", "name: b", "Name : c"},
       " 3 Spalten",
       {"\"Name\";\"name\";\"Name \"", "\"a\";\"b\";\"c\""},
       1},
      {"delimiter twice keeps the rest",
       {"#", "A: x: y", "B: : "},
       " 2 Spalten",
       {"\"A\";\"B\"", "\"x: y\";\":\""},
       1},
      {"marker line holding the delimiter",
       {"Satz: neu", "Name: a", "Satz: neu", "Name: b", "Satz: neu"},
       " 2 Spalten",
       {"\"Name\";\"Satz\"", "\"a\";\"\"", "\"b\";\"\"", "\"\";\"\""},
       3},
      {"line 2 starting with the marker is read uncut",
       {"#", "#Name: x", "Name: y"},
       " 1 Spalten",
       {"\"Name\"", "\"y\""},
       1},
  };
  for (const RowsCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    scratch.Write("t.txt", Lines(c.input));
    RunResult result = scratch.Run({"t.txt"});
    ASSERT_EQ(result.status, 0) << Describe(scratch, result);
    EXPECT_EQ(result.out,
              HeadUpToSettings("T.TXT") + Lines({c.countLine}) + "\r\n" + RowCountLine(c.entries));
    EXPECT_EQ(scratch.Read("spaltier.out"), Lines(c.rows));
    EXPECT_TRUE(Matches(scratch.Read("spaltier.log"), LogPattern("T.TXT", {})))
        << scratch.Read("spaltier.log");
  }
}

TEST(ConvertEntries, RepeatsInEntryFourAreReportedAndTraced) {
  Scratch scratch;
  scratch.Write("t.txt", Lines({"#", "A: a1", "#", "#", "#",  // entries 1 to 4
                                "A: x", "B: b1", "A: y", "C: c1", "kein Feld", "B: b2",
                                "A: z",                             // A three times, B twice
                                "#", "A: e5", "B: f5", "C: g5"}));  // entry 5
  RunResult result = scratch.Run({"t.txt"});
  ASSERT_EQ(result.status, 0) << Describe(scratch, result);
  EXPECT_EQ(result.out, HeadUpToSettings("T.TXT") + CountLine(3) +
                            Lines({"\"A\" zum 2 Mal beim Eintrag 4 (y).",
                                   "\"B\" zum 2 Mal beim Eintrag 4 (b2).",
                                   "\"A\" zum 3 Mal beim Eintrag 4 (z).", ""}) +
                            RowCountLine(5));
  EXPECT_EQ(scratch.Read("spaltier.out"),
            Lines({"\"A\";\"B\";\"C\"", "\"a1\";\"\";\"\"", "\"\";\"\";\"\"", "\"\";\"\";\"\"",
                   "\"z\";\"b2\";\"c1\"", "\"e5\";\"f5\";\"g5\""}));
  EXPECT_TRUE(Matches(scratch.Read("spaltier.log"),
                      LogPattern("T.TXT", {"\"A\" zum 2 Mal beim Eintrag 4 (y).", "- \"C\": c1",
                                           "- \"B\": b2", "\"B\" zum 2 Mal beim Eintrag 4 (b2).",
                                           "- \"A\": z", "\"A\" zum 3 Mal beim Eintrag 4 (z)."})))
      << scratch.Read("spaltier.log");
}

// A label's count in one entry is a 16-bit number: its 32768th field line
// ends the run with "Überlauf", right behind the report of the 32767th, also
// when the lines are taken in pieces.
TEST(ConvertEntries, TheRepeatPast32767Overflows) {
  std::vector<std::string> table = {"#"};
  table.insert(table.end(), 32768, "A: 1");
  std::string reports;
  std::vector<std::string> log;
  for (int k = 2; k <= 32767; ++k) {
    std::string report = Cat("\"A\" zum ", std::to_string(k), " Mal beim Eintrag 1 (1).");
    reports += Lines({report});
    if (k > 2) log.push_back("- \"A\": 1");
    log.push_back(report);
  }
  for (const char* pieces : {"", "1", "100000"}) {
    SCOPED_TRACE(std::string("pieces of ") + pieces);
    Scratch scratch;
    scratch.Write("t.txt", Lines(table));
    RunResult result = scratch.Run({"t.txt"}, InPieces(pieces));
    EXPECT_EQ(result.status, 1) << result.err;
    // Too long for a pattern as a whole: the reports, then the report's tail.
    std::string before = HeadUpToSettings("T.TXT") + CountLine(1) + reports;
    auto differs =
        std::mismatch(before.begin(), before.end(), result.out.begin(), result.out.end());
    ASSERT_TRUE(differs.first == before.end())
        << "the console differs from byte " << differs.first - before.begin() << ": "
        << result.out.substr(static_cast<std::size_t>(differs.second - result.out.begin()), 200);
    EXPECT_TRUE(Matches(result.out.substr(before.size()), ReportPattern("\x9a"
                                                                        "berlauf")))
        << result.out.substr(before.size());
    EXPECT_TRUE(scratch.Read("spaltier.log") == CutLog("T.TXT", log));
  }
}

TEST(ConvertEntries, OverrideLinesHoldingTheDelimiterFillTheSpareSlot) {
  // Both override lines hold ": ", so both are field lines of entry 1 with
  // the label "###", which is no column.
  Scratch scratch;
  scratch.Write("t.txt", Lines({"###", "###: ###", "###: | ###", "Name: Meier", "Ort: Bonn", "###",
                                "Name: Schulz", "Ort: K\x94ln"}));
  RunResult result = scratch.Run({"t.txt"});
  ASSERT_EQ(result.status, 0) << Describe(scratch, result);
  EXPECT_EQ(result.out, HeadUpToSettings("T.TXT", ": ", ": | ") + CountLine(2) +
                            Lines({"\"\" zum 2 Mal beim Eintrag 1 (| ###).", ""}) +
                            RowCountLine(2));
  EXPECT_EQ(scratch.Read("spaltier.out"),
            Lines({"\"Name\": | \"Ort\"", "\"Meier\": | \"Bonn\"", "\"Schulz\": | \"K\x94ln\""}));
  EXPECT_TRUE(Matches(scratch.Read("spaltier.log"),
                      LogPattern("T.TXT", {"\"\" zum 2 Mal beim Eintrag 1 (| ###).",
                                           "- \"Name\": Meier", "- \"Ort\": Bonn"})))
      << scratch.Read("spaltier.log");
}

TEST(ConvertEntries, FourHundredColumnsStillHaveTheSpareSlot) {
  // Line 2 is an override line holding the delimiter; line 3 begins with the
  // marker, so discovery takes the column Z from it while the conversion
  // reads the label "#Z". Both go to the spare slot.
  std::vector<std::string> input = {"#", "#: #", "#Z: q", "#"};
  std::string header = "\"Z\"";
  std::string row = "\"\"";
  for (int i = 1; i <= 399; ++i) {
    const std::string n = std::to_string(i);
    input.push_back("C" + n + ": v" + n);
    header += ";\"C" + n + "\"";
    row += ";\"v" + n + "\"";
  }
  std::string emptyRow = "\"\"";
  for (int i = 1; i <= 399; ++i) emptyRow += ";\"\"";
  Scratch scratch;
  scratch.Write("t.txt", Lines(input));
  RunResult result = scratch.Run({"t.txt"});
  ASSERT_EQ(result.status, 0) << Describe(scratch, result);
  EXPECT_EQ(result.out, HeadUpToSettings("T.TXT") + CountLine(400) +
                            Lines({"\"\" zum 2 Mal beim Eintrag 1 (q).", ""}) + RowCountLine(2));
  EXPECT_EQ(scratch.Read("spaltier.out"), Lines({header, emptyRow, row}));
  EXPECT_TRUE(Matches(scratch.Read("spaltier.log"),
                      LogPattern("T.TXT", {"\"\" zum 2 Mal beim Eintrag 1 (q)."})))
      << scratch.Read("spaltier.log");
}

// The values of an entry are taken from its lines as they stand in the line
// reader's buffer, which the reader keeps while it reads its next block (of
// 1 MB): an entry at every place across the end of the first block, values
// that a pair rewrites, and entries too long to keep (stretches of lines
// without the delimiter between their field lines, the longest over two
// MB) must all give the rows a model gives.
TEST(ConvertEntries, ValuesKeptWhileTheReaderReadsOn) {
  constexpr std::size_t Block = 1024 * 1024;
  // Lines without the delimiter, exactly bytes long (at least 2).
  auto stretch = [](std::size_t bytes) {
    std::string lines;
    for (int j = 0; bytes - lines.size() > 40; ++j) {
      lines += "frei " + std::to_string(j) + " ohne\r\n";
    }
    return lines + std::string(bytes - lines.size() - 2, 'x') + "\r\n";
  };
  struct Case {
    const char* what;
    std::size_t before;   // bytes of lines without the delimiter before the entry
    std::string between;  // lines between its field lines B and C
  };
  std::vector<Case> cases;
  for (std::size_t before = Block - 40; before < Block + 8; before += 3) {
    cases.push_back({"an entry across the end of the block", before, ""});
  }
  cases.push_back({"an entry longer than two blocks", 100, stretch(2 * Block + 5000)});
  cases.push_back({"a long entry over the end of the block", Block - 200000, stretch(500000)});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", from byte " + std::to_string(c.before));
    std::string input = "*****\r\n" + stretch(c.before - 7);
    input += "*****\r\nA: a1\r\nB:  b2 \r\n" + c.between + "C: c; 3\r\nA: a4\r\n*****\r\nB: b5\r\n";
    input += stretch(Block + 1000);  // so that the next block fills the buffer
    Scratch scratch;
    scratch.Write("t.txt", input);
    RunResult result = scratch.Run({"t.txt"});
    ASSERT_EQ(result.status, 0) << result.out.substr(0, 2000);
    EXPECT_EQ(result.out, HeadUpToSettings("T.TXT") + CountLine(3) +
                              Lines({", \"A\" zum 2 Mal beim Eintrag 2 (a4).", ""}) +
                              RowCountLine(3));
    EXPECT_EQ(scratch.Read("spaltier.out"), Lines({"\"A\";\"B\";\"C\"", "\"\";\"\";\"\"",
                                                   "\"a4\";\"b2\";\"c, 3\"", "\"\";\"b5\";\"\""}));
  }
}

// 17,000,000 entries: a counter held in single precision would stick at
// 16,777,216 and show 1.677722E+07; the count is exact and shown in the
// single-precision form.
TEST(ConvertEntries, EntriesCountedExactlyPastTwoToThe24th) {
  std::string input;
  input.reserve(51000000 + 16);
  for (int i = 0; i < 17000000; ++i) input += "#\r\n";
  input += "A: 1\r\nA: 2\r\n";
  Scratch scratch;
  scratch.Write("t.txt", input);
  input.clear();
  input.shrink_to_fit();
  RunResult result = scratch.Run({"t.txt"});
  ASSERT_EQ(result.status, 0) << result.out.substr(0, 2000);
  EXPECT_EQ(result.out, HeadUpToSettings("T.TXT") + CountLine(1) +
                            Lines({"\"A\" zum 2 Mal beim Eintrag 1.7E+07 (2).", ""}) +
                            "Ausgegebene Zeilen: 1.7E+07 \r\n");
  std::string out = scratch.Read("spaltier.out");
  EXPECT_EQ(out.size(), 5u + 16999999u * 4u + 5u);
  EXPECT_EQ(out.substr(out.size() - 9), Lines({"\"\"", "\"2\""}));
}

}  // namespace
}  // namespace e2e

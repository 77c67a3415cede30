// spaltier.out end to end: field separators, quotes inside fields, a table
// without columns, sorted columns, and a read-back with a real CSV reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "expect.h"
#include "harness.h"

namespace e2e {
namespace {

TEST(ConvertCsv, SeparatorFromLineThree) {
  struct Case {
    const char* line3;
    const char* separator;
  };
  // In the first case the two markers touch, which gives an empty separator: the header becomes
  // "A""B" with nothing between the cells.
  const Case cases[] = {{"######", ""},
                        {"### ###", " "},
                        {"###<->###", "<->"},
                        {"###\t###", "\t"},
                        {"###;;###", ";;"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line3);
    std::string s = c.separator;
    Scratch scratch;
    scratch.Write("t.txt", Lines({"###", "###=###", c.line3, "A=1", "B=2", "###", "A=3"}));
    RunResult result = scratch.Run({"t.txt"});
    ASSERT_EQ(result.status, 0) << Describe(scratch, result);
    EXPECT_EQ(result.out,
              HeadUpToSettings("T.TXT", "=", s) + CountLine(2) + "\r\n" + RowCountLine(2));
    EXPECT_EQ(scratch.Read("spaltier.out"),
              Lines({"\"A\"" + s + "\"B\"", "\"1\"" + s + "\"2\"", "\"3\"" + s + "\"\""}));
  }
}

// Quotes are neither doubled nor removed; a cell is the raw text between two added quotes. The
// value "" thus comes out as four quotes and a single quote as three.
TEST(ConvertCsv, QuotesInsideNamesAndValuesStayAsTheyAre) {
  Scratch scratch;
  scratch.Write("t.txt", Lines({"#", "Bildschirm: 17\" Monitor", "Ma\"s: \"", "Bildschirm: \"\""}));
  RunResult result = scratch.Run({"t.txt"});
  ASSERT_EQ(result.status, 0) << Describe(scratch, result);
  EXPECT_EQ(scratch.Read("spaltier.out"), Lines({"\"Bildschirm\";\"Ma\"s\"", "\"\"\"\";\"\"\""}));
  EXPECT_TRUE(Matches(scratch.Read("spaltier.log"),
                      LogPattern("T.TXT", {"\"Bildschirm\" zum 2 Mal beim Eintrag 1 (\"\")."})));

  // In the first run the later Bildschirm value replaces 17" Monitor, so a run of its own is
  // needed to see that value in a row.
  Scratch single;
  single.Write("t.txt", Lines({"#", "Bildschirm: 17\" Monitor"}));
  ASSERT_EQ(single.Run({"t.txt"}).status, 0);
  EXPECT_EQ(single.Read("spaltier.out"), Lines({"\"Bildschirm\"", "\"17\" Monitor\""}));
}

TEST(ConvertCsv, NoColumnsLeaveAnEmptyFileWhileEntriesAreCounted) {
  Scratch scratch;
  // Old content is put there first, so the empty result below shows that the run clears the file
  // even when it has no row to write.
  scratch.Write("spaltier.out", "alter Inhalt\r\n");
  // Neither "kein Feld" nor "A:1" holds the delimiter, a colon and a blank, so there is no column.
  // The three markers still count as three entries.
  scratch.Write("t.txt", Lines({"#", "kein Feld", "#", "A:1", "#"}));
  RunResult result = scratch.Run({"t.txt"});
  ASSERT_EQ(result.status, 0) << Describe(scratch, result);
  EXPECT_EQ(result.out, HeadUpToSettings("T.TXT") + CountLine(0) + "\r\n" + RowCountLine(3));
  // A run that removed the old file instead of emptying it would fail here.
  EXPECT_TRUE(scratch.Exists("spaltier.out"));
  EXPECT_EQ(scratch.Read("spaltier.out"), "");
  EXPECT_TRUE(Matches(scratch.Read("spaltier.log"), LogPattern("T.TXT", {})));
}

// Columns sort by byte value: capitals, then small letters, then bytes above 127, so \x8Erger
// comes last and the listing, which omits the last column, does not name it. Cells missing from an
// entry stay as empty quotes in their sorted place.
TEST(ConvertCsv, SortedColumnsOrderEveryRow) {
  Scratch scratch;
  scratch.Write("t.txt", Lines({"#", "Ort: Bonn", "Name: Meier", "PLZ: 53111", "#", "alter: 40",
                                "\x8Erger: keiner", "Name: Schulz", "#", "Ort: K\x94ln"}));
  RunResult result = scratch.Run({"t.txt", "/sort"});
  ASSERT_EQ(result.status, 0) << Describe(scratch, result);
  EXPECT_EQ(result.out, HeadUpToSettings("T.TXT") + Lines({"Name Ort PLZ alter  5 Spalten", ""}) +
                            RowCountLine(3));
  EXPECT_EQ(scratch.Read("spaltier.out"),
            Lines({"\"Name\";\"Ort\";\"PLZ\";\"alter\";\"\x8Erger\"",
                   "\"Meier\";\"Bonn\";\"53111\";\"\";\"\"",
                   "\"Schulz\";\"\";\"\";\"40\";\"keiner\"", "\"\";\"K\x94ln\";\"\";\"\";\"\""}));
}

// The cells of a CSV file as Python's csv module reads them (delimiter ";",
// bytes taken as latin-1 so every byte comes back unchanged).
std::vector<std::vector<std::string>> ReadWithPython(const Scratch& scratch,
                                                     const std::string& file) {
  // The script ends each cell but the last with byte 1E and each row with byte 1D, so cells may
  // hold semicolons or line ends without confusing the loops below. The empty newline argument
  // leaves line ends to the csv module.
  scratch.Write("read.py",
                "import csv, sys\n"
                "with open(sys.argv[1], newline='', encoding='latin-1') as f, "
                "open(sys.argv[2], 'wb') as out:\n"
                "    for row in csv.reader(f, delimiter=';'):\n"
                "        out.write(b'\\x1e'.join(c.encode('latin-1') for c in row) + b'\\x1d')\n");
  std::string command = "python3 '" + scratch.File("read.py") + "' '" + scratch.File(file) + "' '" +
                        scratch.File("cells.bin") + "'";
  // A failed script gives no rows, which cannot equal the expected table, so the test fails
  // instead of passing unread.
  if (std::system(command.c_str()) != 0) return {};
  std::vector<std::vector<std::string>> rows;
  std::string bytes = scratch.Read("cells.bin");
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find('\x1d', start)) != std::string::npos; start = end + 1) {
    std::vector<std::string> row;
    std::string line = bytes.substr(start, end - start);
    std::size_t from = 0;
    for (std::size_t at; (at = line.find('\x1e', from)) != std::string::npos; from = at + 1) {
      row.push_back(line.substr(from, at - from));
    }
    // The last cell has no 1E behind it and is added here. Three 1E bytes in a row therefore give
    // four empty cells.
    row.push_back(line.substr(from));
    rows.push_back(row);
  }
  return rows;
}

TEST(ConvertCsv, ACsvReaderFindsTheCells) {
  if (std::system("python3 -c 'import csv' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3 with its csv module is not available";
  }
  Scratch scratch;
  // Some literals are split because a hex escape takes in every hex digit that follows: the "e"
  // after \xe1 would become part of the number.
  scratch.Write("t.txt", Lines({"********", "Name: M\x81ller",
                                "Stra\xe1"
                                "e: Hauptstra\xe1"
                                "e 5",
                                "Ort: K\x94ln ; Innenstadt", "********",
                                "Name: \x8E"
                                "hrenberg",
                                "Bemerkung:   \tmit Tab", "********", "********", "Ort: Bonn"}));
  RunResult result = scratch.Run({"t.txt"});
  ASSERT_EQ(result.status, 0) << Describe(scratch, result);
  // One header and four entries. The blank, semicolon and blank in the Ort value turn into a comma
  // and a blank, so no cell holds the separator. Leading blanks of a value go but its tab stays,
  // and the two adjacent markers give the row of empty cells.
  std::vector<std::vector<std::string>> expected = {
      {"Name",
       "Stra\xe1"
       "e",
       "Ort", "Bemerkung"},
      {"M\x81ller",
       "Hauptstra\xe1"
       "e 5",
       "K\x94ln, Innenstadt", ""},
      {"\x8E"
       "hrenberg",
       "", "", "\tmit Tab"},
      {"", "", "", ""},
      {"", "", "Bonn", ""},
  };
  EXPECT_EQ(ReadWithPython(scratch, "spaltier.out"), expected);
}

}  // namespace
}  // namespace e2e

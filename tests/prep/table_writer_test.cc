// The lines of a text table made of the lines of an export, and the kind of
// an export, each against tables written out by hand.
#include "prep/table_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "prep/detect.h"
#include "prep/failure.h"

namespace spaltvor {
namespace {

// Feeds export lines to a TableWriter and compares the bytes of the table it writes, then tests
// how the kind of an export and a fitting marker are found. Written is the common path: it takes
// the lines in order, finishes the writer, flushes the output and reads the file back. Counts of
// records, of lines left out and of cut lines come back through the PrepReport. KindOf works on
// lines held in memory, LongestLeadingStars on a file.
std::string Written(const std::vector<std::string>& lines, PrepSettings settings,
                    PrepReport* report = nullptr) {
  std::FILE* file = std::tmpfile();
  PrepReport own;
  {
    Output out(file, "t");
    // Callers that do not look at the counts pass no report, and the local one takes them.
    TableWriter writer(out, settings, report ? *report : own);
    long number = 0;
    // Numbers start at 1, as the report and the failure messages give them.
    for (const std::string& line : lines) writer.Take(line, line.size(), ++number);
    // A field may go on in the next line, so the last field is known to be complete only here. The
    // flush has to follow, or its end could be missing from the bytes read back.
    writer.Finish();
    out.Flush();
  }
  std::string bytes;
  std::rewind(file);
  // An int holds the result, so that a byte 0xFF is not taken for the end of the file.
  for (int c; (c = std::fgetc(file)) != EOF;) bytes += static_cast<char>(c);
  std::fclose(file);
  return bytes;
}

// Settings not named here keep their defaults, under which the tests expect "****" as the marker
// line.
PrepSettings Of(Kind kind, bool join = false) {
  PrepSettings settings;
  settings.kind = kind;
  settings.joinLines = join;
  return settings;
}

TEST(TableWriter, FieldRecords) {
  // Empty lines at the start, in a row or at the end make no empty record, and a line of blanks
  // and tabs counts as empty. A continuation line loses one leading blank or tab and its trailing
  // blanks, and " ." stands for an empty line. Kept lines are parted by a bare LF, because CR LF
  // ends the field; joined ones are parted by one blank.
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    bool join;
    std::string table;
  } cases[] = {
      {"forms of a field",
       {"A: 1", "B:2", "C:", "D \t: 4 ", "E:\t5"},
       false,
       "****\r\nA: 1\r\nB: 2\r\nC: \r\nD: 4\r\nE: 5\r\n"},
      {"records between empty lines",
       {"", "A: 1", "", " \t", "", "A: 2", ""},
       false,
       "****\r\nA: 1\r\n****\r\nA: 2\r\n"},
      {"continuation kept",
       {"D: one", " two: x", " .", "\t  three  ", "E: 5"},
       false,
       "****\r\nD: one\ntwo: x\n\n  three\r\nE: 5\r\n"},
      {"continuation joined",
       {"D: one", " two: x", " .", "\t  three  ", "E: 5"},
       true,
       "****\r\nD: one two: x three\r\nE: 5\r\n"},
      {"value only on continuation lines", {"F:", " a", " b"}, false, "****\r\nF: a\nb\r\n"},
      {"colon in the value", {"U: http://x:80/"}, false, "****\r\nU: http://x:80/\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Written(c.lines, Of(Kind::Fields, c.join)), c.table);
  }
}

TEST(TableWriter, LinesWithoutLabelAreLeftOutAndCounted) {
  PrepReport report;
  EXPECT_EQ(Written({" lost", "A: 1", "no colon", ": no label", "B: 2"}, Of(Kind::Fields), &report),
            "****\r\nA: 1\r\nB: 2\r\n");
  EXPECT_EQ(report.unlabelled, 3);
  EXPECT_EQ(report.firstUnlabelled, (std::vector<long>{1, 3, 4}));
  EXPECT_EQ(report.records, 1);
}

TEST(TableWriter, KeyValues) {
  // The comment and the line without "=" vanish, and the empty line starts a second record. Single
  // quotes keep the double quotes inside them. Within double quotes a backslash gives way to the
  // quote, backslash or dollar sign behind it.
  EXPECT_EQ(
      Written({"# note", "NAME=\"Debian GNU/Linux\"", " ID = debian ", "", "Q='a \"b\"'",
               "E=\"x\\\"y\\\\z\\$\"", "bare line"},
              Of(Kind::KeyValue)),
      "****\r\nNAME: Debian GNU/Linux\r\nID: debian\r\n****\r\nQ: a \"b\"\r\nE: x\"y\\z$\r\n");
}

// A line longer than the line source keeps, of blanks only: an empty line
// in every kind.
TEST(TableWriter, BlankLinesBeyondTheCap) {
  for (Kind kind : {Kind::Fields, Kind::KeyValue}) {
    std::FILE* file = std::tmpfile();
    PrepReport report;
    PrepSettings settings = Of(kind);
    {
      Output out(file, "t");
      TableWriter writer(out, settings, report);
      writer.Take(kind == Kind::Fields ? "A: 1" : "A=1", 4, 1);
      // Text and length differ on purpose, as for a line of 50000 bytes of which only the start
      // was kept. Two records show that it still parted them.
      writer.Take(std::string(100, ' '), 50000, 2);
      writer.Take(kind == Kind::Fields ? "A: 2" : "A=2", 4, 3);
      writer.Finish();
      out.Flush();
    }
    std::fclose(file);
    EXPECT_EQ(report.records, 2);
  }
}

TEST(TableWriter, TextTableAsItStands) {
  // The table brings its own marker, so no "****" is added. Its empty line stays, and each line
  // only gets CR LF.
  EXPECT_EQ(Written({"##", "##=##", "A=1", "", "##"}, Of(Kind::Table)),
            "##\r\n##=##\r\nA=1\r\n\r\n##\r\n");
}

TEST(TableWriter, TheLineLimit) {
  std::string value(MaxLine - 3, 'v');
  // "A: " and the value make exactly MaxLine bytes: kept whole.
  EXPECT_EQ(Written({"A: " + value}, Of(Kind::Fields)), "****\r\nA: " + value + "\r\n");
  // One byte more, on a continuation line: the run ends, naming the record.
  try {
    Written({"X: 1", "", "Y: 2", "A: " + value.substr(1), " a"}, Of(Kind::Fields));
    // Without this line a writer that accepts the long field would pass unnoticed.
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message,
              "das Feld \"A\" des Eintrags ab Zeile 3 (Zeile 4) ergibt eine Zeile von 32767 "
              "Bytes, h\x94"
              "chstens 32766 gehen (--kuerzen k\x81rzt sie)");
  }
  PrepSettings cut = Of(Kind::Fields);
  cut.cutLongLines = true;
  PrepReport report;
  // The three letters beyond the limit are dropped and the next field follows as usual. The report
  // gives the length before the cut.
  EXPECT_EQ(Written({"A: " + value + "xyz", "B: 1"}, cut, &report),
            "****\r\nA: " + value + "\r\nB: 1\r\n");
  EXPECT_EQ(report.cut, 1);
  ASSERT_EQ(report.firstCut.size(), 1u);
  EXPECT_EQ(report.firstCut[0].length, MaxLine + 3);
}

TEST(KindOf, FromTheFirstLines) {
  auto held = [](std::vector<std::string> lines) {
    std::vector<HeldLine> window;
    long n = 0;
    for (std::string& line : lines) window.push_back({line, line.size(), ++n});
    return window;
  };
  // A rule as the first line does not decide the kind. "#####" above key values stays KeyValue,
  // but with "#####=#####" below it the text is a table. "-----" above fields parted by empty
  // lines stays Fields.
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    Kind kind;
  } cases[] = {
      {"package list", {"Package: a", "Version: 1", "", "Package: b"}, Kind::Fields},
      {"cpuinfo", {"processor\t: 0", "flags\t\t: fpu"}, Kind::Fields},
      {"os-release",
       {"PRETTY_NAME=\"D\"", "NAME=\"D\"", "HOME_URL=\"https://x/\""},
       Kind::KeyValue},
      {"key values behind a comment rule", {"#####", "A=1", "B=2", "#####"}, Kind::KeyValue},
      {"text table", {"****", "Name: a", "****", "Name: b"}, Kind::Table},
      {"text table of one entry", {"****", "Name: a", "Ort: b"}, Kind::Table},
      {"override lines", {"#####", "#####=#####", "Aktenzeichen=1"}, Kind::Table},
      {"a rule above records", {"-----", "Name: a", "", "Name: b"}, Kind::Fields},
      {"empty lines first", {"", "", "A: 1"}, Kind::Fields},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(KindOf(held(c.lines)), c.kind);
  }
}

TEST(LongestLeadingStars, RunsAtTheStartOfLinesOnly) {
  // Blanks and tabs before the stars are skipped, while stars behind other text do not count. In
  // the second case the ten stars follow "a", so the six of the next line win over the four behind
  // the lone CR.
  struct Case {
    std::string bytes;
    Encoding encoding;
    std::size_t stars;
  } cases[] = {
      {"a\n***\n", Encoding::Utf8, 3},
      {"a **********\r\n \t******x\r****", Encoding::Utf8, 6},
      {"**\n* *****", Encoding::Latin1, 2},
      {std::string("*\0*\0\n\0 \0*\0*\0*\0", 14), Encoding::Utf16Le, 3},
      {std::string("\0*\0*\0\r\0*", 8), Encoding::Utf16Be, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::FILE* file = std::tmpfile();
    std::fwrite(c.bytes.data(), 1, c.bytes.size(), file);
    std::rewind(file);
    EXPECT_EQ(LongestLeadingStars(file, c.encoding), c.stars);
    std::fclose(file);
  }
  // The marker is one star longer than the longest run, but has at least four, so no line of stars
  // in the text can equal it.
  EXPECT_EQ(MarkerBeyond(0), "****");
  EXPECT_EQ(MarkerBeyond(4), "*****");
}

}  // namespace
}  // namespace spaltvor

namespace spaltvor {
namespace {

// Runs of stars cut by the end of the 1 MB block of the search.
TEST(LongestLeadingStars, AcrossTheBlocksOfTheSearch) {
  const std::size_t block = 1 << 20;
  // The literals are split where the block ends: block - 3 letters, the LF and two stars fill it,
  // and three more stars follow, which makes 5. In the fourth case the stars go on behind letters
  // of the same line, so they count as 0 even at the start of a block.
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t stars;
  } cases[] = {
      {"a run cut by the block's end", std::string(block - 3, 'x') + "\n**" + "***\nx", 5},
      {"a line end as the block's last byte", std::string(block - 1, 'x') + "\n" + "  ***", 3},
      {"blanks before the block's end", std::string(block - 4, 'x') + "\n \t " + "**", 2},
      {"no line end before the stars", std::string(block - 2, 'x') + "**" + "**\n", 0},
      {"a line of stars longer than a block", "a\n" + std::string(block + 5, '*') + "\n",
       block + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::FILE* file = std::tmpfile();
    std::fwrite(c.bytes.data(), 1, c.bytes.size(), file);
    std::rewind(file);
    EXPECT_EQ(LongestLeadingStars(file, Encoding::Utf8), c.stars);
    std::fclose(file);
  }
}

}  // namespace
}  // namespace spaltvor

// Awkward bytes in the table and in spaltier.snd: NUL, byte 26, bytes above
// 127, lone line ends and over-long lines each give their fixed result, and
// arbitrary bytes never crash a run.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "expect.h"
#include "harness.h"

namespace e2e {
namespace {

// One table and what a run must make of it: columns is the number in the count line, and out is
// compared byte for byte, header row first.
struct BytesCase {
  const char* what;
  std::string table;
  int columns;
  std::string out;  // spaltier.out
};

TEST(InputBytes, TableBytesGiveTheirResult) {
  using namespace std::string_literals;
  // The s suffix keeps the full length of a literal; without it the string would end at its NUL
  // and the bytes behind would never reach the table. Lines puts CR LF behind each element, so the
  // cases about other line ends spell out their bytes.
  const BytesCase cases[] = {
      {"NUL in a label is dropped", Lines({"***", "Na\0me: x"s, "Name: y"}), 1,
       Lines({"\"Name\"", "\"y\""})},
      {"NUL in the marker is dropped", Lines({"**\0*"s, "A: 1", "***", "A: 2"}), 1,
       Lines({"\"A\"", "\"1\"", "\"2\""})},
      {"NUL in a value is dropped", Lines({"***", "A: a\0b"s}), 1, Lines({"\"A\"", "\"ab\""})},
      {"byte 26 ends the table", Lines({"***", "A: 1", "B\x1a: 2", "C: 3"}), 1,
       Lines({"\"A\"", "\"1\""})},
      {"byte 26 at the start of a line", Lines({"***", "A: 1"}) + "\x1a" + Lines({"B: 2"}), 1,
       Lines({"\"A\"", "\"1\""})},
      {"bytes above 127 in labels and values", Lines({"***", "\x84rger: \x94l", "\xff: \xe1"}), 2,
       Lines({"\"\x84rger\";\"\xff\"", "\"\x94l\";\"\xe1\""})},
      {"byte 255 is no blank",
       Lines({"***",
              "A\xff: \xff"
              "x\xff"}),
       1, Lines({"\"A\xff\"", "\"\xffx\xff\""})},
      {"a tab in a label", Lines({"***", "\tA: 1", "A: 2"}), 2,
       Lines({"\"\tA\";\"A\"", "\"1\";\"2\""})},
      {"lines ended by CR alone", "***\rA: 1\rB: 2\r", 2, Lines({"\"A\";\"B\"", "\"1\";\"2\""})},
      {"an LF inside a line stays in it", "***\r\nA: 1\nB: 2\r\n", 1,
       Lines({"\"A\"", "\"1\nB: 2\""})},
      {"CR CR gives an empty line", "***\r\rA: 1\r\n", 1, Lines({"\"A\"", "\"1\""})},
      {"control bytes in a label", Lines({"***", "\x07\x08\x1b: x"}), 1,
       Lines({"\"\x07\x08\x1b\"", "\"x\""})},
      // The LF run of the line ends at the NUL, the last byte of the reader's
      // first block of 1 MB, so the CR first in the next block ends the line.
      {"LF NUL at the end of the reader's block, CR first in the next",
       [] {
         std::string table = "****\r\n";
         while (table.size() < 1024 * 1024 - 6) table += "\r\n";  // empty lines
         return table + "P: v\n\0"s + "\r\nQ: w\r\n";
       }(),
       2, Lines({"\"P\";\"Q\"", "\"v\n\";\"w\""})},
  };
  for (const BytesCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh directory for each case, so that no output of the case before can pass for this
    // one's.
    Scratch scratch;
    scratch.Write("liste.txt", c.table);
    RunResult result = scratch.Run({"liste.txt"});
    ASSERT_EQ(result.status, 0) << Describe(scratch, result);
    std::string head = HeadUpToSettings("LISTE.TXT") + CountLine(c.columns);
    // Only the start is compared, because the run prints more behind the count line.
    EXPECT_EQ(result.out.substr(0, head.size()), head) << Describe(scratch, result);
    EXPECT_EQ(scratch.Read("spaltier.out"), c.out);
    // The copy keeps the raw bytes, even the NULs that the values lose and the text behind byte
    // 26.
    EXPECT_EQ(scratch.Read("spaltier.inp"), c.table);
  }
}

TEST(InputBytes, LongestLineIsTaken) {
  // 32766 bytes is the longest line there can be.
  std::string value(32766 - 3, 'x');
  Scratch scratch;
  // "A: " and 32763 times x make 32766 bytes; the CR LF that Lines adds does not count towards the
  // limit.
  scratch.Write("liste.txt", Lines({"***", "A: " + value}));
  RunResult result = scratch.Run({"liste.txt"});
  ASSERT_EQ(result.status, 0) << Describe(scratch, result);
  EXPECT_EQ(scratch.Read("spaltier.out"), Lines({"\"A\"", "\"" + value + "\""}));
}

TEST(InputBytes, OverlongLineEndsWithAReport) {
  struct LongCase {
    const char* what;
    std::vector<std::string> table;
    std::string before;  // the console before the report
  };
  const std::string named = Banner + NameLine("LISTE.TXT");
  // 3 + 32764 = 32767 bytes, one more than the longest line.
  const std::string tooLong = Cat("A: ", std::string(32767 - 3, 'x'));
  // The later the long line comes, the more the console shows before the report: the name line,
  // then the column heading, then both settings lines.
  const LongCase cases[] = {
      {"as the marker", {std::string(40000, '*'), "B: 1"}, named},
      {"as line 2", {"***", tooLong}, named + Lines({"Spalte Bezeichnung"})},
      {"as a later line", {"***", "B: 1", tooLong}, HeadUpToSettings("LISTE.TXT")},
  };
  for (const LongCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    // Written before the run, so that the check at the end shows that a failing run neither
    // empties nor replaces them.
    WriteEarlierOutputs(scratch);
    scratch.Write("liste.txt", Lines(c.table));
    RunResult result = scratch.Run({"liste.txt"});
    ExpectReportAfter(scratch, result, c.before, "Unzul\x84ssiger Funktionsaufruf");
    ExpectEarlierOutputsKept(scratch);
  }
}

TEST(InputBytes, OverlongSubstitutionLineEndsWithAReport) {
  Scratch scratch;
  WriteEarlierOutputs(scratch);
  // The first line is a usable pair and the table is well formed, which leaves the line of 33000
  // bytes as the cause of the report.
  std::string snd = Lines({"a b", std::string(33000, 'x')});
  scratch.Write("spaltier.snd", snd);
  scratch.Write("liste.txt", Lines({"***", "A: 1"}));
  RunResult result = scratch.Run({"liste.txt"});
  // The expected text ends at the name line: the report must come before the column heading is
  // printed.
  ExpectReportAfter(scratch, result, Banner + NameLine("LISTE.TXT"),
                    "Unzul\x84ssiger Funktionsaufruf");
  EXPECT_EQ(scratch.Read("spaltier.snd"), snd);
  ExpectEarlierOutputsKept(scratch);
}

// Tables and substitution lists of random bytes, drawn mostly from the
// bytes that mean something to the reader: every run ends normally or with
// a stop or a report, and leaves no passing copy behind.
TEST(InputBytes, RandomBytesNeverCrash) {
  // The length 13 is given because the literal starts with a NUL; it must change with the literal.
  const std::string alphabet = std::string("\0\r\n\x1a:; #'\t\x84\xff\"", 13) + "aAbB";
  // A fixed seed repeats the same rounds with the same standard library. An added or dropped draw
  // changes all the tables after it.
  std::mt19937 random(20260431);
  auto draw = [&](std::size_t length) {
    std::string bytes;
    std::uniform_int_distribution<int> pick(0, static_cast<int>(alphabet.size()) + 3);
    std::uniform_int_distribution<int> any(0, 255);
    for (std::size_t i = 0; i < length; ++i) {
      // With 17 bytes in the alphabet k runs from 0 to 20: 0 to 16 pick from it, 17 to 20 give any
      // byte.
      int k = pick(random);
      bytes += k < static_cast<int>(alphabet.size()) ? alphabet[static_cast<std::size_t>(k)]
                                                     : static_cast<char>(any(random));
    }
    return bytes;
  };
  const std::string reportEnd = LocationPattern + "\r\n";
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::uniform_int_distribution<std::size_t> size(0, 600);
    std::string table = (round % 3 == 0 ? std::string("# ") : std::string()) + draw(size(random));
    Scratch scratch;
    scratch.Write("liste.txt", table);
    if (round % 2 == 0) scratch.Write("spaltier.snd", draw(size(random) / 4));
    std::vector<std::string> arguments{"liste.txt"};
    // The remainders by 3, 2 and 4 repeat after 12 rounds, so 60 rounds meet each mix of marker
    // start, substitutions and sorting.
    if (round % 4 < 2) arguments.push_back("/sort");
    RunResult result = scratch.Run(arguments);
    // A signal leaves status -1 and a sanitizer finding 98 or 99, so both fail here.
    ASSERT_TRUE(result.status == 0 || result.status == 1) << Describe(scratch, result);
    EXPECT_EQ(result.err, "") << Describe(scratch, result);
    EXPECT_EQ(result.out.compare(0, Banner.size(), Banner), 0) << Describe(scratch, result);
    if (result.status == 1) {
      // The output ends in CR LF at size - 2; searching from size - 3 finds the line end before
      // it, and what follows is the last line alone.
      std::size_t lastReport = result.out.rfind("\r\n", result.out.size() - 3);
      ASSERT_NE(lastReport, std::string::npos) << Describe(scratch, result);
      EXPECT_TRUE(Matches(result.out.substr(lastReport + 2), ".*" + reportEnd))
          << Describe(scratch, result);
    }
    EXPECT_EQ(scratch.Read("spaltier.inp"), table);
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Path())) {
      // rfind from position 0 tests for a prefix; the dot at its end lets spaltier.inp itself
      // pass.
      EXPECT_EQ(entry.path().filename().string().rfind("spaltier.inp.", 0), std::string::npos)
          << entry.path();
    }
  }
}

}  // namespace
}  // namespace e2e

// spaltier.log end to end: its head with and without a source name, the
// empty line before the closing line, and the forms of trace lines and
// duplicate reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expect.h"
#include "harness.h"

namespace e2e {
namespace {

// The log line by line, written out in full rather than built, so the head
// and the empty line before the closing line are each checked as they stand.
TEST(ConvertLog, HeadAndTailWithAndWithoutName) {
  struct Case {
    const char* name;
    bool named;  // the table named on the command line, else spaltier.inp as it is
    std::vector<std::string> input;
    std::string log;  // without the closing line
  };
  const Case cases[] = {
      {"no name, no repeat", false, {"#", "A: 1"}, Lines({LogTitle, ""})},
      {"name, no repeat", true, {"#", "A: 1"}, Lines({LogTitle, "Datei: T.TXT", ""})},
      {"no name, one repeat",
       false,
       {"#", "A: 1", "A: 2"},
       Lines({LogTitle, "", "\"A\" zum 2 Mal beim Eintrag 1 (2).", ""})},
      {"name, one repeat",
       true,
       {"#", "A: 1", "#", "A: 1", "A: 2"},
       Lines({LogTitle, "Datei: T.TXT", "", "\"A\" zum 2 Mal beim Eintrag 2 (2).", ""})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    scratch.Write(c.named ? "t.txt" : "spaltier.inp", Lines(c.input));
    RunResult result =
        scratch.Run(c.named ? std::vector<std::string>{"t.txt"} : std::vector<std::string>{});
    ASSERT_EQ(result.status, 0) << Describe(scratch, result);
    EXPECT_TRUE(Matches(scratch.Read("spaltier.log"), Literal(c.log) + ClosingLinePattern))
        << scratch.Read("spaltier.log");
    EXPECT_EQ(scratch.Read("spaltier.inp"), Lines(c.input));
  }
}

TEST(ConvertLog, RunWithoutNameConvertsTheExistingWorkingCopy) {
  Scratch scratch;
  scratch.Write("spaltier.inp", Lines({"#", "Name: Meier", "Name: Schulz"}));
  RunResult result = scratch.Run({});
  ASSERT_EQ(result.status, 0) << Describe(scratch, result);
  EXPECT_EQ(result.out, HeadUpToSettings("") + CountLine(1) +
                            Lines({"\"Name\" zum 2 Mal beim Eintrag 1 (Schulz).", ""}) +
                            RowCountLine(1));
  EXPECT_EQ(scratch.Read("spaltier.out"), Lines({"\"Name\"", "\"Schulz\""}));
}

TEST(ConvertLog, ReportAndTraceForms) {
  struct Case {
    const char* name;
    std::vector<std::string> input;
    std::vector<std::string> body;
  };
  const Case cases[] = {
      {"empty repeat", {"#", "A: x", "A: "}, {"\"A\" zum 2 Mal beim Eintrag 1 ()."}},
      {"repeat that trims to empty",
       {"#", "A: x", "A:     "},
       {"\"A\" zum 2 Mal beim Eintrag 1 ()."}},
      {"empty traced value",
       {"#", "A: x", "A: y", "B: "},
       {"\"A\" zum 2 Mal beim Eintrag 1 (y).", "- \"B\": "}},
      {"overridden delimiter keeps \": \" in traces",
       {"#", "#=>#", "A=>1", "A=>2", "B=> 3 "},
       {"\"A\" zum 2 Mal beim Eintrag 1 (2).", "- \"B\": 3"}},
      {"normalised value in report and trace",
       {"#", "A: x", "A: p ; q", "B: r; s"},
       {"\"A\" zum 2 Mal beim Eintrag 1 (p, q).", "- \"B\": r, s"}},
      {"empty label is a column of its own",
       {"#", ": a", ": b", "A: c"},
       {"\"\" zum 2 Mal beim Eintrag 1 (b).", "- \"A\": c"}},
      {"entry numbers past nine",
       {"#", "#", "#", "#", "#", "#", "#", "#", "#", "#", "#", "A: 1", "A: 2"},
       {"\"A\" zum 2 Mal beim Eintrag 11 (2)."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    scratch.Write("t.txt", Lines(c.input));
    RunResult result = scratch.Run({"t.txt"});
    ASSERT_EQ(result.status, 0) << Describe(scratch, result);
    EXPECT_TRUE(Matches(scratch.Read("spaltier.log"), LogPattern("T.TXT", c.body)))
        << scratch.Read("spaltier.log");
  }
}

}  // namespace
}  // namespace e2e

// Unusual and hostile input to the conversion: any bytes in labels and
// values, and values too long for the texts built from them.
#include <gtest/gtest.h>

#include <string>

#include "expect.h"
#include "harness.h"

namespace e2e {
namespace {

TEST(ConvertBadInput, LabelsAndValuesOfAnyBytes) {
  // Every byte but CR, LF and Ctrl-Z (which end a line or the file) and NUL
  // (which the reader drops).
  std::string label;
  for (int b : {1, 7, 8, 9, 11, 12, 27, 31, 34, 127, 128, 154, 225, 255}) label += char(b);
  std::string value;
  for (int b = 1; b <= 255; ++b) {
    if (b != 10 && b != 13 && b != 26) value += static_cast<char>(b);
  }
  std::string withNul = value.substr(0, 20) + '\0' + value.substr(20);
  Scratch scratch;
  scratch.Write("t.txt", Lines({"#", label + ": " + withNul, label + ": " + value}));
  RunResult result = scratch.Run({"t.txt"});
  ASSERT_EQ(result.status, 0) << Describe(scratch, result);
  ASSERT_EQ(value.find(';'), 55u);  // position 56: the window starts at 16
  std::string window = value.substr(15, 79);
  std::string report = "\"" + label + "\" zum 2 Mal beim Eintrag 1 (" + value + ").";
  EXPECT_EQ(result.out, HeadUpToSettings("T.TXT") + CountLine(1) +
                            Lines({SemicolonWarning, window}) +
                            Lines({SemicolonWarning, window, report, ""}) + RowCountLine(1));
  EXPECT_EQ(scratch.Read("spaltier.out"), Lines({"\"" + label + "\"", "\"" + value + "\""}));
  EXPECT_TRUE(Matches(scratch.Read("spaltier.log"), LogPattern("T.TXT", {report})));
}

TEST(ConvertBadInput, EmptyAndEmptiedValues) {
  struct Case {
    const char* name;
    std::string line;
    const char* stored;
  };
  const Case cases[] = {
      {"delimiter alone", "A: ", ""},
      {"blanks only", "A:        ", ""},
      {"delimiter twice", "A: : ", ":"},
      {"delimiter three times", "A: : : ", ": :"},
      {"pair deletes all", "A: entfentf", ""},
      {"blank left by a pair stays", "A: entf entf", " "},
      {"pair leaves blanks in the middle", "A: x entf y", "x  y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    scratch.Write("t.txt", Lines({"#", c.line, "#", "A: z", c.line}));
    scratch.Write("spaltier.snd", "entf\r\n");
    RunResult result = scratch.Run({"t.txt"});
    ASSERT_EQ(result.status, 0) << Describe(scratch, result);
    std::string stored = c.stored;
    std::string report = "\"A\" zum 2 Mal beim Eintrag 2 (" + stored + ").";
    EXPECT_EQ(result.out,
              HeadUpToSettings("T.TXT") + CountLine(1) + Lines({report, ""}) + RowCountLine(2));
    EXPECT_EQ(scratch.Read("spaltier.out"),
              Lines({"\"A\"", "\"" + stored + "\"", "\"" + stored + "\""}));
    EXPECT_TRUE(Matches(scratch.Read("spaltier.log"), LogPattern("T.TXT", {report})));
  }
}

// The console of a two-column run on t.txt that printed report as its last
// line and then ended on a text past the limit (pattern).
std::string TextLimitEndPattern(const std::string& report) {
  return Literal(HeadUpToSettings("T.TXT") + CountLine(2) + Lines({report})) +
         ReportPattern("Unzul\x84ssiger Funktionsaufruf");
}

// A value of 32750 bytes fits a line, a field and a trace line, but not a
// duplicate report: the run ends with an error report (exit status 1), and
// both files hold every byte written before it.
TEST(ConvertBadInput, ReportLongerThanTheTextLimit) {
  std::string big(32750, 'x');
  Scratch scratch;
  scratch.Write("t.txt",
                Lines({"#", "A: 1", "#", "A: 2", "A: 3", "B: " + big, "B: " + big, "#", "A: 4"}));
  RunResult result = scratch.Run({"t.txt"});
  ASSERT_EQ(result.status, 1) << Describe(scratch, result);
  std::string reportA = "\"A\" zum 2 Mal beim Eintrag 2 (3).";
  EXPECT_TRUE(Matches(result.out, TextLimitEndPattern(reportA))) << result.out;
  EXPECT_EQ(scratch.Read("spaltier.out"), Lines({"\"A\";\"B\"", "\"1\";\"\""}));
  EXPECT_EQ(scratch.Read("spaltier.log"),
            CutLog("T.TXT", {reportA, "- \"B\": " + big, "- \"B\": " + big}));
}

// A field line as long as a line may be: its value fills the trace line past
// the text limit.
TEST(ConvertBadInput, TraceLineLongerThanTheTextLimit) {
  std::string big(32763, 'y');
  Scratch scratch;
  scratch.Write("t.txt", Lines({"#", "A: 1", "A: 2", "B: " + big, "A: 3"}));
  RunResult result = scratch.Run({"t.txt"});
  ASSERT_EQ(result.status, 1) << Describe(scratch, result);
  std::string reportA = "\"A\" zum 2 Mal beim Eintrag 1 (2).";
  EXPECT_TRUE(Matches(result.out, TextLimitEndPattern(reportA))) << result.out;
  EXPECT_EQ(scratch.Read("spaltier.out"), Lines({"\"A\";\"B\""}));
  EXPECT_EQ(scratch.Read("spaltier.log"), CutLog("T.TXT", {reportA}));
}

}  // namespace
}  // namespace e2e

// The date and time stamps and the capitalised command tail.
#include "values/stamps.h"

#include <gtest/gtest.h>

#include <string>

#include "channels/system_texts.h"
#include "text_test_support.h"

namespace spaltier {
namespace {

// Checks the date and time stamps and the two ways of taking a command tail, row by row from
// tables of inputs and expected texts. The formatters get fixed readings, so their results are
// compared whole, while the stamps of the real clock are checked for their shape alone. Each table
// row runs under a trace that names it when it fails.
struct ClockReading {
  int year, month, day, hour, minute, second, hundredths;
};

class StampsTest : public testing::ConsoleTest {};

TEST_F(StampsTest, FormatDateIsMonthDayYear) {
  struct Case {
    ClockReading reading;
    const char* expected;
  } cases[] = {
      {{2024, 3, 5, 0, 0, 0, 0}, "03-05-2024"},
      {{1999, 12, 31, 23, 59, 59, 99}, "12-31-1999"},  // the time's carry leaves the date alone
      {{2000, 1, 10, 12, 0, 0, 0}, "01-10-2000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(std::string(FormatDate(c.reading.year, c.reading.month, c.reading.day).View()),
              c.expected);
  }
}

// From 50 hundredths on, a second is added and carried into minutes and hours: 12:59:59.50 gives
// "13:00:00". The carry stops at the hour, so 23:59:59.50 gives "24:00:00" and not "00:00:00".
TEST_F(StampsTest, FormatTimeRoundsToTheNearestSecond) {
  struct Case {
    int hour, minute, second, hundredths;
    const char* expected;
  } cases[] = {
      {12, 34, 56, 49, "12:34:56"}, {12, 34, 56, 50, "12:34:57"}, {12, 34, 59, 50, "12:35:00"},
      {12, 59, 59, 50, "13:00:00"}, {23, 59, 59, 49, "23:59:59"}, {23, 59, 59, 50, "24:00:00"},
      {23, 59, 59, 99, "24:00:00"}, {0, 0, 0, 0, "00:00:00"},     {9, 5, 7, 0, "09:05:07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(std::string(FormatTime(c.hour, c.minute, c.second, c.hundredths).View()), c.expected);
  }
}

TEST_F(StampsTest, StampsOfTheClockHaveTheirShape) {
  std::string date(DateStamp().View()), time(TimeStamp().View());
  // The sizes are asserted first because the indexes below would lie outside a shorter text.
  ASSERT_EQ(date.size(), 10u);
  EXPECT_EQ(date[2], '-');
  EXPECT_EQ(date[5], '-');
  ASSERT_EQ(time.size(), 8u);
  EXPECT_EQ(time[2], ':');
  EXPECT_EQ(time[5], ':');
}

TEST_F(StampsTest, CapitaliseTailSkipsLeadingBlanksAndRaisesOnlyAToZ) {
  struct Case {
    // Some literals are split behind \x81 because b and e are hex digits and would otherwise be
    // read as part of the escape.
    std::string typed, expected;
  } cases[] = {
      {"  liste.txt /Sort ", "LISTE.TXT /SORT "},
      {"   ", ""},
      {"", ""},
      {"\tabc", "\tABC"},  // a tab is no blank
      {"m\x84rz \x81"
       "ber",
       "M\x84RZ \x81"
       "BER"},  // small umlauts stay small
      {"@[`{az", "@[`{AZ"},
      {"a  b", "A  B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.typed + "\"");
    EXPECT_EQ(std::string(CapitaliseTail(c.typed).View()), c.expected);
  }
}

// In "  \r  x" the blanks are skipped and the CR then ends the tail at once, so the x never shows.
TEST_F(StampsTest, TailOfArgumentsEndsAtACrAndSkipsLeadingBlanks) {
  struct Case {
    std::string arguments, expected;
  } cases[] = {
      {"  liste.txt /sort", "liste.txt /sort"},  // not capitalised
      {"a b\rc d", "a b"},
      {"  \r  x", ""},
      {"\r", ""},
      {"", ""},
      {"x  ", "x  "},  // trailing blanks stay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.arguments + "\"");
    EXPECT_EQ(std::string(TailOfArguments(c.arguments).View()), c.expected);
  }
}

}  // namespace
}  // namespace spaltier

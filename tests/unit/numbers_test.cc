// Numbers as texts, numbers on the console, and the 16-bit conversions.
#include "values/numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "channels/console.h"
#include "channels/messages.h"
#include "text_test_support.h"

namespace spaltier {
namespace {

using testing::FailureOf;

// Checks how numbers become text, how they are printed as console items, and how reals are rounded
// and integers added within 16 bits. Most tests walk a table of inputs and expected results, with
// a trace naming the failing row. Printing tests compare the bytes collected by Shown, which hands
// over what came since its previous call, so each comparison starts afresh. Failing conversions
// run inside FailureOf, which yields the error number, or 0 when the call completes.
class NumbersTest : public testing::ConsoleTest {};

// A non-negative number carries a blank where the minus sign would stand, and -0 counts as
// non-negative. Plain notation lasts while seven digits before the point, or seven places behind
// it, are enough: 9999999 stays plain and 10000000 becomes 1E+07. Likewise .1234567 fits, but
// 0.01234567 would need eight places and becomes 1.234567E-02.
TEST_F(NumbersTest, FormatNumberOfARealKeepsSevenDigits) {
  struct Case {
    float value;
    const char* expected;
  } cases[] = {
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {1.0f, " 1"},
      {12.0f, " 12"},
      {400.0f, " 400"},
      {-3.0f, "-3"},
      {65536.0f, " 65536"},
      {1234000.0f, " 1234000"},
      {1234567.0f, " 1234567"},
      {9999999.0f, " 9999999"},
      {10000000.0f, " 1E+07"},
      {-10000000.0f, "-1E+07"},
      {12345678.0f, " 1.234568E+07"},
      {16777216.0f, " 1.677722E+07"},
      {100000000.0f, " 1E+08"},
      {123456789.0f, " 1.234568E+08"},
      {1234.5f, " 1234.5"},
      {-1.5f, "-1.5"},
      {0.5f, " .5"},
      {-0.25f, "-.25"},
      {1.0f / 3.0f, " .3333333"},
      {2.0f / 3.0f, " .6666667"},
      {0.1f, " .1"},
      {0.3f, " .3"},  // 0.300000011920929 in single precision
      {0.05f, " .05"},
      {0.00001f, " .00001"},
      {0.1234567f, " .1234567"},
      {0.0000001f, " .0000001"},
      {0.00000012f, " 1.2E-07"},
      {-0.00000012f, "-1.2E-07"},
      {0.01234567f, " 1.234567E-02"},
      {FLT_MAX, " 3.402823E+38"},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(std::string(FormatNumber(c.value).View()), c.expected);
  }
}

// The eighth digit rounds the seventh, and its carry may run through all.
TEST_F(NumbersTest, FormatNumberCarriesTheRounding) {
  struct Case {
    float value;
    const char* expected;
  } cases[] = {
      {1234999.5f, " 1235000"},
      {1999999.5f, " 2000000"},
      {9999999.5f, " 1E+07"},     // stored as 10,000,000
      {999999.94f, " 999999.9"},  // 999999.9375: the eighth digit is 3
      {99999.99f, " 99999.99"},   // 99999.9921875
      {0.7f, " .7"},              // 0.699999988079071: carried through six nines
      {1e-8f, " 1E-08"},          // 9.99999993922529E-09: carried to one digit
      {1.1f, " 1.1"},
      {-2.9999999f, "-3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(std::string(FormatNumber(c.value).View()), c.expected);
  }
}

// The longest texts are those the text store's bounds count with.
TEST_F(NumbersTest, NoNumberTextIsLongerThanTheMostCountedWith) {
  std::size_t longest = 0;
  // The longest shape is a sign, seven digits with their point, and a four-byte exponent:
  // "-3.402823E+38" takes 13 bytes.
  for (float value : {-1.2345678e-38f, -FLT_MIN, -FLT_MAX, -1.2345678e-8f, -0.12345678f,
                      -1234567.8f, -12345678.0f, 1.2345678e-38f, 16777215.0f}) {
    SCOPED_TRACE(value);
    EXPECT_LE(FormatNumber(value).View().size(), NumberTextMost);
    longest = std::max(longest, FormatNumber(value).View().size());
  }
  // Equality keeps the bound tight; the upper-limit checks above would also pass with a constant
  // that is too large.
  EXPECT_EQ(longest, NumberTextMost);
  // Dividing by -3.7 flips the sign at each step while the magnitude sinks from FLT_MAX through
  // the whole exponent range.
  for (float value = -FLT_MAX; std::isfinite(value); value /= -3.7f) {
    ASSERT_LE(FormatNumber(value).View().size(), NumberTextMost) << value;
    // Ends the sweep after the first subnormal value. Without this the value would sink to zero,
    // which is finite, and the loop would never end.
    if (value != 0 && std::fabs(value) < FLT_MIN) break;
  }
  EXPECT_EQ(FormatNumber(std::int16_t{-32768}).View().size(), IntegerTextMost);
  EXPECT_EQ(FormatNumber(std::int16_t{32767}).View().size(), IntegerTextMost);
}

TEST_F(NumbersTest, FormatNumberOfA16BitInteger) {
  struct Case {
    std::int16_t value;
    const char* expected;
  } cases[] = {
      {2, " 2"}, {0, " 0"}, {-5, "-5"}, {400, " 400"}, {32767, " 32767"}, {-32768, "-32768"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(std::string(FormatNumber(c.value).View()), c.expected);
  }
}

TEST_F(NumbersTest, PrintNumberShowsOneItemWithATrailingBlank) {
  PrintText("Ausgegebene Zeilen:", false);
  PrintNumber(5.0f, true);
  EXPECT_EQ(Shown(), "Ausgegebene Zeilen: 5 \r\n");

  PrintNumber(12.0f, false);
  PrintText("Spalten", true);
  EXPECT_EQ(Shown(), " 12 Spalten\r\n");

  PrintNumber(-3.0f, false);
  // The minus, the digit and the trailing blank fill columns 1 to 3, so the cursor stands in
  // column 4.
  EXPECT_EQ(ConsoleColumn(), 4);
  PrintNumber(10000000.0f, true);
  EXPECT_EQ(Shown(), "-3  1E+07 \r\n");
}

// An item that does not fit on the rest of the line moves whole to the next one, its trailing
// blank counted: 75 + 5 = 80 still fits, 76 + 5 = 81 does not. Filling the line exactly adds no
// second line break.
TEST_F(NumbersTest, PrintNumberObeysTheItemRule) {
  struct Case {
    int before;  // bytes already on the line
    bool newLine;
  } cases[] = {{75, false}, {76, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    std::string line(static_cast<std::size_t>(c.before), 'x');
    PrintText(line, false);
    PrintNumber(400.0f, true);  // " 400 ": five bytes
    EXPECT_EQ(Shown(), line + (c.newLine ? "\r\n" : "") + " 400 \r\n");
  }
}

// The range applies to the rounded result: -32768.5 lies halfway and goes to the even -32768,
// which still fits.
TEST_F(NumbersTest, RoundToIntegerTakesTheNearestHalvesToEven) {
  struct Case {
    float value;
    int expected;
  } cases[] = {
      {0.0f, 0},           {2.5f, 2},           {3.5f, 4},           {-2.5f, -2},
      {-3.5f, -4},         {0.5f, 0},           {-0.5f, 0},          {1.5f, 2},
      {1.4999999f, 1},     {400.0f, 400},       {32767.0f, 32767},   {32767.4f, 32767},
      {-32768.0f, -32768}, {-32768.5f, -32768}, {-32768.4f, -32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(RoundToInteger(c.value), c.expected);
  }
}

TEST_F(NumbersTest, RoundToIntegerOutsideTheRangeIsOverflow) {
  // 32767.5 is halfway too, but its even neighbour is 32768, one too many. NaN compares false with
  // any bound, so a range check has to reject it as well.
  float cases[] = {32767.5f,
                   32768.0f,
                   -32768.6f,
                   -32769.0f,
                   1e10f,
                   std::numeric_limits<float>::infinity(),
                   -std::numeric_limits<float>::infinity(),
                   std::numeric_limits<float>::quiet_NaN()};
  for (float value : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(FailureOf([&] { RoundToInteger(value); }), ErrOverflow);
  }
  // The literal is split because a hex escape takes in all hex digits that follow, and the "be" of
  // "berlauf" would become part of it.
  EXPECT_NE(Shown().find("\x9a"
                         "berlauf in "),
            std::string::npos);
}

TEST_F(NumbersTest, AddIntegerStaysInSixteenBits) {
  struct Case {
    std::int16_t a, b;
    int expected;  // 0 with overflow set
    bool overflow;
  } cases[] = {
      {32766, 1, 32767, false},    {32767, 1, 0, true},        {-32768, -1, 0, true},
      {-32767, -1, -32768, false}, {-32768, 32767, -1, false}, {32767, -32768, -1, false},
      {32767, 32767, 0, true},     {-32768, -32768, 0, true},  {0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " + " + std::to_string(c.b));
    int sum = 0;
    // A failing addition never assigns, so sum is compared further down only for rows without
    // overflow.
    int error = FailureOf([&] { sum = AddInteger(c.a, c.b); });
    EXPECT_EQ(error, c.overflow ? ErrOverflow : 0);
    // The crew asks beforehand whether a count would overflow.
    EXPECT_EQ(CanOverflow(c.a, c.b), c.overflow);
    if (!c.overflow) {
      EXPECT_EQ(sum, c.expected);
    }
  }
}

}  // namespace
}  // namespace spaltier

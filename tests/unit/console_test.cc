// The console writer: the item rule, stream mode's bytes and column, and the
// 80-column screen with its code page 437 characters.
#include "channels/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "terminal_screen.h"
#include "text_test_support.h"

namespace spaltier {
namespace {

using namespace std::string_literals;

// A text with its runs of "x" counted and its control bytes by number:
// "80 x, 31, 29, Y".
std::string Spelled(const std::string& text) {
  std::string spelled;
  for (std::size_t at = 0; at < text.size();) {
    if (!spelled.empty()) spelled += ", ";
    unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte == 'x') {
      std::size_t end = text.find_first_not_of('x', at);
      if (end == std::string::npos) end = text.size();
      spelled += std::to_string(end - at) + " x";
      at = end;
    } else {
      spelled += byte < 32 ? std::to_string(byte) : std::string(1, static_cast<char>(byte));
      ++at;
    }
  }
  return spelled;
}

class ConsoleWriterTest : public testing::ConsoleTest {
 protected:
  void UseScreen(const std::string& characterSet = "UTF-8") {
    CaptureConsole(ConsoleMode::Screen, characterSet, &captured);
  }
  void UseStream() { CaptureConsole(ConsoleMode::Stream, "", &captured); }
};

TEST_F(ConsoleWriterTest, TheItemRuleStartsANewLineWhenTheTextDoesNotFit) {
  struct Case {
    std::size_t before;  // bytes already on the line
    std::size_t item;
    bool newLine;
  } cases[] = {
      {74, 6, false}, {74, 7, true},   {79, 1, false},  {79, 2, true},  {80, 1, true},
      {80, 0, false}, {0, 81, false},  {0, 300, false}, {1, 79, false}, {1, 80, true},
      {1, 256, true}, {0, 256, false}, {256, 1, true},  // the stream column goes beyond 80
  };
  for (bool screen : {false, true}) {
    for (const Case& c : cases) {
      // Rows that wrap on the screen are tested on their own below.
      if (screen && (c.before > 80 || (c.newLine ? c.item : c.before + c.item) > 80)) continue;
      SCOPED_TRACE((screen ? "screen " : "stream ") + std::to_string(c.before) + " then " +
                   std::to_string(c.item));
      if (screen) {
        UseScreen();
      } else {
        UseStream();
      }
      std::string before(c.before, 'b'), item(c.item, 'i');
      PrintText(before, false);
      EXPECT_EQ(ConsoleColumn(), static_cast<int>(c.before) + 1);
      PrintText(item, true);
      EXPECT_EQ(Shown(), before + (c.newLine ? "\r\n" : "") + item + "\r\n");
      EXPECT_EQ(ConsoleColumn(), 1);
    }
  }
}

TEST_F(ConsoleWriterTest, AnItemOnTheScreenAtColumn75) {
  UseScreen();
  PrintText(std::string(74, 'b'), false);
  PrintText("123456", false);
  EXPECT_EQ(ConsoleColumn(), 81);
  PrintText("1234567", true);
  EXPECT_EQ(Shown(), std::string(74, 'b') + "123456\r\n1234567\r\n");
}

TEST_F(ConsoleWriterTest, StreamModeWritesEveryCrAndLfAsCrLf) {
  PrintText("a\rb\nc\r\nd", true);
  EXPECT_EQ(Shown(), "a\r\nb\r\nc\r\n\r\nd\r\n");
  PrintText("", true);
  EXPECT_EQ(Shown(), "\r\n");
  PrintText("", false);
  EXPECT_EQ(Shown(), "");

  std::string others;
  for (int i = 0; i < 256; ++i) {
    if (i != 10 && i != 13) others += static_cast<char>(i);
  }
  PrintText(others, false);
  EXPECT_EQ(Shown(), others) << "stream mode passes every other byte on unchanged";
}

TEST_F(ConsoleWriterTest, TheStreamColumnCountsBytesAndTabStops) {
  struct Case {
    std::string text;
    int column;
  } cases[] = {
      {"", 1},
      {"abc", 4},
      {"\t", 9},
      {"abc\t", 9},
      {"1234567\t", 9},
      {"12345678\t", 17},
      {"\t\t", 17},
      {"ab\rcd", 3},
      {"ab\ncd", 3},
      {"abc\x0b", 1},
      {"abc\x0c"
       "d",
       2},
      {"\x07", 2},
      {"\0"s, 2},
      {"\x81\x84", 3},
      {std::string(100, 'x') + "\t", 105},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    UseStream();
    PrintText(c.text, false);
    EXPECT_EQ(ConsoleColumn(), c.column);
  }
}

TEST_F(ConsoleWriterTest, WriteStraightIgnoresTheItemRule) {
  PrintText(std::string(78, 'x'), false);
  WriteStraight("abcdef");
  EXPECT_EQ(Shown(), std::string(78, 'x') + "abcdef");
  EXPECT_EQ(ConsoleColumn(), 85);
}

TEST_F(ConsoleWriterTest, AFullScreenRowAndALineEndAdvanceOneRow) {
  UseScreen();
  PrintText(std::string(80, 'x'), false);
  EXPECT_EQ(ConsoleColumn(), 81);
  PrintText("", true);
  PrintText("y", true);
  EXPECT_EQ(Shown(), std::string(80, 'x') + "\r\ny\r\n");

  PrintText(std::string(81, 'x'), false);
  EXPECT_EQ(ConsoleColumn(), 2);
  EXPECT_EQ(Shown(), std::string(80, 'x') + "\r\nx");

  UseScreen();
  PrintText(std::string(160, 'x'), true);
  EXPECT_EQ(Shown(), std::string(80, 'x') + "\r\n" + std::string(80, 'x') + "\r\n");
}

TEST_F(ConsoleWriterTest, TheScreenShowsCodePage437) {
  struct Case {
    unsigned char byte;
    std::string shown;
  } cases[] = {
      {0x81, "\xC3\xBC"},  // u with diaeresis
      {0x84, "\xC3\xA4"},
      {0x94, "\xC3\xB6"},
      {0x9A, "\xC3\x9C"},
      {0x8E, "\xC3\x84"},
      {0xE1, "\xC3\x9F"},
      {0x01, "\xE2\x98\xBA"},  // smiling face
      {0x02, "\xE2\x98\xBB"},
      {0x08, "\xE2\x97\x98"},
      {0x0E, "\xE2\x99\xAB"},
      {0x14, "\xC2\xB6"},
      {0x15, "\xC2\xA7"},
      {0x1B, "\xE2\x86\x90"},
      {0x7F, "\xE2\x8C\x82"},
      {0xB0, "\xE2\x96\x91"},
      {0xDB, "\xE2\x96\x88"},
      {0xF8, "\xC2\xB0"},
      {0x9B, "\xC2\xA2"},
      {0xFF, "\xC2\xA0"},
      {0x41, "A"},
      {0x20, " "},
      {0x7E, "~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    UseScreen();
    PrintText(std::string(1, static_cast<char>(c.byte)), false);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(ConsoleColumn(), 2);
  }
  // Other character sets: each character that the set has, "?" for one it
  // lacks (the box-drawing line, the arrow of byte 26); a set that is not
  // known shows ASCII only.
  struct Other {
    std::string characterSet;
    std::string text;
    std::string shown;
  } others[] = {
      {"ISO-8859-1",
       "dr\x81"
       "cken \x84\x94\x9A\xE1",
       "dr\xFC"
       "cken \xE4\xF6\xDC\xDF"},
      {"ISO-8859-1",
       "\xC4\x1A"
       "A",
       "??A"},
      {"", "A\x81", "A?"},
      {"NO-SUCH-SET", "A\x81", "A?"},
  };
  for (const Other& c : others) {
    SCOPED_TRACE(c.characterSet + " " + c.text);
    UseScreen(c.characterSet);
    PrintText(c.text, false);
    EXPECT_EQ(Shown(), c.shown);
  }
}

TEST_F(ConsoleWriterTest, APlainTerminalGetsTheStreamWithItsCharacters) {
  // Laid out as in stream mode (no wrap, no cursor control, CR and LF as CR
  // LF, ClearScreen silent); the bytes 128 to 255 in the terminal's set.
  CaptureConsole(ConsoleMode::Plain, "ISO-8859-1", &captured);
  ClearScreen();
  PrintText(std::string(79, 'x') +
                "\x84\xC4"
                "a\nb\x0B",
            true);
  EXPECT_EQ(Shown(), std::string(79, 'x') + "\xE4?a\r\nb\x0B\r\n");
  CaptureConsole(ConsoleMode::Plain, "UTF-8", &captured);
  PrintText("\x81", false);
  EXPECT_EQ(ConsoleColumn(), 2);
  EXPECT_EQ(Shown(), "\xC3\xBC");
}

TEST_F(ConsoleWriterTest, ControlBytesActOnTheScreen) {
  struct Case {
    std::string text;
    std::string shown;
    int column;
  } cases[] = {
      {"a\x07"
       "b",
       "a\ab", 3},
      {"\t", std::string(8, ' '), 9},
      {"ab\t", "ab" + std::string(6, ' '), 9},
      {"12345678\t", "12345678" + std::string(8, ' '), 17},
      {"a\rb", "a\r\nb", 2},
      {"a\nb", "a\r\nb", 2},
      {"a\r\nb", "a\r\n\r\nb", 2},
      {std::string(79, 'x') + "\t", std::string(79, 'x') + " ", 81},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    UseScreen();
    PrintText(c.text, false);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(ConsoleColumn(), c.column);
  }
}

TEST_F(ConsoleWriterTest, TheCursorMovesLandWhereTheRulesSay) {
  // Bytes 28 to 31 move right, left, up and down inside rows 1 to 24; right
  // of column 80 is column 1 of the next row, left of column 1 is column 80
  // of the row above. Column 81, behind a full row, is a column of its own:
  // left of it is column 80, up and down keep it, and the next character
  // goes to column 1 of the row below. The terminal that shows it drops the
  // wrap it holds there at any cursor move. Each case starts in column 1 of
  // a row and ends with "Y"; the row and column of "Y" are worked out by hand.
  const std::string full(80, 'x');
  struct Case {
    int startRow;
    std::string text;
    int row, column;  // where "Y" stands
  } cases[] = {
      {10, full + "\x1f\x1dY", 11, 80},
      {10, full + "\x1e\x1dY", 9, 80},
      {10, full + "\x1dY", 10, 80},
      {10, full + "\x1d\x1dY", 10, 79},
      {10, full + "\x1eY", 10, 1},
      {10, full + "\x1fY", 12, 1},
      {10, full + "\x1cY", 11, 1},
      {10, full + "\x1e\x1cY", 10, 1},
      {10, full + "\x1f\x1d\x1cY", 12, 1},
      {10, full + "\x1e\x1e\x1dY", 8, 80},
      {10, std::string(79, 'x') + "\x1cY", 11, 1},
      {10, "ab\x1d\x1d\x1dY", 9, 80},
      {10, "ab\x1c\x1e\x1eY", 8, 4},
      {1, "\x1e\x1dY", 1, 1},
      {1, full + "\x1e\x1dY", 1, 80},
      {24, "\x1fY", 24, 1},
      {24, full + "\x1f\x1dY", 24, 80},
      {24, full + "\x1cY", 24, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.startRow) + ": " + Spelled(c.text));
    UseScreen();
    ClearScreen();
    for (int row = 1; row < c.startRow; ++row) PrintText("", true);
    PrintText(c.text, false);
    // Rows 1 to 24 scroll, as TakeScreen sets the terminal up.
    testing::TerminalScreen terminal(25, 80);
    terminal.Play("\x1b[1;24r" + Shown());
    EXPECT_EQ(terminal.Cell(c.row, c.column), "Y");
    EXPECT_EQ(terminal.CursorRow(), c.row);
    EXPECT_EQ(terminal.CursorColumn(), std::min(c.column + 1, 80));
    EXPECT_EQ(ConsoleColumn(), c.column + 1);
  }
}

TEST_F(ConsoleWriterTest, TheScreenPaintedAnewIsTheScreenOfAStartOnThatTerminal) {
  // The output before a resize fills the screen and scrolls, moves up and
  // down and ends behind a full row; after the resize the terminal shows
  // anything, anywhere. Painted anew, with the region of rows 1 to the
  // smaller of 24 and one less than its rows, and then given the rest of
  // the output, it shows what a terminal of that size shows that had the
  // whole output from the start.
  auto showBefore = [this] {
    UseScreen();
    ClearScreen();
    PrintText("SPALTIER", true);
    for (int line = 1; line <= 30; ++line) {
      PrintText("Zeile " + std::to_string(line) + (line % 7 == 0 ? "\t\x81\x84" : ""), true);
    }
    PrintText(
        "ab\x1e\x1e"
        "cd\x1f\x1f",
        true);
    PrintText(std::string(80, 'x'), false);
    return Shown();
  };
  std::string after;
  for (int line = 1; line <= 4; ++line) after += 'Y' + std::to_string(line) + '\r';
  after += "tail";

  struct Size {
    int rows, columns;
  } sizes[] = {{25, 80}, {30, 80}, {60, 200}, {10, 80}, {25, 120}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    int area = std::min(24, size.rows - 1);
    std::string region = "\x1b[1;" + std::to_string(area) + "r";
    testing::TerminalScreen started(size.rows, size.columns);
    started.Play(region + showBefore());
    PrintText(after, false);
    started.Play(Shown());

    testing::TerminalScreen resized(size.rows, size.columns);
    showBefore();
    resized.Scramble(size.rows, 3);
    PaintScreenAnew(area);
    resized.Play(region + Shown());
    PrintText(after, false);
    resized.Play(Shown());

    for (int row = 1; row <= size.rows; ++row) {
      EXPECT_EQ(resized.Row(row), started.Row(row)) << "row " << row;
    }
    EXPECT_EQ(resized.CursorRow(), started.CursorRow());
    EXPECT_EQ(resized.CursorColumn(), started.CursorColumn());
  }
}

TEST_F(ConsoleWriterTest, ClearScreenActsOnlyOnTheScreen) {
  PrintText("abc", false);
  Shown();
  ClearScreen();
  EXPECT_EQ(Shown(), "");
  EXPECT_EQ(ConsoleColumn(), 4);

  // On the screen: cursor home, then erase; the cursor stands in row 1,
  // column 1, so a cursor-up byte finds no row above.
  UseScreen();
  PrintText("abc", true);
  PrintText("abc", false);
  Shown();
  ClearScreen();
  EXPECT_EQ(Shown(), "\x1b[H\x1b[2J");
  EXPECT_EQ(ConsoleColumn(), 1);
  PrintText("\x1e", false);
  EXPECT_EQ(Shown(), "");
}

}  // namespace
}  // namespace spaltier

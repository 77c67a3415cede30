/*
 * Gathers the run's output in one shared Console record and writes it out in larger pieces,
 * keeping count of the cursor position itself. Text passes through Show, which gives it to
 * StreamBytes in Stream mode, where most bytes go out as they are, or to ScreenByte in Screen
 * mode, where bytes become glyphs and cursor moves in an area of 80 by 24. PrintText also copies
 * its text to the printer through Echo. FlushConsole empties the buffer into standard output or a
 * capture string. StartConsole comes first, since it resets the whole record and sets the mode
 * that TakeScreen tests.
 */
#include "text/console.h"

#include <algorithm>

#include "text/channels.h"
#include "text/cp437.h"
#include "text/keyboard.h"
#include "text/messages.h"
#include "text/platform.h"
#include "text/stops.h"

namespace spaltier {
namespace {

constexpr int ScreenColumns = 80;
constexpr int OutputRows = 24;
constexpr std::size_t FlushThreshold = 64 * 1024;

struct Console {
  ConsoleMode mode = ConsoleMode::Stream;
  bool utf8 = true;
  // Position of the next character, counted from 1. A Stream line has no right edge, so its column
  // can grow far past 80.
  int column = 1;
  int row = 1;
  bool printerEcho = false;
  std::string* capture = nullptr;
  std::string pending;
  // MarkConsole.
  std::size_t markedPending = 0;
  int markedColumn = 1;
  int markedRow = 1;
};

Console console;

void Emit(std::string_view bytes) { console.pending.append(bytes); }

void EmitGlyph(unsigned char byte) {
  char32_t shown = Cp437Character(byte);
  if (console.utf8) {
    AppendUtf8(console.pending, shown);
  } else {
    // Without UTF-8 only ASCII can be shown: byte 0x81, a u with two dots in code page 437, comes
    // out as a question mark.
    console.pending += shown < 128 ? static_cast<char>(shown) : '?';
  }
}

void ScreenLineEnd() {
  Emit("\r\n");
  console.column = 1;
  console.row = std::min(console.row + 1, OutputRows);
}

void ScreenVisible(unsigned char byte) {
  // A full row is ended only when another character comes. After 80 characters the column is 81,
  // and a CR then gives one line end instead of an extra empty row.
  if (console.column > ScreenColumns) ScreenLineEnd();
  EmitGlyph(byte);
  ++console.column;
}

void ScreenHome() {
  Emit("\x1b[H");
  console.row = 1;
  console.column = 1;
}

void ScreenByte(unsigned char byte) {
  switch (byte) {
    case 7:
      Emit("\a");
      break;
    case 9:
      // Writes at least one blank: from column 1 it goes on to column 9, and from column 9 to 17.
      do ScreenVisible(' ');
      while ((console.column - 1) % 8 != 0);
      break;
    case 10:
    case 13:
      ScreenLineEnd();
      break;
    case 11:
      ScreenHome();
      break;
    case 12:
      ClearScreen();
      break;
    case 28:
      if (console.column < ScreenColumns) {
        Emit("\x1b[C");
        ++console.column;
      } else if (console.row < OutputRows) {
        Emit("\r\x1b[B");
        console.column = 1;
        ++console.row;
      }
      break;
    case 29:
      if (console.column > 1) {
        Emit("\x1b[D");
        console.column = std::min(console.column, ScreenColumns + 1) - 1;
      } else if (console.row > 1) {
        Emit("\x1b[A\x1b[80G");
        console.column = ScreenColumns;
        --console.row;
      }
      break;
    case 30:
      if (console.row > 1) {
        Emit("\x1b[A");
        --console.row;
      }
      break;
    case 31:
      if (console.row < OutputRows) {
        Emit("\x1b[B");
        ++console.row;
      }
      break;
    default:
      ScreenVisible(byte);
  }
}

// Tab, LF, 11, 12 and CR: the bytes that move the stream column otherwise
// than by one.
bool MovesColumnOtherwise(char c) {
  unsigned char byte = static_cast<unsigned char>(c);
  return byte >= 9 && byte <= 13;
}

void StreamBytes(std::string_view bytes) {
  // Nearly every item holds none of them (echoes, reports, values): it is
  // appended in one piece instead of a byte at a time.
  if (std::none_of(bytes.begin(), bytes.end(), MovesColumnOtherwise)) {
    console.pending.append(bytes);
    console.column += static_cast<int>(bytes.size());
    return;
  }
  for (char c : bytes) {
    unsigned char byte = static_cast<unsigned char>(c);
    // A CR and an LF each give a full line end, so a pair of them would give two; LineEnd
    // therefore passes a CR alone.
    if (byte == 13 || byte == 10) {
      Emit("\r\n");
      console.column = 1;
    } else {
      console.pending += c;
      if (byte == 9) {
        // The next tab stop behind the column: 1 to 8 give 9, and 9 to 16 give 17.
        console.column = ((console.column - 1) / 8 + 1) * 8 + 1;
      } else if (byte == 11 || byte == 12) {
        console.column = 1;
      } else {
        ++console.column;
      }
    }
  }
}

void Show(std::string_view bytes) {
  if (console.mode == ConsoleMode::Stream) {
    StreamBytes(bytes);
  } else {
    for (char c : bytes) ScreenByte(static_cast<unsigned char>(c));
  }
  if (console.pending.size() >= FlushThreshold) FlushConsole();
}

void Echo(std::string_view bytes) {
  if (!console.printerEcho || console.mode != ConsoleMode::Screen) return;
  SettleWrites();
  std::string printed;
  printed.reserve(bytes.size() + 2);
  for (char c : bytes) {
    if (c == '\r') {
      printed += "\r\n";
    } else {
      printed += c;
    }
  }
  std::string_view rest = printed;
  for (;;) {
    std::size_t written = 0;
    platform::PrinterResult result = platform::WriteToPrinter(rest, written);
    // What the printer took is dropped before the result is looked at, so another pass does not
    // print it twice.
    rest.remove_prefix(written);
    if (result == platform::PrinterResult::Done) return;
    if (result == platform::PrinterResult::Failed) {
      console.printerEcho = false;
      FailRun(ErrDeviceIo);
    }
    // A break cut the wait for the spooler short: the run acts on it (and
    // ends) unless it was no break after all; then the rest follows.
    StatementCheck();
  }
}

void LineEnd() {
  Show("\r");
  Echo("\r");
}

}  // namespace

void StartConsole(ConsoleMode mode, bool utf8) {
  // Also drops pending bytes and the capture pointer, which is why CaptureConsole sets its pointer
  // after this call.
  console = Console{};
  console.mode = mode;
  console.utf8 = utf8;
}

void TakeScreen() {
  // Rows 1 to 24 are the output area and scroll; row 25 stands still. A
  // smaller terminal keeps its last row out of the output area instead.
  if (console.mode != ConsoleMode::Screen || !platform::ScreenIsOurs()) return;
  int rows = platform::TerminalRows();
  if (rows <= 0 || rows > OutputRows) rows = OutputRows + 1;
  if (rows >= 2) platform::LimitScrolling(rows - 1);
}

void GiveScreenBack() {
  FlushConsole();
  platform::GiveScrollingBack();
}

void CaptureConsole(ConsoleMode mode, bool utf8, std::string* capture) {
  StartConsole(mode, utf8);
  console.capture = capture;
}

int ConsoleColumn() { return console.column; }

void PrintText(std::string_view text, bool endLine) {
  // At column 75 the room is 6: six characters still fit, seven start a new line. In a long Stream
  // line the room is negative, so even an empty text starts a new one. Testing for 256 first keeps
  // a huge size away from the cast to int.
  int room = ScreenColumns + 1 - console.column;
  if (console.column != 1 && (text.size() >= 256 || static_cast<int>(text.size()) > room)) {
    LineEnd();
  }
  Show(text);
  Echo(text);
  if (endLine) LineEnd();
  if (console.mode == ConsoleMode::Screen && endLine) FlushConsole();
}

void WriteStraight(std::string_view bytes) { Show(bytes); }

void ClearScreen() {
  if (console.mode != ConsoleMode::Screen) return;
  Emit("\x1b[H\x1b[2J");
  console.row = 1;
  console.column = 1;
}

void FlushConsole() {
  SettleWrites();
  if (console.pending.empty()) return;
  if (console.capture != nullptr) {
    console.capture->append(console.pending);
  } else {
    // A console that cannot be written to has no one to tell about it.
    (void)platform::WriteStandardOutput(console.pending);
  }
  console.pending.clear();
}

void MarkConsole() {
  // The mark is a length of the pending buffer, so it holds only until the next flush;
  // BackToConsoleMark must come before that.
  console.markedPending = console.pending.size();
  console.markedColumn = console.column;
  console.markedRow = console.row;
}

void BackToConsoleMark() {
  console.pending.resize(console.markedPending);
  console.column = console.markedColumn;
  console.row = console.markedRow;
}

void TogglePrinterEcho() { console.printerEcho = !console.printerEcho; }

}  // namespace spaltier

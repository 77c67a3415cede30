#include "channels/console.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "channels/file_errors.h"
#include "channels/keyboard.h"
#include "channels/messages.h"
#include "channels/stops.h"
#include "platform/platform.h"
#include "values/cp437.h"
#include "values/numbers.h"

namespace spaltier {
namespace {

constexpr int ScreenColumns = 80;
constexpr int OutputRows = 24;
constexpr std::size_t FlushThreshold = 64 * 1024;
// How long the rest of the run waits in all for a reader of standard
// output that took nothing until a break came.
constexpr int StalledWaitMs = 1000;

struct Console {
  ConsoleMode mode = ConsoleMode::Stream;
  std::array<std::string, 256> glyphs;  // what the terminal gets for each byte
  int column = 1;
  int row = 1;
  // What the output area shows, a byte of code page 437 for each cell:
  // the screen is painted anew from it after the terminal was resized or
  // had other output while the run was stopped.
  std::array<std::string, OutputRows> shown;
  bool printerEcho = false;
  std::string* capture = nullptr;
  std::string pending;
  bool stalled = false;                            // a break cut a write to standard output short
  std::chrono::steady_clock::time_point giveUpAt;  // stalled: the last moment to write
  bool screenTaken = false;                        // the output area scrolls alone (TakeScreen)
  // The error number of a write that standard output did not take (a full
  // disk, a device that fails), 0 while it takes them; failureTaken: the
  // run has been told. From then on the reports and the break's text go to
  // standard error, and the rest is dropped.
  int failure = 0;
  bool failureTaken = false;
  bool straight = false;                         // WriteStraight is under way
  std::size_t straightFrom = std::string::npos;  // where its bytes begin in pending
};

Console console;

void Emit(std::string_view bytes) { console.pending.append(bytes); }

void EmitGlyph(unsigned char byte) { console.pending += console.glyphs[byte]; }

bool IsUtf8(const std::string& characterSet) {
  std::string name;
  for (char c : characterSet) {
    if (c != '-') name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return name == "UTF8";
}

// Every byte's character of code page 437 in the terminal's character set;
// "?" where the set lacks it.
void MakeGlyphs(const std::string& characterSet) {
  std::vector<std::string> utf8(256);
  for (int byte = 0; byte < 256; ++byte) {
    AppendUtf8(utf8[byte], Cp437Character(static_cast<unsigned char>(byte)));
  }
  std::vector<std::string> shown;
  if (IsUtf8(characterSet)) {
    shown = utf8;
  } else if (!characterSet.empty()) {
    shown = platform::ConvertFromUtf8(utf8, characterSet);
  }
  shown.resize(256);
  for (int byte = 0; byte < 256; ++byte) {
    char32_t character = Cp437Character(static_cast<unsigned char>(byte));
    if (!shown[byte].empty()) {
      console.glyphs[byte] = shown[byte];
    } else {
      console.glyphs[byte] = character < 128 ? std::string(1, static_cast<char>(character)) : "?";
    }
  }
}

void BlankShown() {
  for (std::string& row : console.shown) row.assign(ScreenColumns, ' ');
}

void ScreenLineEnd() {
  Emit("\r\n");
  console.column = 1;
  if (console.row < OutputRows) {
    ++console.row;
  } else {
    std::rotate(console.shown.begin(), console.shown.begin() + 1, console.shown.end());
    console.shown.back().assign(ScreenColumns, ' ');
  }
}

void ScreenVisible(unsigned char byte) {
  if (console.column > ScreenColumns) ScreenLineEnd();
  console.shown[console.row - 1][console.column - 1] = static_cast<char>(byte);
  EmitGlyph(byte);
  ++console.column;
}

void ScreenHome() {
  Emit("\x1b[H");
  console.row = 1;
  console.column = 1;
}

// Bytes 28 to 31: one column right or left, one row up or down, inside the
// output area; right of column 80 is column 1 of the next row, left of
// column 1 column 80 of the row above. Column 81, behind a full row, is a
// column of its own: left of it is column 80, up and down keep it, and right
// of it is the next row, as right of column 80. Terminals differ in what a
// move does to the wrap that they hold there, so the terminal is given the
// column itself after each move, which ends the same on every one.
void MoveCursor(unsigned char byte) {
  int row = console.row;
  int column = console.column;
  if (byte == 28) {
    if (column < ScreenColumns) {
      ++column;
    } else if (row < OutputRows) {
      ++row;
      column = 1;
    }
  } else if (byte == 29) {
    if (column > 1) {
      --column;
    } else if (row > 1) {
      --row;
      column = ScreenColumns;
    }
  } else if (byte == 30) {
    row = std::max(row - 1, 1);
  } else {
    row = std::min(row + 1, OutputRows);
  }
  if (row == console.row && column == console.column) return;
  if (row != console.row) Emit(row < console.row ? "\x1b[A" : "\x1b[B");
  Emit("\x1b[" + std::to_string(std::min(column, ScreenColumns)) + "G");
  console.row = row;
  console.column = column;
}

void ScreenByte(unsigned char byte) {
  switch (byte) {
    case 7:
      Emit("\a");
      break;
    case 9:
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
    case 29:
    case 30:
    case 31:
      MoveCursor(byte);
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

// A byte as stream mode passes it on; on a plain terminal the bytes 128 to
// 255 in its character set.
void StreamByte(char c) {
  unsigned char byte = static_cast<unsigned char>(c);
  if (console.mode == ConsoleMode::Plain && byte >= 128) {
    EmitGlyph(byte);
  } else {
    console.pending += c;
  }
}

void StreamBytes(std::string_view bytes) {
  // Nearly every item holds none of them (echoes, reports, values): it is
  // appended in one piece instead of a byte at a time.
  if (std::none_of(bytes.begin(), bytes.end(), MovesColumnOtherwise)) {
    if (console.mode == ConsoleMode::Plain) {
      for (char c : bytes) StreamByte(c);
    } else {
      console.pending.append(bytes);
    }
    console.column += static_cast<int>(bytes.size());
    return;
  }
  for (char c : bytes) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte == 13 || byte == 10) {
      Emit("\r\n");
      console.column = 1;
    } else {
      StreamByte(c);
      if (byte == 9) {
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
  if (console.failure != 0 && !console.straight) return;
  if (console.straight && console.straightFrom == std::string::npos) {
    console.straightFrom = console.pending.size();
  }
  if (console.mode != ConsoleMode::Screen) {
    StreamBytes(bytes);
  } else {
    for (char c : bytes) ScreenByte(static_cast<unsigned char>(c));
  }
  if (console.pending.size() >= FlushThreshold) FlushConsole();
}

void Echo(std::string_view bytes) {
  if (!console.printerEcho || console.mode == ConsoleMode::Stream) return;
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

// Rows 1 to 24 are the output area and scroll; row 25 stands still. A
// smaller terminal keeps its last row out of the output area instead.
int ScrollingRows() {
  int rows = platform::TerminalRows();
  if (rows <= 0 || rows > OutputRows) rows = OutputRows + 1;
  return rows - 1;
}

void LineEnd() {
  Show("\r");
  Echo("\r");
}

std::string CursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace

void StartConsole(ConsoleMode mode, const std::string& characterSet) {
  console = Console{};
  console.mode = mode;
  BlankShown();
  if (mode != ConsoleMode::Stream) MakeGlyphs(characterSet);
}

void TakeScreen() {
  if (console.mode != ConsoleMode::Screen || !platform::ScreenIsOurs()) return;
  int rows = ScrollingRows();
  if (rows >= 1) platform::LimitScrolling(rows);
  console.screenTaken = true;
}

void GiveScreenBack() {
  FlushConsole();
  console.screenTaken = false;
  platform::GiveScrollingBack();
}

void CaptureConsole(ConsoleMode mode, const std::string& characterSet, std::string* capture) {
  StartConsole(mode, characterSet);
  console.capture = capture;
}

int ConsoleColumn() { return console.column; }

void PrintText(std::string_view text, bool endLine) {
  int room = ScreenColumns + 1 - console.column;
  if (console.column != 1 && (text.size() >= 256 || static_cast<int>(text.size()) > room)) {
    LineEnd();
  }
  // An empty item adds nothing to the screen, but is echoed all the same.
  if (!text.empty()) Show(text);
  Echo(text);
  if (endLine) LineEnd();
  if (console.mode != ConsoleMode::Stream && endLine) FlushConsole();
  if (int failure = TakeConsoleFailure()) FailRun(failure);
}

void PrintNumber(float value, bool endLine) {
  Text item = FormatNumber(value);
  item.Append(" ");
  PrintText(item.View(), endLine);
}

void WriteStraight(std::string_view bytes) {
  console.straight = true;
  Show(bytes);
  console.straight = false;
}

void ClearScreen() {
  if (console.mode != ConsoleMode::Screen) return;
  Emit("\x1b[H\x1b[2J");
  console.row = 1;
  console.column = 1;
  BlankShown();
}

void PaintScreenAnew(int rows) {
  if (console.mode != ConsoleMode::Screen) return;
  // The rows of the output area down to the cursor's, as many as the
  // terminal's output area holds, from its top; the cursor where it was.
  int top = std::max(1, console.row - rows + 1);
  std::string painted = "\x1b[H\x1b[2J";
  for (int row = top; row <= OutputRows && row < top + rows; ++row) {
    const std::string& cells = console.shown[row - 1];
    std::size_t end = cells.find_last_not_of(' ');
    if (end == std::string::npos) continue;
    painted += CursorTo(row - top + 1, 1);
    for (std::size_t at = 0; at <= end; ++at) {
      painted += console.glyphs[static_cast<unsigned char>(cells[at])];
    }
  }
  painted += CursorTo(console.row - top + 1, std::min(console.column, ScreenColumns));
  // What was still to be written is on the screen so painted.
  console.pending = std::move(painted);
}

void FlushConsole() {
  if (console.pending.empty()) return;
  if (console.capture != nullptr) {
    console.capture->append(console.pending);
    console.pending.clear();
    console.straightFrom = std::string::npos;
    return;
  }
  if (console.failure != 0) {
    platform::WriteStandardError(console.pending);
    console.pending.clear();
    console.straightFrom = std::string::npos;
    return;
  }
  // A resized terminal, or one given back for a stop, scrolls whole again,
  // and its text and cursor may stand elsewhere: the output area is set
  // anew and painted, as after a start on that terminal, before the output
  // that follows.
  if (console.screenTaken && platform::TakeScreenRenewal()) {
    int rows = ScrollingRows();
    if (rows >= 1) {
      platform::LimitScrolling(rows);
      PaintScreenAnew(rows);
    }
  }
  // A pipe whose reader has left has no one to tell about it: the rest is
  // dropped. A write that standard output refuses (a full disk) ends the
  // run with its report, which goes to standard error. A reader that took
  // no more until a break came (a pipe to a program that does not read)
  // has the run end by that break at its next step; from then on the run
  // waits for that reader a moment in all, and what is left after it, the
  // break text included, is dropped.
  int bound = -1;
  if (console.stalled) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        console.giveUpAt - std::chrono::steady_clock::now());
    bound = std::max(0, static_cast<int>(left.count()));
  }
  std::size_t written = 0;
  platform::Fault fault = platform::Fault::None;
  platform::OutputResult result =
      platform::WriteStandardOutput(console.pending, written, bound, fault);
  if (result == platform::OutputResult::Broken && !console.stalled) {
    console.stalled = true;
    console.giveUpAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(StalledWaitMs);
    console.pending.erase(0, written);  // for the ending to try again
  } else {
    if (result == platform::OutputResult::Failed) {
      console.failure = FileErrorNumber(fault, FileOperation::Transfer);
      // A report that standard output refused goes to standard error.
      std::size_t from = console.straightFrom;
      if (from != std::string::npos) {
        platform::WriteStandardError(
            std::string_view(console.pending).substr(std::max(from, written)));
      }
    }
    console.pending.clear();
  }
  console.straightFrom = std::string::npos;
}

void WriteOutConsole() {
  FlushConsole();
  if (int failure = TakeConsoleFailure()) FailRun(failure);
}

int TakeConsoleFailure() {
  if (console.failure == 0 || console.failureTaken) return 0;
  console.failureTaken = true;
  return console.failure;
}

bool ConsoleFailed() { return console.failure != 0; }

void TogglePrinterEcho() { console.printerEcho = !console.printerEcho; }

}  // namespace spaltier

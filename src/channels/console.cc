#include "channels/console.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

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
  bool printerEcho = false;
  std::string* capture = nullptr;
  std::string pending;
  bool stalled = false;                            // a break cut a write to standard output short
  std::chrono::steady_clock::time_point giveUpAt;  // stalled: the last moment to write
  bool screenTaken = false;                        // the output area scrolls alone (TakeScreen)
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

void ScreenLineEnd() {
  Emit("\r\n");
  console.column = 1;
  console.row = std::min(console.row + 1, OutputRows);
}

void ScreenVisible(unsigned char byte) {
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

}  // namespace

void StartConsole(ConsoleMode mode, const std::string& characterSet) {
  console = Console{};
  console.mode = mode;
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
}

void PrintNumber(float value, bool endLine) {
  Text item = FormatNumber(value);
  item.Append(" ");
  PrintText(item.View(), endLine);
}

void WriteStraight(std::string_view bytes) { Show(bytes); }

void ClearScreen() {
  if (console.mode != ConsoleMode::Screen) return;
  Emit("\x1b[H\x1b[2J");
  console.row = 1;
  console.column = 1;
}

void FlushConsole() {
  if (console.pending.empty()) return;
  if (console.capture != nullptr) {
    console.capture->append(console.pending);
    console.pending.clear();
    return;
  }
  // A resized terminal, or one given back for a stop, scrolls whole again:
  // the output area is set anew before the output that follows.
  if (console.screenTaken && platform::TakeScreenRenewal()) {
    int rows = ScrollingRows();
    if (rows >= 1) platform::RenewScrolling(rows);
  }
  // A console that cannot be written to has no one to tell about it. One
  // whose reader took no more until a break came (a pipe to a program that
  // does not read) has the run end by that break at its next step; from
  // then on the run waits for that reader a moment in all, and what is left
  // after it, the break text included, is dropped.
  int bound = -1;
  if (console.stalled) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        console.giveUpAt - std::chrono::steady_clock::now());
    bound = std::max(0, static_cast<int>(left.count()));
  }
  std::size_t written = 0;
  platform::OutputResult result = platform::WriteStandardOutput(console.pending, written, bound);
  if (result == platform::OutputResult::Broken && !console.stalled) {
    console.stalled = true;
    console.giveUpAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(StalledWaitMs);
    console.pending.erase(0, written);  // for the ending to try again
  } else {
    console.pending.clear();
  }
}

void TogglePrinterEcho() { console.printerEcho = !console.printerEcho; }

}  // namespace spaltier

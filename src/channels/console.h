// The console writer: every text the system shows goes through here.
//
// Screen mode (standard output is a terminal) reproduces the 80-column text
// screen: bytes of code page 437 are shown in the terminal's character set
// ("?" for a character that the set lacks), a row wraps after column 80 and
// the control bytes act on the cursor. Stream mode (standard output
// redirected) passes the bytes on unchanged, CR and LF each as CR LF, and
// only counts the column. Plain mode is for a terminal without cursor
// control (TERM=dumb): laid out as in stream mode, with the bytes 128 to 255
// shown in the terminal's character set. The mode is settled once by
// StartConsole and holds for the run. Output is buffered; FlushConsole
// writes it out, and the endings of the run do so. A write that standard
// output refuses (a full disk, a device that fails; not a pipe whose reader
// left, which takes nothing more, silently) ends the run with its error
// report, and from then on the console writes to standard error.
#pragma once

#include <string>
#include <string_view>

namespace spaltier {

enum class ConsoleMode { Screen, Plain, Stream };

// Sets the mode; characterSet names the terminal's character set ("UTF-8",
// "ISO-8859-1"; empty: unknown, only ASCII is shown). Stream mode ignores it.
void StartConsole(ConsoleMode mode, const std::string& characterSet);
// In screen mode on a terminal of the foreground: lets only the output area,
// rows 1 to 24, scroll; row 25 stands still. GiveScreenBack writes what is
// buffered and gives the terminal its full scrolling region back.
void TakeScreen();
void GiveScreenBack();
// Sends the console's bytes to capture instead of standard output (tests).
void CaptureConsole(ConsoleMode mode, const std::string& characterSet, std::string* capture);
// The cursor column in screen mode, the stream column in stream mode; 1 at the
// start of a line, 81 behind a full screen row.
int ConsoleColumn();

// Shows a text as one item: when the column is not 1 and the text is 256 bytes
// or longer, or longer than the room left on the 80-column line, a line end
// comes first. With endLine a line end follows. Echoed to the printer while
// the printer echo is on; a failed printer write ends the run with
// "Geräte-E/A-Fehler", one to standard output with its report.
void PrintText(std::string_view text, bool endLine);
// Shows FormatNumber(value) and a blank as one item, then a line end when
// endLine is set.
void PrintNumber(float value, bool endLine);
// Writes bytes at the current position without the item rule and without the
// printer echo (error reports and the break text).
void WriteStraight(std::string_view bytes);
// Blanks the screen and puts the cursor home; writes nothing in stream mode.
void ClearScreen();
// Writes out what is buffered. Never ends the run: a failed write is kept
// for TakeConsoleFailure.
void FlushConsole();
// Screen mode: shows the screen anew on a terminal whose output area has
// rows rows, as a start on it would have left it: cleared, the rows of the
// output area down to the cursor's row (the last rows rows of them) at the
// top, the cursor where it stood; what was not yet written is shown by it.
// FlushConsole does so once the terminal was resized or continued after a
// stop, right after the terminal's region is set.
void PaintScreenAnew(int rows);
// FlushConsole, then the error report of a failed write to standard output
// that the run has not yet been told of.
void WriteOutConsole();
// The error number of the write that standard output refused, once: 0 when
// none was refused, or after it was taken. PrintText takes it and ends the
// run.
int TakeConsoleFailure();
// Standard output has refused a write: what follows goes to standard error.
bool ConsoleFailed();

// The printer echo of everything the screen shows.
void TogglePrinterEcho();

}  // namespace spaltier

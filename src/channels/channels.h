// Numbered file channels and the line reader.
//
// A channel (1 to 255) holds one open file from OpenChannel to CloseChannel,
// in one of three modes: "R" random (only made sure to exist and measured),
// "I" input (read line by line) and "O" output (written; the old contents are
// discarded when it opens).
// Input and output go through a block buffer, never a byte per system call.
// Every failure ends the run with the error report of its message; nothing is
// returned to the caller. Every ending of the run closes all channels, so all
// buffered output reaches its file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "values/texts.h"

namespace spaltier {

inline constexpr int MaxLineLength = MaxTextLength - 1;

// Opens a channel. mode: "R", "I" or "O" (first letter counts, either case).
void OpenChannel(std::string_view mode, int number, std::string_view name);
// Writes what is buffered and closes; a number that is not open is ignored.
void CloseChannel(int number);
void CloseAllChannels();
// Removes the files that match name, whose last part may hold * and ?. Ends
// the run with "Datei nicht gefunden" when none matches.
void RemoveFiles(std::string_view name);
// The file's present size in bytes (64 bits: tables of several GB are fine).
std::int64_t ChannelLength(int number);
// Which file a channel holds and in what state: equal states mean the same
// file, unchanged (same identity, size and time of the last change).
struct FileState {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified = 0;
  bool operator==(const FileState&) const = default;
};
FileState ChannelFileState(int number);
// The name names the file open on the channel now: false when it names
// another file (one renamed over it) or none.
bool ChannelNamedBy(int number, std::string_view name);
// True when no byte is left to read.
bool ChannelAtEnd(int number);

// Reads the next line: CR or CR LF ends a line; an LF (and the LFs and the one
// CR right behind it) belongs to the line; NUL bytes are dropped; byte 26 ends
// the file. Ends the run with "Eingabe nach Dateiende" when nothing is left,
// and with "Unzulässiger Funktionsaufruf" for a line of more than 32766 bytes.
Text ReadLine(int number);
// The same line as a view into the channel, valid until the channel is next
// used; for the conversion loops, which copy only what they keep.
std::string_view ReadLineView(int number);

// Whole lines at once, for the workers of a pass: the buffered lines from the
// reading position up to the last line start the reader can prove (behind a
// CR that ends a line, with the LF behind it), as one view, never up to a
// byte 26; the reading position moves behind them. Nothing is read but where
// ReadLineView would read (when nothing is buffered). Empty at the end and
// when no such line start is buffered: ReadLineView then takes the next line,
// reading the next block when it needs it. Valid until the channel is next
// used.
std::string_view TakeLines(int number);
// Makes the byte at offset from of the view TakeLines handed out last the
// next one ReadLineView takes.
void GiveBackLines(int number, std::size_t from);

// The next line of a view of TakeLines from byte at, by the line rules (a
// CR ends a line, the LF behind it belongs to the line end; an LF, the LFs
// right behind it and one CR behind them belong to the line), as
// ReadLineView would hand it out; at moves behind the line end. A line that
// holds NUL bytes, which ReadLineView drops, is handed out with them and
// nul set: DropNuls makes the line ReadLineView hands out. False at the end
// of the view; false with splittable off when the line holds the byte 26 or is
// longer than MaxLineLength bytes (with its NULs), which ReadLineView must
// then take. Safe on any thread.
bool NextLineOfView(std::string_view lines, std::size_t& at, std::string_view& line,
                    bool& splittable, bool& nul);
// The line without its NUL bytes, into out.
void DropNuls(std::string_view line, std::string& out);

// Where a piece of a view of TakeLines that is cut at byte from begins: at
// the first line that starts at from or behind it, by the same rules. splittable
// goes off when the line that holds byte from - 1 is not splittable (the piece
// before then stops at that line itself), and when the line start cannot
// be told without looking back further than two of the longest lines.
std::size_t PieceStart(std::string_view lines, std::size_t from, bool& splittable);

// Holding lines: from the byte at from on (in a line or view the reader
// handed out; the reading position when null), the bytes of the views
// ReadLineView and TakeLines hand out stay valid also when the next block is
// read, all moving towards the buffer's front by the same number of bytes
// (HeldLinesMoved). Calling HoldLines again lets the earlier bytes go. The
// caller lets go before the held lines reach HoldLimit bytes, so that the
// reader has room for a block.
inline constexpr std::size_t HoldLimit = 256 * 1024;
void HoldLines(int number, const char* from = nullptr);
// The bytes the held lines moved by since the last call; 0 when they stayed.
std::size_t HeldLinesMoved(int number);

// Writes the bytes unchanged, with CR LF behind them when endLine is set.
// A full block is written at once; a failed write ends the run there.
void WriteText(int number, std::string_view text, bool endLine);
// Bytes written in place, for rows built straight into the block of an
// output channel: OutputRoom gives where the next byte goes and sets room
// to how many fit before the block is full; UseOutputRoom(number, count)
// counts count bytes put there as written (count at most that room). Any
// other use of the channel between the two loses what was put there.
char* OutputRoom(int number, std::size_t& room);
void UseOutputRoom(int number, std::size_t count);

}  // namespace spaltier

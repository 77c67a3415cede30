// The line reader of input channels: ReadLineView, ReadLine and the end
// test, and the splitter of the views that TakeLines hands out.
//
// The line rules are written once: ScanLine finds where a line stops,
// BehindLineEnd takes the LF behind its CR, EndFileAt ends the file at a
// byte 26. The bytes that can end or change a line (NUL, LF, CR and 26) are
// found 64 at a time, so the bytes between them are never looked at one by
// one. The usual line, ended by CR (LF) inside the buffer, has a faster path
// of its own: the masks of the buffer's chunks are made a few hundred at a
// time as the reader gets to them and kept until the next block is read,
// and such a line takes its end from the masks of the chunk it starts in
// and the next one, without a branch on which of the two holds it. Every
// line is handed out as a view into the buffer: a line that reaches the end
// of what is buffered is moved to the front of the buffer and the next
// block is read behind it, and NUL bytes (which are dropped) are closed up
// in place.
#include <algorithm>
#include <cstring>

#include "channels/channel_record.h"
#include "channels/channels.h"
#include "channels/file_errors.h"
#include "channels/messages.h"
#include "channels/stops.h"
#include "channels/waits.h"
#include "values/scan.h"

namespace spaltier {
namespace {

// The chunks whose masks are made at a time: 16 KB of the buffer.
constexpr std::size_t MaskRun = 256;

// The byte 26 ends the file: nothing behind it is ever read.
constexpr char EndOfFile = 26;

// The file ends at the byte at, the byte 26.
void EndFileAt(FileChannel& channel, std::size_t at) {
  channel.filled = at;
  channel.moreData = false;
}

// Behind the line end whose CR stands at cr: an LF right behind the CR
// belongs to it, when it lies before to.
std::size_t BehindLineEnd(const char* buffer, std::size_t cr, std::size_t to) {
  std::size_t behind = cr + 1;
  return behind < to && buffer[behind] == '\n' ? behind + 1 : behind;
}

FileChannel& InputChannel(int number, int wrongModeError) {
  FileChannel& channel = OpenNumber(number);
  if (channel.mode != Mode::Input) FailRun(wrongModeError);
  return channel;
}

// Moves buffer[from..to), and the held lines before it, to the front of the
// buffer and reads the next block behind them; the bytes behind to are
// given up. Gives the number of bytes they moved by. A read that brings
// nothing is the end of the file.
std::size_t ReadMore(FileChannel& channel, std::size_t from, std::size_t to) {
  char* buffer = channel.buffer.get();
  if (channel.held != NoHold) {
    from = channel.held;  // never behind the line: held lines come before it
    channel.held = 0;
    channel.heldMoved += from;
  }
  channel.maskedTo = 0;  // the bytes change
  std::size_t kept = to - from;
  if (from > 0 && kept > 0) std::memmove(buffer, buffer + from, kept);
  channel.filled = kept;
  // A FIFO or pipe without bytes breaks the wait.
  platform::IoResult got = RetryBrokenWaits(
      [&] { return platform::ReadBytes(channel.handle, buffer + kept, InputBlock - kept); });
  if (got.fault != platform::Fault::None) {
    FailRun(FileErrorNumber(got.fault, FileOperation::Transfer));
  }
  channel.filled += got.bytes;
  if (got.bytes == 0) channel.moreData = false;
  return from;
}

// True when no byte is left to take: the end of the file, or the byte 26,
// behind which nothing is ever read.
bool NothingLeft(FileChannel& channel) {
  if (channel.position == channel.filled) {
    if (!channel.moreData) return true;
    channel.position -= ReadMore(channel, channel.position, channel.position);
    if (channel.position == channel.filled) return true;
  }
  if (channel.buffer[channel.position] == EndOfFile) {
    EndFileAt(channel, channel.position);
    return true;
  }
  return false;
}

bool IsLineByte(char c) { return c == 0 || c == '\n' || c == '\r' || c == EndOfFile; }

#if SPALTIER_SSE2_SCAN
// One bit for each byte up to 26 in the 64 bytes from at: one compare finds
// them all, and in a table hardly any bytes below 27 but the line bytes.
std::uint64_t LowBytes(const char* at) {
  const __m128i top = _mm_set1_epi8(EndOfFile);
  const __m128i zero = _mm_setzero_si128();
  std::uint64_t mask = 0;
  for (int part = 0; part < 4; ++part) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
    __m128i low = _mm_cmpeq_epi8(_mm_subs_epu8(block, top), zero);
    mask |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(low))} << (16 * part);
  }
  return mask;
}

// The mask of a chunk: a bit for each byte up to 26, so for each line byte
// and the few others below 27; the reader tests the byte a bit points at.
std::uint64_t ChunkMask(const char* chunk) { return LowBytes(chunk); }

// The first line byte in [from, end), or end when there is none. The 64
// bytes from the line's start are looked at together, so a line shorter
// than that takes its end from one mask. The bytes up to 63 behind end must
// be readable: they lie in a channel buffer, which has that room.
const char* FindLineByte(const char* from, const char* end) {
  for (; from < end; from += ChunkSize) {
    for (std::uint64_t mask = LowBytes(from); mask != 0; mask &= mask - 1) {
      const char* at = from + __builtin_ctzll(mask);
      if (at >= end) return end;
      if (IsLineByte(*at)) return at;
    }
  }
  return end;
}
#else
// The mask of a chunk: a bit for each line byte.
std::uint64_t ChunkMask(const char* chunk) {
  std::uint64_t mask = 0;
  for (std::size_t at = 0; at < ChunkSize; ++at) {
    if (IsLineByte(chunk[at])) mask |= std::uint64_t{1} << at;
  }
  return mask;
}

const char* FindLineByte(const char* from, const char* end) {
  for (; from < end; ++from) {
    if (IsLineByte(*from)) return from;
  }
  return end;
}
#endif

// The index of the first line byte at or after from, or filled when the
// buffer holds none.
std::size_t NextLineByte(FileChannel& channel, std::size_t from) {
  const char* buffer = channel.buffer.get();
  return static_cast<std::size_t>(FindLineByte(buffer + from, buffer + channel.filled) - buffer);
}

// How a line that begins at from ends, by the line rules, looked at up to
// to: a CR ends it (at stop), or the byte 26 (at stop, the end of the
// file), or it is open (stop is to: the line may go on behind it). An LF
// belongs to the line, with the LFs right behind it and one CR behind them;
// NUL bytes (nul) are dropped from it.
enum class LineEnd { Cr, Byte26, Open };
struct LineScan {
  const char* stop;
  LineEnd end = LineEnd::Open;
  bool nul = false;
};

LineScan ScanLine(const char* from, const char* to) {
  LineScan scan{FindLineByte(from, to)};
  for (; scan.stop != to; scan.stop = FindLineByte(scan.stop, to)) {
    char byte = *scan.stop;
    if (byte == '\r') {
      scan.end = LineEnd::Cr;
      break;
    }
    if (byte == EndOfFile) {
      scan.end = LineEnd::Byte26;
      break;
    }
    if (byte == 0) {
      scan.nul = true;
      ++scan.stop;
      continue;
    }
    while (++scan.stop != to && *scan.stop == '\n') {
    }
    if (scan.stop != to && *scan.stop == '\r') ++scan.stop;
  }
  return scan;
}

// Closes up the NUL bytes of bytes[0..size) in place; gives the bytes left.
std::size_t CloseUpNuls(char* bytes, std::size_t size) {
  char* end = std::remove(bytes, bytes + size, '\0');
  return static_cast<std::size_t>(end - bytes);
}

// Any line, by the whole of the line rules (ScanLine): reads the next blocks
// as the line needs them, closes up NULs in place.
[[gnu::noinline]] std::string_view ReadAnyLine(FileChannel& channel) {
  if (NothingLeft(channel)) FailRun(ErrInputPastEnd);
  char* buffer = channel.buffer.get();
  std::size_t start = channel.position;
  // Where the scan goes on when the line reaches into the next block: never
  // again from the line's start, whose bytes are closed up by then. A CR
  // behind LF NUL ends the line, but with the NUL closed up it would stand
  // right behind the LF and belong to the line.
  std::size_t from = start;
  for (;;) {
    LineScan scan = ScanLine(buffer + from, buffer + channel.filled);
    std::size_t stop = static_cast<std::size_t>(scan.stop - buffer);
    // An open line whose last byte is an LF stopped in the middle of its LF
    // run: the LFs and the one CR at the start of the next block still
    // belong to it, so the scan goes on at that LF.
    bool inLfRun = scan.end == LineEnd::Open && stop > from && buffer[stop - 1] == '\n';
    std::size_t end = scan.nul ? from + CloseUpNuls(buffer + from, stop - from) : stop;
    if (end - start > static_cast<std::size_t>(MaxLineLength)) FailRun(ErrIllegalFunctionCall);
    bool lastByte = scan.end == LineEnd::Cr && stop + 1 == channel.filled;
    if ((scan.end == LineEnd::Open || lastByte) && channel.moreData) {
      // The line, or the LF behind its CR, may go on in the next block: the
      // line so far (closed up, so that NULs never fill the buffer) and its
      // CR are kept, and the next block is read behind them. The scan goes
      // on at the kept CR, at the last LF of an unfinished run, or else
      // behind the line so far.
      std::size_t kept = end;
      std::size_t next = inLfRun ? end - 1 : end;
      if (lastByte) buffer[kept++] = '\r';
      std::size_t moved = ReadMore(channel, start, kept);
      start -= moved;
      from = next - moved;
      continue;
    }
    std::size_t behind = stop;  // the end of the file ends an open line
    if (scan.end == LineEnd::Cr) {
      behind = BehindLineEnd(buffer, stop, channel.filled);
    } else if (scan.end == LineEnd::Byte26) {
      EndFileAt(channel, stop);
    }
    channel.position = behind;
    return {buffer + start, end - start};
  }
}

// Makes the masks of the chunks from chunk on, as far as the buffer is
// filled and one more (at least chunk and the one behind it), as a run with
// those before them where it can. False when nothing is buffered from chunk
// on.
bool MakeMasks(FileChannel& channel, std::size_t chunk) {
  if (chunk * ChunkSize >= channel.filled) return false;
  std::size_t from = channel.maskedTo;
  if (chunk < channel.maskedFrom || chunk > channel.maskedTo) {
    from = chunk;
    channel.maskedFrom = chunk;
  }
  std::size_t limit = (channel.filled + ChunkSize - 1) / ChunkSize + 1;
  std::size_t to = from + MaskRun < limit ? from + MaskRun : limit;
  const char* buffer = channel.buffer.get();
  std::uint64_t* masks = channel.masks.get();
  for (std::size_t at = from; at < to; ++at) masks[at] = ChunkMask(buffer + at * ChunkSize);
  channel.maskedTo = to;
  return true;
}

// The line from the reading position on, whose first byte up to 26 at or
// after at is not the CR of a usual line ending inside the two chunks
// ReadLineView looked at.
[[gnu::noinline]] std::string_view ReadOnFrom(FileChannel& channel, std::size_t at) {
  char* buffer = channel.buffer.get();
  std::size_t start = channel.position;
  std::size_t filled = channel.filled;
  if (at < filled) at = NextLineByte(channel, at);
  if (at + 1 >= filled || buffer[at] != '\r' ||
      at - start > static_cast<std::size_t>(MaxLineLength)) {
    return ReadAnyLine(channel);
  }
  channel.position = BehindLineEnd(buffer, at, filled);
  return {buffer + start, at - start};
}

}  // namespace

bool ChannelAtEnd(int number) { return NothingLeft(InputChannel(number, ErrBadFileMode)); }

std::string_view ReadLineView(int number) {
  FileChannel& channel = InputChannel(number, ErrInputPastEnd);
  char* buffer = channel.buffer.get();
  std::size_t start = channel.position;
  std::size_t chunk = start / ChunkSize;
  if (chunk < channel.maskedFrom || chunk + 1 >= channel.maskedTo) {
    if (!MakeMasks(channel, chunk)) return ReadAnyLine(channel);
  }
  // The first line byte from start on in this chunk and the next one: in the
  // next one when this one holds none; at its last byte when neither does.
  const std::uint64_t* masks = channel.masks.get();
  std::size_t skip = start % ChunkSize;
  std::uint64_t here = masks[chunk] >> skip;
  std::uint64_t none = std::uint64_t{0} - static_cast<std::uint64_t>(here == 0);
  std::uint64_t bits = here | ((masks[chunk + 1] | std::uint64_t{1} << 63) & none);
  std::size_t at =
      start + static_cast<unsigned>(__builtin_ctzll(bits)) + (none & (ChunkSize - skip));
  // The usual line: a CR ends it with the byte behind it buffered (LF or
  // not). Any other line goes on from there.
  if (buffer[at] != '\r' || at + 1 >= channel.filled) return ReadOnFrom(channel, at);
  channel.position = BehindLineEnd(buffer, at, channel.filled);
  return {buffer + start, at - start};
}

Text ReadLine(int number) { return Text(ReadLineView(number)); }

namespace {

constexpr std::size_t NoLineEnd = ~std::size_t{0};

// The index behind the line that begins at start, by the line rules of
// NextLineOfView. NoLineEnd when the line's end, or the byte behind its CR,
// is not in buffer[start..to), or the line is not one that NextLineOfView
// hands out.
std::size_t BehindLine(const char* buffer, std::size_t start, std::size_t to) {
  std::size_t at = start;
  std::string_view line;
  bool splittable = false;
  bool nul = false;
  if (!NextLineOfView(std::string_view(buffer, to), at, line, splittable, nul)) return NoLineEnd;
  if (at == to && buffer[to - 1] == '\r') return NoLineEnd;  // an LF may follow
  return at;
}

// The last line start in buffer[from..to) that a CR proves, from a line
// start at from: behind a CR (and the LF behind it, the byte behind the CR
// in the range) that stands at from or behind a byte other than LF (one
// behind an LF may belong to that LF's line, or end an empty line). from
// when there is none; NoLineEnd when none is found within most bytes
// before to.
std::size_t ProvenLineStart(const char* buffer, std::size_t from, std::size_t to,
                            std::size_t most = NoLineEnd) {
  for (std::size_t at = to; at > from + 1;) {
    --at;  // the byte behind a CR at at - 1
    if (to - at > most) return NoLineEnd;
    std::size_t cr = at - 1;
    if (buffer[cr] != '\r') continue;
    if (cr > from && buffer[cr - 1] == '\n') continue;
    return BehindLineEnd(buffer, cr, to);
  }
  return from;
}

// The index behind the last line in buffer[from..to) that ends there, from
// a line start at from: the lines behind the last line start a CR proves
// are followed by the rules. That also covers a run of empty lines, each of
// whose CRs stands behind an LF.
std::size_t LastProvenLineStart(const char* buffer, std::size_t from, std::size_t to) {
  std::size_t proven = ProvenLineStart(buffer, from, to);
  for (std::size_t behind; (behind = BehindLine(buffer, proven, to)) != NoLineEnd;) {
    proven = behind;
  }
  return proven;
}

}  // namespace

std::string_view TakeLines(int number) {
  FileChannel& channel = InputChannel(number, ErrInputPastEnd);
  if (NothingLeft(channel)) return {};
  char* buffer = channel.buffer.get();
  // Nothing behind a byte 26 is handed out: the file ends there.
  const void* eof =
      std::memchr(buffer + channel.position, EndOfFile, channel.filled - channel.position);
  if (eof != nullptr) {
    EndFileAt(channel, static_cast<std::size_t>(static_cast<const char*>(eof) - buffer));
  }
  std::size_t end = LastProvenLineStart(buffer, channel.position, channel.filled);
  channel.taken = channel.position;
  channel.position = end;
  return {buffer + channel.taken, end - channel.taken};
}

bool NextLineOfView(std::string_view lines, std::size_t& at, std::string_view& line,
                    bool& splittable, bool& nul) {
  splittable = true;
  nul = false;
  if (at >= lines.size()) return false;
  const char* from = lines.data() + at;
  const char* end = lines.data() + lines.size();
  LineScan scan = ScanLine(from, end);
  if (scan.end != LineEnd::Cr ||
      static_cast<std::size_t>(scan.stop - from) > static_cast<std::size_t>(MaxLineLength)) {
    splittable = false;
    return false;
  }
  nul = scan.nul;
  line = std::string_view(from, static_cast<std::size_t>(scan.stop - from));
  at =
      BehindLineEnd(lines.data(), static_cast<std::size_t>(scan.stop - lines.data()), lines.size());
  return true;
}

std::size_t PieceStart(std::string_view lines, std::size_t from, bool& splittable) {
  splittable = true;
  if (from == 0) return 0;
  // The last line start that a CR at or before from - 1 proves, looked for
  // as far back as two lines of the longest kind (a run of CR LFs that long
  // may be one line or many: left to the line reader); then the lines from
  // there on, up to the one that holds byte from - 1.
  const std::size_t farthest = 2 * static_cast<std::size_t>(MaxLineLength) + 4;
  std::size_t to = from < lines.size() ? from + 1 : lines.size();
  std::size_t start = ProvenLineStart(lines.data(), 0, to, farthest);
  if (start == NoLineEnd) {
    splittable = false;
    return from;
  }
  while (start < from) {
    std::string_view line;
    bool nul = false;
    if (!NextLineOfView(lines, start, line, splittable, nul)) {
      splittable = false;
      return from;
    }
  }
  return start;
}

void DropNuls(std::string_view line, std::string& out) {
  out.assign(line);
  out.resize(CloseUpNuls(out.data(), out.size()));
}

void GiveBackLines(int number, std::size_t from) {
  FileChannel& channel = InputChannel(number, ErrInputPastEnd);
  channel.position = channel.taken + from;
}

void HoldLines(int number, const char* from) {
  FileChannel& channel = InputChannel(number, ErrBadFileMode);
  channel.held =
      from == nullptr ? channel.position : static_cast<std::size_t>(from - channel.buffer.get());
}

std::size_t HeldLinesMoved(int number) {
  FileChannel& channel = InputChannel(number, ErrBadFileMode);
  std::size_t moved = channel.heldMoved;
  channel.heldMoved = 0;
  return moved;
}

}  // namespace spaltier

// The line reader of input channels: ReadLineView, ReadLine and the end test.
//
// The bytes that can end or change a line (NUL, LF, CR and 26) are found by a
// bit mask per 64-byte chunk of the buffer, so the bytes between them are
// never looked at one by one. Every line is handed out as a view into the
// buffer: a line that reaches the end of what is buffered is moved to the
// front of the buffer and the next block is read behind it, and NUL bytes
// (which are dropped) and the LFs that belong to a line are closed up in
// place.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/channel_record.h"
#include "text/channels.h"
#include "text/file_errors.h"
#include "text/messages.h"
#include "text/stops.h"

namespace spaltier {
namespace {

FileChannel& InputChannel(int number, int wrongModeError) {
  FileChannel& channel = OpenNumber(number);
  if (channel.mode != Mode::Input) FailRun(wrongModeError);
  return channel;
}

// Moves buffer[from..to) to the front of the buffer and reads the next block
// behind it; the bytes behind to are given up. A read that brings nothing is
// the end of the file.
void ReadMore(FileChannel& channel, std::size_t from, std::size_t to) {
  char* buffer = channel.buffer.get();
  std::size_t kept = to - from;
  if (from > 0 && kept > 0) std::memmove(buffer, buffer + from, kept);
  channel.filled = kept;
  channel.chunkBase = NoChunk;
  platform::IoResult got = platform::ReadBytes(channel.handle, buffer + kept, InputBlock - kept);
  if (got.fault != platform::Fault::None) {
    FailRun(FileErrorNumber(got.fault, FileOperation::Transfer));
  }
  channel.filled += got.bytes;
  if (got.bytes == 0) channel.moreData = false;
}

// True when no byte is left to take: the end of the file, or the byte 26,
// behind which nothing is ever read.
bool NothingLeft(FileChannel& channel) {
  if (channel.position == channel.filled) {
    if (!channel.moreData) return true;
    ReadMore(channel, channel.position, channel.position);
    channel.position = 0;
    if (channel.filled == 0) return true;
  }
  if (channel.buffer[channel.position] == 26) {
    channel.filled = channel.position;
    channel.moreData = false;
    return true;
  }
  return false;
}

#if defined(__SSE2__)
// One bit for each NUL, LF, CR and 26 in the 64 bytes from at.
std::uint64_t ChunkMask(const char* at) {
  const __m128i lf = _mm_set1_epi8(10);
  const __m128i cr = _mm_set1_epi8(13);
  const __m128i eof = _mm_set1_epi8(26);
  std::uint64_t mask = 0;
  for (int part = 0; part < 4; ++part) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * part));
    __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(block, _mm_setzero_si128()), _mm_cmpeq_epi8(block, lf)),
        _mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, eof)));
    mask |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(hit))} << (16 * part);
  }
  return mask;
}

// The index of the first line byte at or after from, or filled when the
// buffer holds none. The chunk's mask is kept for the next line, which most
// often ends in the same chunk.
std::size_t NextLineByte(FileChannel& channel, std::size_t from) {
  const char* buffer = channel.buffer.get();
  std::size_t base = from & ~(ChunkSize - 1);
  if (base != channel.chunkBase) {
    channel.chunkBase = base;
    channel.chunkMask = ChunkMask(buffer + base);
  }
  std::uint64_t mask = channel.chunkMask & (~std::uint64_t{0} << (from - base));
  for (;;) {
    if (mask != 0) {
      std::size_t at = base + static_cast<std::size_t>(__builtin_ctzll(mask));
      return at < channel.filled ? at : channel.filled;
    }
    base += ChunkSize;
    if (base >= channel.filled) return channel.filled;
    channel.chunkBase = base;
    mask = channel.chunkMask = ChunkMask(buffer + base);
  }
}
#else
std::size_t NextLineByte(FileChannel& channel, std::size_t from) {
  const char* buffer = channel.buffer.get();
  for (; from < channel.filled; ++from) {
    char c = buffer[from];
    if (c == 0 || c == 10 || c == 13 || c == 26) return from;
  }
  return channel.filled;
}
#endif

}  // namespace

bool ChannelAtEnd(int number) { return NothingLeft(InputChannel(number, ErrBadFileMode)); }

std::string_view ReadLineView(int number) {
  FileChannel& channel = InputChannel(number, ErrInputPastEnd);
  if (NothingLeft(channel)) FailRun(ErrInputPastEnd);
  char* buffer = channel.buffer.get();
  // The line is buffer[start..end); scan is the next byte to look at, behind
  // end once a NUL has been dropped.
  std::size_t start = channel.position;
  std::size_t end = start;
  std::size_t scan = start;
  // Keeps the line, reads the next block behind it.
  auto readMore = [&] {
    ReadMore(channel, start, end);
    end -= start;
    start = 0;
    scan = end;
  };
  for (;;) {
    std::size_t at = NextLineByte(channel, scan);
    if (end != scan) std::memmove(buffer + end, buffer + scan, at - scan);
    end += at - scan;
    scan = at;
    if (end - start > static_cast<std::size_t>(MaxLineLength)) FailRun(ErrIllegalFunctionCall);
    if (at == channel.filled) {
      if (!channel.moreData) break;  // the end of the file ends the line
      readMore();
      continue;
    }
    char byte = buffer[at];
    if (byte == '\r') {
      // The line is complete; an LF right behind the CR belongs to its end.
      scan = at + 1;
      if (scan == channel.filled && channel.moreData) readMore();
      if (scan < channel.filled && buffer[scan] == '\n') ++scan;
      break;
    }
    if (byte == 26) {
      channel.filled = at;
      channel.moreData = false;
      break;
    }
    scan = at + 1;
    if (byte == 0) continue;
    // An LF belongs to the line, with the LFs right behind it and one CR
    // behind them.
    buffer[end++] = '\n';
    for (;;) {
      if (scan == channel.filled && channel.moreData) readMore();
      if (scan == channel.filled) break;
      if (buffer[scan] == '\n') {
        buffer[end++] = '\n';
        ++scan;
        if (end - start > static_cast<std::size_t>(MaxLineLength)) FailRun(ErrIllegalFunctionCall);
        continue;
      }
      if (buffer[scan] == '\r') {
        buffer[end++] = '\r';
        ++scan;
      }
      break;
    }
  }
  channel.position = scan;
  return {buffer + start, end - start};
}

Text ReadLine(int number) { return Text(ReadLineView(number)); }

}  // namespace spaltier

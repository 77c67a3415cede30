/*
 * Keeps up to 255 numbered files open, each with a 64 KiB buffer, and reads lines from them or
 * writes text to them. Opening creates a missing file where the mode allows it and files a
 * FileChannel under its number; the other calls find it there, and closing writes what is still
 * buffered and frees the number. A line that lies whole in the buffer is handed out as a view into
 * it, otherwise it is assembled in the channel's own string. Errors go to FailRun, and the code
 * relies on that call not returning.
 */
#include "text/channels.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string>

// The line scanners test 16 bytes at a time where the processor has SSE2;
// SPALTIER_PORTABLE_SCAN builds the byte-by-byte scanner instead, as on any
// other processor (a build of its own tests it).
#if defined(__SSE2__) && !defined(SPALTIER_PORTABLE_SCAN)
#define SPALTIER_SSE2_SCAN 1
#include <emmintrin.h>
#else
#define SPALTIER_SSE2_SCAN 0
#endif

#include "text/file_errors.h"
#include "text/messages.h"
#include "text/platform.h"
#include "text/stops.h"

namespace spaltier {
namespace {

using platform::Fault;

constexpr std::size_t BufferSize = 64 * 1024;
constexpr int MaxChannel = 255;
constexpr std::size_t ChunkSize = 64;
// All bits set, which no chunk start can equal, as those are multiples of 64.
constexpr std::size_t NoChunk = ~std::size_t{0};
// FindLineByteInChannel loads whole chunks; this keeps the last one inside the buffer even when
// filled ends partway through it.
static_assert(BufferSize % ChunkSize == 0);

enum class Mode { Random, Input, Output };

// For input, the bytes from position up to filled are not yet taken; for output, the first
// position bytes wait to be written and filled stays 0. A random channel moves no bytes through
// its buffer.
struct FileChannel {
  int number = 0;
  // Lets OpenChannel and RemoveFiles recognise an open file by the file itself instead of its
  // name.
  platform::FileIdentity identity;
  Mode mode = Mode::Input;
  int handle = -1;
  std::unique_ptr<char[]> buffer;
  std::size_t position = 0;
  std::size_t filled = 0;
  // Set only at opening for input; once the end or a byte 26 clears it, nothing more is read.
  bool moreData = false;
  bool truncatePending = false;
  std::string line;  // a line that could not be handed out in place
  // The line bytes in the 64-byte chunk of the buffer from chunkBase
  // (one bit each); chunkBase is NoChunk when none is held.
  std::size_t chunkBase = NoChunk;
  std::uint64_t chunkMask = 0;
};

// Indexed by channel number: null marks a free number, and entry 0 stays unused.
std::array<std::unique_ptr<FileChannel>, MaxChannel + 1> channels;

FileChannel& OpenNumber(int number) {
  if (number < 1 || number > MaxChannel || !channels[number]) FailRun(ErrBadFileNameOrNumber);
  return *channels[number];
}

// Closes the file and frees the number before a report about it.
void Drop(FileChannel& channel) {
  // Copied first, because the reset destroys the channel that the reference names.
  int number = channel.number;
  platform::CloseFile(channel.handle);
  channels[number].reset();
}

void CheckName(std::string_view name) {
  for (char c : name) {
    unsigned char byte = static_cast<unsigned char>(c);
    // The test for control bytes comes first and covers NUL, which strchr would find as the end of
    // the set. Slashes are not in the set, so a name may carry a path.
    if (byte < 32 || std::strchr("*?\"+,:;<=>[]|", c) != nullptr) FailRun(ErrBadFileName);
  }
}

// Creating an absent file, then opening it again.
void Create(const std::string& path, Mode mode) {
  Fault fault = platform::CreateFileIfAbsent(path);
  if (fault != Fault::None) {
    FailRun(FileErrorNumber(
        fault, mode == Mode::Output ? FileOperation::CreateOutput : FileOperation::CreateRandom));
  }
}

int OpenChannelFile(const std::string& path, Mode mode) {
  using platform::Access;
  Access access = mode == Mode::Random ? Access::ReadWrite
                                       : (mode == Mode::Input ? Access::Read : Access::Write);
  platform::OpenResult opened = platform::OpenFileFor(path, access);
  // Input never creates a file and reports the missing one below. For the other modes the second
  // attempt replaces the first result.
  if (opened.fault == Fault::NotFound && mode != Mode::Input) {
    Create(path, mode);
    opened = platform::OpenFileFor(path, access);
  }
  // Random mode narrows its access when denied, also by another program's
  // lock: a reader's shared lock still admits reading.
  auto narrower = [](Fault fault) { return fault == Fault::Denied || fault == Fault::Locked; };
  if (narrower(opened.fault) && mode == Mode::Random) {
    opened = platform::OpenFileFor(path, Access::Write);
    if (narrower(opened.fault)) opened = platform::OpenFileFor(path, Access::Read);
  }
  if (opened.fault != Fault::None) {
    FileOperation opening =
        mode == Mode::Random
            ? FileOperation::OpenRandom
            : (mode == Mode::Input ? FileOperation::OpenInput : FileOperation::OpenOutput);
    FailRun(FileErrorNumber(opened.fault, opening));
  }
  return opened.handle;
}

void WriteBuffer(FileChannel& channel) {
  if (channel.truncatePending) {
    channel.truncatePending = false;
    Fault fault = platform::TruncateFile(channel.handle);
    if (fault != Fault::None) {
      Drop(channel);
      FailRun(FileErrorNumber(fault, FileOperation::Transfer));
    }
  }
  // Stands after the truncation, so closing an output channel that wrote nothing still cuts off
  // the old contents.
  if (channel.position == 0) return;
  platform::IoResult written =
      platform::WriteBytes(channel.handle, channel.buffer.get(), channel.position);
  channel.position = 0;
  if (written.fault != Fault::None) {
    // The file keeps the bytes that reached it.
    Drop(channel);
    FailRun(FileErrorNumber(written.fault, FileOperation::Transfer));
  }
}

// Reading bytes. -1 is the end of the file.
bool Refill(FileChannel& channel) {
  // Overwrites the buffer: a view that ReadLineView handed out in place is valid only until then.
  platform::IoResult got = platform::ReadBytes(channel.handle, channel.buffer.get(), BufferSize);
  if (got.fault != Fault::None) FailRun(FileErrorNumber(got.fault, FileOperation::Transfer));
  channel.position = 0;
  channel.filled = got.bytes;
  // The held bits describe the bytes just replaced and would mark line ends that are gone.
  channel.chunkBase = NoChunk;
  if (got.bytes == 0) channel.moreData = false;
  return got.bytes > 0;
}

int Take(FileChannel& channel) {
  if (!channel.moreData) return -1;
  if (channel.position == channel.filled && !Refill(channel)) return -1;
  unsigned char byte = static_cast<unsigned char>(channel.buffer[channel.position]);
  // Byte 26 ends the text. It is left untaken, and whatever follows it in the file is ignored.
  if (byte == 26) {
    channel.moreData = false;
    return -1;
  }
  ++channel.position;
  return byte;
}

// Allowed only straight after a Take that returned a byte: position is then at least 1, even if
// that Take refilled the buffer.
void PutBack(FileChannel& channel) { --channel.position; }

FileChannel& InputChannel(int number, int wrongModeError) {
  FileChannel& channel = OpenNumber(number);
  if (channel.mode != Mode::Input) FailRun(wrongModeError);
  return channel;
}

bool IsLineByte(char c) { return c == 0 || c == 10 || c == 13 || c == 26; }

// The first byte at or after from that can end or change a line: NUL, LF, CR
// or 26; end when there is none.
const char* FindLineByte(const char* from, const char* end) {
#if SPALTIER_SSE2_SCAN
  // Bytes up to 26 are rare in a table, so one compare finds them all; only
  // the four above count among them.
  const __m128i top = _mm_set1_epi8(26);
  // A byte equals its unsigned minimum with 26 exactly when it is at most 26, so bytes from 128 up
  // do not count. Bit i of the result stands for at[i].
  auto lowBytes = [&](const char* at) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(block, top), block)));
  };
  while (end - from >= 32) {
    std::uint32_t mask = lowBytes(from) | lowBytes(from + 16) << 16;
    // Clearing the lowest set bit tries the candidates in text order: with a tab at 3 and a CR at
    // 9, the tab fails IsLineByte and the CR is returned.
    for (; mask != 0; mask &= mask - 1) {
      const char* at = from + __builtin_ctz(mask);
      if (IsLineByte(*at)) return at;
    }
    from += 32;
  }
  if (end - from >= 16) {
    for (unsigned mask = lowBytes(from); mask != 0; mask &= mask - 1) {
      const char* at = from + __builtin_ctz(mask);
      if (IsLineByte(*at)) return at;
    }
    from += 16;
  }
#endif
  // Searches the fewer than 16 bytes left by the blocks above, or everything where there is no
  // SSE2.
  for (; from < end; ++from) {
    if (IsLineByte(*from)) return from;
  }
  return end;
}

#if SPALTIER_SSE2_SCAN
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
    // Each block supplies 16 bits: part 2 covers bytes 32 to 47 and fills the bits of the same
    // numbers.
    mask |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(hit))} << (16 * part);
  }
  return mask;
}

// FindLineByte from the channel's position to what is buffered, keeping the
// chunk's bits for the next line (a line is shorter than a chunk, mostly).
const char* FindLineByteInChannel(FileChannel& channel) {
  const char* buffer = channel.buffer.get();
  std::size_t base = channel.position & ~(ChunkSize - 1);
  if (base != channel.chunkBase) {
    channel.chunkBase = base;
    channel.chunkMask = ChunkMask(buffer + base);
  }
  // Hides the bytes already taken: position 70 has base 64, so the shift is 6 and bits 0 to 5 are
  // cleared. The difference stays below 64, as the shift requires.
  std::uint64_t mask = channel.chunkMask & (~std::uint64_t{0} << (channel.position - base));
  for (;;) {
    if (mask != 0) {
      std::size_t at = base + static_cast<std::size_t>(__builtin_ctzll(mask));
      // The chunk can reach past filled, where leftover bytes may set bits; a hit there means no
      // line byte was found.
      return buffer + (at < channel.filled ? at : channel.filled);
    }
    base += ChunkSize;
    if (base >= channel.filled) return buffer + channel.filled;
    channel.chunkBase = base;
    mask = channel.chunkMask = ChunkMask(buffer + base);
  }
}
#else
const char* FindLineByteInChannel(FileChannel& channel) {
  return FindLineByte(channel.buffer.get() + channel.position,
                      channel.buffer.get() + channel.filled);
}
#endif

void AddToLine(FileChannel& channel, char byte) {
  if (channel.line.size() >= static_cast<std::size_t>(MaxLineLength)) {
    FailRun(ErrIllegalFunctionCall);
  }
  channel.line += byte;
}

// The line rules byte by byte, for every line the fast path cannot hand out.
std::string_view ReadLineSlowly(FileChannel& channel) {
  channel.line.clear();
  int byte = Take(channel);
  // Only a read that starts at the end is an error; a last line without a CR is ended by the -1 in
  // the loop and returned.
  if (byte < 0) FailRun(ErrInputPastEnd);
  for (;;) {
    if (byte < 0) break;
    if (byte == 13) {
      int next = Take(channel);
      // A byte other than LF belongs to the next line and goes back. At the end nothing was taken,
      // so nothing is put back.
      if (next >= 0 && next != 10) PutBack(channel);
      break;
    }
    if (byte == 10) {
      // An LF without a CR before it is text, and so is a CR directly after LFs: the bytes A, LF,
      // CR, B, CR make one line of A, LF, CR, B.
      AddToLine(channel, '\n');
      while ((byte = Take(channel)) == 10) AddToLine(channel, '\n');
      if (byte == 13) {
        AddToLine(channel, '\r');
        byte = Take(channel);
      }
      continue;
    }
    // A NUL is dropped from the line. Byte 26 never arrives here, because Take turns it into -1.
    if (byte != 0) {
      // Take the plain bytes that follow in one piece.
      const char* from = channel.buffer.get() + channel.position;
      // The run may end at filled instead of a line byte; the Take below then refills and the line
      // goes on.
      const char* run = FindLineByte(from, channel.buffer.get() + channel.filled);
      std::size_t more = static_cast<std::size_t>(run - from);
      if (channel.line.size() + 1 + more > static_cast<std::size_t>(MaxLineLength)) {
        FailRun(ErrIllegalFunctionCall);
      }
      channel.line += static_cast<char>(byte);
      channel.line.append(from, more);
      channel.position += more;
    }
    byte = Take(channel);
  }
  return channel.line;
}

}  // namespace

void OpenChannel(std::string_view mode, int number, std::string_view name) {
  if (mode.empty()) FailRun(ErrBadFileMode);
  Mode opened;
  switch (mode[0]) {
    case 'R':
    case 'r':
      opened = Mode::Random;
      break;
    case 'I':
    case 'i':
      opened = Mode::Input;
      break;
    case 'O':
    case 'o':
      opened = Mode::Output;
      break;
    default:
      FailRun(ErrBadFileMode);
  }
  if (number < 1 || number > MaxChannel || name.empty()) FailRun(ErrBadFileNameOrNumber);
  if (channels[number]) FailRun(ErrFileAlreadyOpen);
  CheckName(name);
  std::string path(name);
  // Checked before opening, and for output only: a file in use on one channel must not be
  // truncated through another.
  if (opened == Mode::Output) {
    platform::FileIdentity existing;
    if (platform::NameIdentity(path, existing)) {
      for (const auto& other : channels) {
        if (other && other->identity == existing) FailRun(ErrFileAlreadyOpen);
      }
    }
  }
  int handle = OpenChannelFile(path, opened);
  auto channel = std::unique_ptr<FileChannel>(new (std::nothrow) FileChannel);
  // The parentheses zero the buffer, so a chunk load past filled reads initialised bytes.
  char* buffer = channel ? new (std::nothrow) char[BufferSize]() : nullptr;
  if (buffer == nullptr) {
    // FileChannel has no destructor that closes its handle, so this path must close it.
    platform::CloseFile(handle);
    FailRun(ErrOutOfMemory);
  }
  channel->buffer.reset(buffer);
  channel->number = number;
  channel->identity = platform::HandleIdentity(handle);
  channel->mode = opened;
  channel->handle = handle;
  channel->moreData = opened == Mode::Input;
  channel->truncatePending = opened == Mode::Output;
  channels[number] = std::move(channel);
}

void CloseChannel(int number) {
  // A free number is no error, which lets CloseAllChannels run through all of them.
  if (number < 1 || number > MaxChannel || !channels[number]) return;
  FileChannel& channel = *channels[number];
  if (channel.mode == Mode::Output) WriteBuffer(channel);
  Fault fault = platform::CloseFile(channel.handle);
  // The number is freed before a failed close is reported.
  channels[number].reset();
  if (fault != Fault::None) {
    FailRun(FileErrorNumber(fault, FileOperation::Transfer));
  }
}

void CloseAllChannels() {
  for (int number = 1; number <= MaxChannel; ++number) CloseChannel(number);
}

void RemoveFiles(std::string_view name) {
  std::vector<std::string> matches = platform::MatchFiles(std::string(name));
  if (matches.empty()) FailRun(ErrFileNotFound);
  for (const std::string& match : matches) {
    platform::FileIdentity identity;
    if (platform::NameIdentity(match, identity)) {
      for (const auto& channel : channels) {
        if (channel && channel->identity == identity) FailRun(ErrFileAlreadyOpen);
      }
    }
    Fault fault = platform::RemoveFile(match);
    if (fault != Fault::None) FailRun(FileErrorNumber(fault, FileOperation::Remove));
  }
}

std::int64_t ChannelLength(int number) {
  FileChannel& channel = OpenNumber(number);
  // Writes the buffered output first, so that the size includes it.
  if (channel.mode == Mode::Output) WriteBuffer(channel);
  platform::SizeResult size = platform::FileSize(channel.handle);
  if (size.fault != Fault::None) FailRun(FileErrorNumber(size.fault, FileOperation::Transfer));
  return size.size;
}

bool ChannelAtEnd(int number) {
  FileChannel& channel = InputChannel(number, ErrBadFileMode);
  // Looks one byte ahead and may refill the buffer, so a line view must be used up before this
  // call.
  if (Take(channel) < 0) return true;
  PutBack(channel);
  return false;
}

std::string_view ReadLineView(int number) {
  FileChannel& channel = InputChannel(number, ErrInputPastEnd);
  if (channel.moreData && channel.position < channel.filled) {
    // The common line: plain bytes and CR LF (or CR and a next byte), all in
    // the buffer, handed out in place.
    const char* from = channel.buffer.get() + channel.position;
    const char* end = channel.buffer.get() + channel.filled;
    const char* stop = FindLineByteInChannel(channel);
    // A CR in the last buffered place goes the slow way, since the byte after it is not known yet;
    // so does a line that meets NUL, LF or 26 first.
    if (stop + 1 < end && *stop == '\r') {
      std::size_t length = static_cast<std::size_t>(stop - from);
      if (length > static_cast<std::size_t>(MaxLineLength)) FailRun(ErrIllegalFunctionCall);
      // Skips the line end as well: "AB" with CR LF advances by 4, with a bare CR by 3.
      channel.position += length + 1 + (stop[1] == '\n' ? 1 : 0);
      return {from, length};
    }
  }
  return ReadLineSlowly(channel);
}

Text ReadLine(int number) { return Text(ReadLineView(number)); }

void WriteText(int number, std::string_view text, bool endLine) {
  FileChannel& channel = OpenNumber(number);
  if (channel.mode != Mode::Output) FailRun(ErrBadFileMode);
  for (;;) {
    // May be 0 after a text that fitted exactly: nothing is copied, the buffer is written, and the
    // next round continues.
    std::size_t room = BufferSize - channel.position;
    std::size_t part = text.size() < room ? text.size() : room;
    std::memcpy(channel.buffer.get() + channel.position, text.data(), part);
    channel.position += part;
    text.remove_prefix(part);
    if (text.empty()) break;
    WriteBuffer(channel);
  }
  if (endLine) {
    // CR and LF need two free bytes: at position 65535 only one is left, so the buffer is written
    // first.
    if (BufferSize - channel.position < 2) WriteBuffer(channel);
    channel.buffer[channel.position++] = '\r';
    channel.buffer[channel.position++] = '\n';
  }
}

}  // namespace spaltier

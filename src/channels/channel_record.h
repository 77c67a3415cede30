// The record of an open channel and the channel table, shared by the channel
// operations (channels.cc) and the line reader (line_reader.cc) only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace spaltier {

inline constexpr int MaxChannel = 255;
// Output channels gather this much before a write.
inline constexpr std::size_t OutputBlock = 64 * 1024;
// Input channels read blocks of this size. A line may reach over several
// blocks; the reader moves what it holds of the line to the buffer's front
// before it reads the next block, so that every line is handed out in place.
inline constexpr std::size_t InputBlock = 1024 * 1024;
// The reader looks at the buffer in chunks of this size; the buffer has one
// chunk of room behind the block, so a chunk is never read beyond it.
inline constexpr std::size_t ChunkSize = 64;
// One mask for each chunk of the block and for the chunk of room behind it.
inline constexpr std::size_t InputMasks = InputBlock / ChunkSize + 1;
inline constexpr std::size_t NoHold = ~std::size_t{0};
static_assert(InputBlock % ChunkSize == 0 && OutputBlock % ChunkSize == 0);

enum class Mode { Random, Input, Output };

struct FileChannel {
  int number = 0;
  platform::FileIdentity identity;
  Mode mode = Mode::Input;
  int handle = -1;
  std::unique_ptr<char[]> buffer;
  // Input: buffer[position..filled) holds the bytes not yet taken. Output:
  // buffer[0..position) waits to be written.
  std::size_t position = 0;
  std::size_t filled = 0;
  // Input: off once the end of the file is found (a read brought nothing, or
  // the byte 26 was met); then no more is read.
  bool moreData = false;
  // Input: where the view TakeLines handed out last begins.
  std::size_t taken = 0;
  // Input: the first byte of the held lines (NoHold when none are held), and
  // how far they moved since HeldLinesMoved was last asked.
  std::size_t held = NoHold;
  std::size_t heldMoved = 0;
  // Input: the line-byte masks of the buffer's chunks (masks[k] for the 64
  // bytes from k * 64 on, one bit each), made as the reader gets to them:
  // masks[maskedFrom..maskedTo) hold for the bytes as they are now from the
  // reading position on. Reading a block drops them all; closing up a line
  // in place changes only bytes before the reading position, whose bits are
  // never looked at again.
  std::unique_ptr<std::uint64_t[]> masks;
  std::size_t maskedFrom = 0;
  std::size_t maskedTo = 0;
};

extern std::array<std::unique_ptr<FileChannel>, MaxChannel + 1> channels;

// The open channel of that number; "Falscher Dateiname oder Dateinummer"
// when it is not open.
FileChannel& OpenNumber(int number);

}  // namespace spaltier

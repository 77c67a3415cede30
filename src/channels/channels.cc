#include "channels/channels.h"

#include <cstring>
#include <new>
#include <string>

#include "channels/channel_record.h"
#include "channels/file_errors.h"
#include "channels/messages.h"
#include "channels/stops.h"
#include "channels/waits.h"
#include "platform/platform.h"

namespace spaltier {

std::array<std::unique_ptr<FileChannel>, MaxChannel + 1> channels;

FileChannel& OpenNumber(int number) {
  if (number < 1 || number > MaxChannel || !channels[number]) FailRun(ErrBadFileNameOrNumber);
  return *channels[number];
}

namespace {

using platform::Fault;

// Closes the file and frees the number before a report about it.
void Drop(FileChannel& channel) {
  int number = channel.number;
  platform::CloseFile(channel.handle);
  channels[number].reset();
}

// A write failed: the file keeps the bytes that reached it and is closed
// before the report.
[[noreturn]] void FailWrite(FileChannel& channel, Fault fault) {
  Drop(channel);
  FailRun(FileErrorNumber(fault, FileOperation::Transfer));
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void CheckName(std::string_view name) {
  for (std::size_t at = 0; at < name.size(); ++at) {
    char c = name[at];
    unsigned char byte = static_cast<unsigned char>(c);
    // The colon of a drive letter is part of the name.
    if (c == ':' && at == 1 && IsLetter(name[0])) continue;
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

// Opens with the break taken while the open waits (a FIFO without its other
// end).
platform::OpenResult OpenWaiting(const std::string& path, platform::Access access) {
  return RetryBrokenWaits([&] { return platform::OpenFileFor(path, access); });
}

int OpenChannelFile(const std::string& path, Mode mode) {
  using platform::Access;
  Access access = mode == Mode::Random ? Access::ReadWrite
                                       : (mode == Mode::Input ? Access::Read : Access::Write);
  platform::OpenResult opened = OpenWaiting(path, access);
  if (opened.fault == Fault::NotFound && mode != Mode::Input) {
    Create(path, mode);
    opened = OpenWaiting(path, access);
  }
  // Random mode narrows its access when denied, also by another program's
  // lock: a reader's shared lock still admits reading.
  auto narrower = [](Fault fault) { return fault == Fault::Denied || fault == Fault::Locked; };
  if (narrower(opened.fault) && mode == Mode::Random) {
    opened = OpenWaiting(path, Access::Write);
    if (narrower(opened.fault)) opened = OpenWaiting(path, Access::Read);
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

// Writes bytes[done..size) to the channel's file, or ends the run. When
// bytes is the channel's buffer, what reached the file leaves it, also when
// the break ends the wait for the rest: the ending's closing writes only
// the rest.
void WriteBlock(FileChannel& channel, const char* bytes, std::size_t size, std::size_t done) {
  const bool own = bytes == channel.buffer.get();
  // A FIFO or pipe that takes no more breaks the wait. At the ending of a
  // broken run or of one ended by a signal, the reader that takes no more is
  // not waited for, and the bytes it did not take are reported lost; the
  // signal that ends the run is not taken again there: the channel is
  // dropped, and the ending goes on.
  platform::IoResult written = RetryBrokenWaits(
      [&] {
        platform::IoResult wrote = platform::WriteBytes(channel.handle, bytes + done, size - done);
        done += wrote.bytes;
        if (own) {
          std::size_t left = size - done;
          if (left > 0 && done > 0) std::memmove(channel.buffer.get(), bytes + done, left);
          channel.position = left;
          size = left;
          done = 0;
        }
        return wrote;
      },
      [] { return platform::WaitsCut(); });
  if (written.fault != Fault::None) FailWrite(channel, written.fault);
}

// Writes what is buffered.
void WriteBuffer(FileChannel& channel) {
  if (channel.position == 0) return;
  WriteBlock(channel, channel.buffer.get(), channel.position, 0);
  channel.position = 0;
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
  if (opened == Mode::Output) {
    platform::FileIdentity existing;
    if (platform::NameIdentity(path, existing)) {
      for (const auto& other : channels) {
        if (other && other->identity == existing) FailRun(ErrFileAlreadyOpen);
      }
    }
  }
  int handle = OpenChannelFile(path, opened);
  if (opened == Mode::Output) {
    // The old contents go now: a run that ends before its first write leaves
    // an empty file, never the last run's bytes.
    Fault fault = platform::TruncateFile(handle);
    if (fault != Fault::None) {
      platform::CloseFile(handle);
      FailRun(FileErrorNumber(fault, FileOperation::Transfer));
    }
  }
  auto channel = std::unique_ptr<FileChannel>(new (std::nothrow) FileChannel);
  std::size_t size = opened == Mode::Input ? InputBlock + ChunkSize
                                           : (opened == Mode::Output ? OutputBlock : ChunkSize);
  char* buffer = channel ? new (std::nothrow) char[size]() : nullptr;
  if (buffer != nullptr) channel->buffer.reset(buffer);
  if (buffer != nullptr && opened == Mode::Input) {
    channel->masks.reset(new (std::nothrow) std::uint64_t[InputMasks]);
  }
  if (buffer == nullptr || (opened == Mode::Input && !channel->masks)) {
    platform::CloseFile(handle);
    FailRun(ErrOutOfMemory);
  }
  channel->number = number;
  channel->identity = platform::HandleIdentity(handle);
  channel->mode = opened;
  channel->handle = handle;
  channel->moreData = opened == Mode::Input;
  channels[number] = std::move(channel);
}

void CloseChannel(int number) {
  if (number < 1 || number > MaxChannel || !channels[number]) return;
  FileChannel& channel = *channels[number];
  if (channel.mode == Mode::Output) WriteBuffer(channel);
  Fault fault = platform::CloseFile(channel.handle);
  channels[number].reset();
  if (fault != Fault::None) {
    FailRun(FileErrorNumber(fault, FileOperation::Transfer));
  }
}

FileState ChannelFileState(int number) {
  FileChannel& channel = OpenNumber(number);
  platform::FileStamp stamp = platform::HandleStamp(channel.handle);
  return {stamp.identity.device, stamp.identity.inode, stamp.size, stamp.modified};
}

bool ChannelNamedBy(int number, std::string_view name) {
  FileChannel& channel = OpenNumber(number);
  platform::FileIdentity named;
  return platform::NameIdentity(std::string(name), named) && named == channel.identity;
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
  if (channel.mode == Mode::Output) WriteBuffer(channel);
  platform::SizeResult size = platform::FileSize(channel.handle);
  if (size.fault != Fault::None) FailRun(FileErrorNumber(size.fault, FileOperation::Transfer));
  return size.size;
}

void WriteText(int number, std::string_view text, bool endLine) {
  FileChannel& channel = OpenNumber(number);
  if (channel.mode != Mode::Output) FailRun(ErrBadFileMode);
  for (;;) {
    std::size_t room = OutputBlock - channel.position;
    std::size_t part = text.size() < room ? text.size() : room;
    std::memcpy(channel.buffer.get() + channel.position, text.data(), part);
    channel.position += part;
    text.remove_prefix(part);
    if (text.empty()) break;
    WriteBuffer(channel);
  }
  if (endLine) {
    if (OutputBlock - channel.position < 2) WriteBuffer(channel);
    channel.buffer[channel.position++] = '\r';
    channel.buffer[channel.position++] = '\n';
  }
}

char* OutputRoom(int number, std::size_t& room) {
  FileChannel& channel = OpenNumber(number);
  if (channel.mode != Mode::Output) FailRun(ErrBadFileMode);
  room = OutputBlock - channel.position;
  return channel.buffer.get() + channel.position;
}

void UseOutputRoom(int number, std::size_t count) {
  FileChannel& channel = OpenNumber(number);
  if (count > OutputBlock - channel.position) FailRun(ErrIllegalFunctionCall);
  channel.position += count;
}

}  // namespace spaltier

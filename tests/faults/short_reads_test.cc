// The line reader on reads that bring less than a block, as from a pipe or a
// FIFO: a short read is scripted as an interrupted wait at a byte of the
// file, so the next read starts there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channels/channels.h"
#include "fake_platform.h"
#include "fake_run.h"

namespace spaltier::faults {
namespace {

using platform::Fault;

// The reader keeps the line-byte masks of the buffer's chunks it has looked
// at. Here reads of less than a block leave chunks half filled; the next
// read puts new bytes where the masks were made of old ones, in the moved
// buffer and, with the lines at its front held, behind them in place. The
// new bytes must be looked at afresh, at every place of a chunk.
TEST_F(FakeTest, ReadsOfLessThanABlockAreLookedAtAfresh) {
  // 992 bytes of a line, the first read ending 5 bytes into the next line;
  // that line's start moves to the front, the second read brings its rest
  // and lines up to a line end at cut; the third read brings the rest.
  const std::string first = std::string(990, 'a') + "\r\n" + "PPPPPPPPPP\r\n";
  const std::string tail = "x\r\nyy\r\nzzz\r\n" + std::string(100, 'w') + "\r\nend\r\n";
  for (std::size_t cut = 1070; cut < 1070 + 64; ++cut) {
    for (bool hold : {false, true}) {
      SCOPED_TRACE(testing::Message() << "cut " << cut << (hold ? ", held" : ""));
      fake::Reset();
      const std::string lineOfB(cut - first.size() - 2, 'b');
      fake::PutFile("in.txt", first + lineOfB + "\r\n" + tail);
      fake::FailCall(fake::Call::Read, "in.txt", Fault::Interrupted, 997);
      fake::FailCall(fake::Call::Read, "in.txt", Fault::Interrupted,
                     static_cast<std::int64_t>(cut));
      OpenChannel("I", 1, "in.txt");
      std::vector<std::string> lines;
      lines.emplace_back(ReadLineView(1));
      std::string_view moved = ReadLineView(1);
      lines.emplace_back(moved);
      if (hold) HoldLines(1, moved.data());
      while (!ChannelAtEnd(1)) lines.emplace_back(ReadLineView(1));
      CloseChannel(1);
      const std::vector<std::string> expected = {
          std::string(990, 'a'), "PPPPPPPPPP", lineOfB, "x", "yy", "zzz",
          std::string(100, 'w'), "end"};
      ASSERT_EQ(lines.size(), expected.size());
      for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i], expected[i]) << "line " << i;
      }
    }
  }
}

}  // namespace
}  // namespace spaltier::faults

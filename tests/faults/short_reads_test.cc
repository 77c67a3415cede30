// The line reader on reads that bring less than a block, as from a pipe or a
// FIFO: a short read is scripted as an interrupted wait at a byte of the
// file, so the next read starts there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"
#include "fake_run.h"
#include "text/channels.h"

namespace spaltier::faults {
namespace {

using platform::Fault;

// The reader keeps the line-byte mask of the chunk the last line ended in.
// Here a read brings more bytes behind the held lines at the front of the
// buffer without moving them, right where the last line ended: the bytes
// behind that line end, which were old bytes of an earlier block when the
// mask was made, are new now, so the mask must not be used again.
TEST_F(FakeTest, ANewReadBehindHeldLinesAtTheFrontIsReadAfresh) {
  // 992 bytes of a line, the first read ending 5 bytes into the next line;
  // that line's start moves to the front, the second read brings its rest
  // and lines up to a line end at cut; the third read brings the rest.
  const std::string first = std::string(990, 'a') + "\r\n" + "PPPPPPPPPP\r\n";
  const std::string tail = "x\r\nyy\r\nzzz\r\n" + std::string(100, 'w') + "\r\nend\r\n";
  for (std::size_t cut = 1070; cut < 1070 + 64; ++cut) {
    SCOPED_TRACE(cut);
    fake::Reset();
    std::string file = first + std::string(cut - first.size() - 2, 'b') + "\r\n" + tail;
    fake::PutFile("in.txt", file);
    fake::FailCall(fake::Call::Read, "in.txt", Fault::Interrupted, 997);
    fake::FailCall(fake::Call::Read, "in.txt", Fault::Interrupted, static_cast<std::int64_t>(cut));
    OpenChannel("I", 1, "in.txt");
    std::vector<std::string> lines;
    lines.emplace_back(ReadLineView(1));
    std::string_view moved = ReadLineView(1);
    lines.emplace_back(moved);
    HoldLines(1, moved.data());
    while (!ChannelAtEnd(1)) lines.emplace_back(ReadLineView(1));
    CloseChannel(1);
    std::vector<std::string> expected = {std::string(990, 'a'), "PPPPPPPPPP",
                                         std::string(cut - first.size() - 2, 'b')};
    for (const char* line : {"x", "yy", "zzz"}) expected.emplace_back(line);
    expected.push_back(std::string(100, 'w'));
    expected.emplace_back("end");
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], expected[i]) << "line " << i;
  }
}

}  // namespace
}  // namespace spaltier::faults

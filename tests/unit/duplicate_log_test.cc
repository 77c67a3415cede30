// What a log line holds in the text store, under a store just large enough.
#include "convert/duplicate_log.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <string>

#include "channels/messages.h"
#include "state/files.h"
#include "text_test_support.h"
#include "values/texts.h"

namespace spaltier {
namespace {

using testing::FailureOf;

class DuplicateLogTest : public testing::FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    OpenChannel("O", LogChannel, Path("log"));
  }
  // Runs call under a store of room bytes more than the texts hold now.
  template <typename Call>
  int FailureWithRoom(std::size_t room, Call call) {
    std::size_t previous = SetTextStoreCapacity(TextStoreUsed() + room);
    int error = FailureOf(call);
    SetTextStoreCapacity(previous);
    return error;
  }
};

// The report of a repeat holds the most a log line may hold: with the
// longest counts, it needs every byte of LogLineStoreNeed, the trace line
// of the same value no more. A short value leaves the number's text, held
// beside the line while it is appended, as the peak.
TEST_F(DuplicateLogTest, ALogLineNeedsAtMostItsStoreNeed) {
  struct Case {
    std::size_t name, value;
  } cases[] = {{1, 0}, {1, 8}, {1, 9}, {1, 10}, {1, 40}, {40, 3}, {200, 30000}, {3, 32700}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.name) + " " + std::to_string(c.value));
    Text name(std::string(c.name, 'N'));
    std::string value(c.value, 'v');
    std::size_t need = LogLineStoreNeed(c.name, c.value);
    RunCounters counters;
    counters.entryCount = 16777215;  // " 1.677722E+07": the longest text of a count
    EXPECT_EQ(FailureWithRoom(need, [&] { ReportDuplicate(name, -32768, value, counters); }), 0);
    EXPECT_EQ(FailureWithRoom(need, [&] { TraceField(name, value); }), 0);
    EXPECT_EQ(FailureWithRoom(need - 1, [&] { ReportDuplicate(name, -32768, value, counters); }),
              ErrOutOfStringSpace);
  }
}

}  // namespace
}  // namespace spaltier

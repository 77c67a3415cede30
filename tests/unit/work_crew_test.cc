// The crew that works on pieces while the calling thread takes the results
// in file order: every piece is taken after its job and in order, taking
// can stop early, a failure while taking leaves no job running, and a job
// that fails hands its failure to the caller: of several, that of the
// lowest piece, and none of a piece the caller never got to. Memory the
// caller cannot get ends the crew's threads, and the pieces built ahead
// are dropped.
#include "crew/work_crew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace spaltier {
namespace {

// Jobs of uneven length, so that pieces finish out of order.
void UnevenWork(std::size_t piece) {
  std::this_thread::sleep_for(std::chrono::microseconds((piece * 7919) % 300));
}

TEST(WorkCrew, EveryPieceIsTakenOnceInOrderAfterItsJob) {
  for (std::size_t count : {0u, 1u, 2u, 3u, 17u, 200u}) {
    SCOPED_TRACE(count);
    std::vector<std::atomic<int>> ran(count);
    std::vector<std::size_t> taken;
    bool takenAfterJob = true;
    RunPiecesInOrder(
        count,
        [&](std::size_t k) {
          UnevenWork(k);
          ran[k].fetch_add(1);
        },
        [&](std::size_t k) {
          takenAfterJob = takenAfterJob && ran[k].load() == 1;
          taken.push_back(k);
          return true;
        });
    EXPECT_TRUE(takenAfterJob);
    ASSERT_EQ(taken.size(), count);
    for (std::size_t k = 0; k < count; ++k) {
      EXPECT_EQ(taken[k], k);
      EXPECT_EQ(ran[k].load(), 1) << "piece " << k;
    }
  }
}

// A job still running when the call returns would write into pieces its
// caller has already let go.
TEST(WorkCrew, StoppingOrFailingWhileTakingLeavesNoJobRunning) {
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "take throws" : "take stops");
    for (int round = 0; round < 20; ++round) {
      std::atomic<int> running{0};
      std::size_t lastTaken = 0;
      auto job = [&](std::size_t k) {
        running.fetch_add(1);
        UnevenWork(k);
        running.fetch_sub(1);
      };
      auto take = [&](std::size_t k) {
        lastTaken = k;
        if (k < 5) return true;
        if (fail) throw std::runtime_error("the run ends");
        return false;
      };
      bool threw = false;
      try {
        RunPiecesInOrder(100, job, take);
      } catch (const std::runtime_error&) {
        threw = true;
      }
      EXPECT_EQ(threw, fail);
      EXPECT_EQ(lastTaken, 5u);
      EXPECT_EQ(running.load(), 0);
    }
  }
  // The crew is ready for the next round.
  std::atomic<int> ran{0};
  RunPieces(50, [&](std::size_t) { ran.fetch_add(1); });
  EXPECT_EQ(ran.load(), 50);
}

// A job that runs out of memory on a thread of the crew must not end the
// process there: the caller learns of it, once no job runs any more, and
// in place of taking that piece.
TEST(WorkCrew, AJobWithoutMemoryReachesTheCallerInPlaceOfItsPiece) {
  for (std::size_t failing : {0u, 3u, 99u}) {
    SCOPED_TRACE(failing);
    std::atomic<int> running{0};
    auto job = [&](std::size_t k) {
      running.fetch_add(1);
      UnevenWork(k);
      running.fetch_sub(1);
      if (k == failing) throw std::bad_alloc();
    };
    EXPECT_FALSE(RunPieces(100, job));
    EXPECT_EQ(running.load(), 0);
    std::size_t taken = 0;
    EXPECT_FALSE(RunPiecesInOrder(100, job, [&](std::size_t) { return ++taken > 0; }));
    EXPECT_EQ(taken, failing) << "pieces taken before the failing one";
    EXPECT_EQ(running.load(), 0);
  }
}

// What the failing jobs below throw: the piece that failed.
struct PieceFailure {
  std::size_t piece;
};

// The piece whose failure run threw: PieceFailure's piece, BadAlloc when
// it returned false (a job out of memory), None when it returned true.
constexpr std::size_t None = ~std::size_t{0};
constexpr std::size_t BadAlloc = None - 1;
std::size_t FailureOf(const std::function<bool()>& run) {
  try {
    return run() ? None : BadAlloc;
  } catch (const PieceFailure& failure) {
    return failure.piece;
  }
}

// Taken one by one, the pieces would meet the failure of the lowest failing
// piece first: the caller gets that one, also when pieces behind it fail
// first. The lowest fails late, those behind it at once (the last of them
// out of memory); from round to round the lowest is another piece, so that
// the crew, the caller while it waits, or the caller on its own runs it.
TEST(WorkCrew, TheLowestFailingPieceIsTheFailureReported) {
  constexpr std::size_t Count = 64;
  const std::size_t lowestPieces[] = {0, 1, 2, 5, 17, 40, 61};
  for (int round = 0; round < 300; ++round) {
    const std::size_t lowest = lowestPieces[static_cast<std::size_t>(round) % 7];
    SCOPED_TRACE("round " + std::to_string(round) + ", lowest failing piece " +
                 std::to_string(lowest));
    std::atomic<int> running{0};
    auto job = [&](std::size_t k) {
      running.fetch_add(1);
      bool fails = k == lowest || (k > lowest && k % 3 == 0);
      if (k == lowest) {
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      } else if (!fails) {
        UnevenWork(k % 4);
      }
      running.fetch_sub(1);
      if (k == Count - 1) throw std::bad_alloc();
      if (fails) throw PieceFailure{k};
    };
    EXPECT_EQ(FailureOf([&] { return RunPieces(Count, job); }), lowest);
    EXPECT_EQ(running.load(), 0);
    std::size_t taken = 0;
    EXPECT_EQ(FailureOf([&] {
                return RunPiecesInOrder(Count, job,
                                        [&](std::size_t k) { return ++taken == k + 1; });
              }),
              lowest);
    EXPECT_EQ(taken, lowest) << "pieces taken before the failing one";
    EXPECT_EQ(running.load(), 0);
  }
}

// Pieces behind the last one taken are not taken one by one: their failures
// stay in their round, and the next rounds run and take every piece.
TEST(WorkCrew, AFailureBehindThePiecesTakenStaysInItsRound) {
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    auto failingBehind = [](std::size_t k) {
      if (k >= 10) throw std::bad_alloc();
      UnevenWork(k);
    };
    EXPECT_EQ(FailureOf([&] {
                return RunPiecesInOrder(100, failingBehind, [](std::size_t k) { return k < 3; });
              }),
              None);
    std::atomic<int> ran{0};
    EXPECT_EQ(FailureOf([&] { return RunPieces(100, [&](std::size_t) { ran.fetch_add(1); }); }),
              None);
    EXPECT_EQ(ran.load(), 100);
    std::size_t taken = 0;
    EXPECT_EQ(FailureOf([&] {
                return RunPiecesInOrder(
                    100, [](std::size_t) {}, [&](std::size_t) { return ++taken > 0; });
              }),
              None);
    EXPECT_EQ(taken, 100u);
  }
}

// Pieces pay where the first 32 KB of the lines hold at least 32 line ends,
// lines of 1 KB on average; tables of longer lines are read one by one.
TEST(WorkCrew, PiecesPayOnlyWhereLinesAreShort) {
  auto lines = [](std::size_t count, std::size_t length) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) bytes.append(length - 2, 'x').append("\r\n");
    return bytes;
  };
  struct Case {
    const char* what;
    std::string lines;
    bool pay;
  } cases[] = {
      {"lines of 40 bytes", lines(2000, 40), true},
      {"32 lines of 1 KB", lines(32, 1024), true},
      {"the 32nd line ends one byte behind the first 32 KB",
       std::string(2, 'x').append(lines(32, 1024)), false},
      {"31 lines, then the rest of the view", lines(31, 1024).append(70000, 'y'), false},
      {"lines of 30 KB", lines(40, 30000), false},
      {"line ends LF only", std::string(50000, '\n'), false},
      {"nothing", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PiecesPay(c.lines), c.pay);
  }
}

// Memory that the calling thread cannot get makes the allocation call the
// new-handler: here it is called as an allocation would. Each case runs in
// a process of its own, since the crew's threads end for good.
class WorkCrewMemoryDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (CrewSize() < 2) GTEST_SKIP() << "one core: no crew";
  }
};

constexpr std::int64_t LargeTable = std::int64_t{1} << 30;

// Starts the crew; exits with 2 when no thread could be started.
void StartCrew() {
  RunPieces(8, [](std::size_t) {});
  if (!CrewWorksOn(LargeTable) || std::get_new_handler() == nullptr) std::exit(2);
}

// The cases, each exiting with 0 when it holds.
void WhileTaking() {
  StartCrew();
  constexpr std::size_t Count = 64;
  std::vector<std::atomic<int>> dropped(Count);
  std::atomic<int> running{0};
  std::size_t taken = 0;
  bool whole = RunPiecesInOrder(
      Count,
      [&](std::size_t k) {
        running.fetch_add(1);
        UnevenWork(k);
        running.fetch_sub(1);
      },
      [&](std::size_t k) {
        if (k == 5) std::get_new_handler()();  // the crew ends; tried again
        ++taken;
        return true;
      },
      [&](std::size_t k) { dropped[k].fetch_add(1); });
  bool ok = !whole && taken == 6 && running.load() == 0 && dropped[5].load() == 0;
  for (std::size_t k = 0; k < Count; ++k) ok = ok && (k == 5 || dropped[k].load() == 1);
  // No handler any more: a later failure is the run's; the passes go
  // on alone, line by line.
  ok = ok && std::get_new_handler() == nullptr && !CrewWorksOn(LargeTable);
  std::exit(ok ? 0 : 1);
}

void BetweenRounds() {
  StartCrew();
  std::get_new_handler()();
  const std::thread::id caller = std::this_thread::get_id();
  bool alone = true;
  std::vector<int> order;
  bool whole = RunPiecesInOrder(
      20,
      [&](std::size_t k) {
        alone = alone && std::this_thread::get_id() == caller;
        order.push_back(static_cast<int>(k));
      },
      [&](std::size_t k) {
        order.push_back(100 + static_cast<int>(k));
        return true;
      },
      [&](std::size_t k) { order.push_back(200 + static_cast<int>(k)); });
  std::vector<int> expected;
  for (int k = 0; k < 20; ++k) expected.insert(expected.end(), {k, 100 + k, 200 + k});
  bool ok = whole && alone && order == expected && std::get_new_handler() == nullptr &&
            !CrewWorksOn(LargeTable);
  std::exit(ok ? 0 : 1);
}

void InAJob() {
  StartCrew();
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> onCaller{false}, onCrew{false};
  auto job = [&](std::size_t k) {
    UnevenWork(k);
    if (k % 3 != 2) return;
    (std::this_thread::get_id() == caller ? onCaller : onCrew).store(true);
    std::get_new_handler()();  // throws std::bad_alloc
  };
  bool ok = true;
  for (int round = 0; round < 20 && !(onCaller.load() && onCrew.load()); ++round) {
    ok = ok && !RunPieces(64, job);
  }
  ok = ok && onCaller.load() && onCrew.load() && std::get_new_handler() != nullptr &&
       CrewWorksOn(LargeTable);
  std::exit(ok ? 0 : 1);
}

// While a piece is taken: the crew's threads end, every other piece is
// dropped, and the call returns false once that piece is taken, with none
// taken behind it. The pieces after it find the caller alone.
TEST_F(WorkCrewMemoryDeathTest, MemoryShortWhileTakingEndsTheCrewAndDropsTheOtherPieces) {
  EXPECT_EXIT(WhileTaking(), ::testing::ExitedWithCode(0), "");
}

// Between rounds: the crew's threads end, and the rounds after it run on
// the caller, each piece dropped once taken.
TEST_F(WorkCrewMemoryDeathTest, MemoryShortBetweenRoundsLeavesTheCallerAlone) {
  EXPECT_EXIT(BetweenRounds(), ::testing::ExitedWithCode(0), "");
}

// On a thread of the crew, and in a job on the caller's, the handler fails
// the allocation: the job fails, and the crew stays.
TEST_F(WorkCrewMemoryDeathTest, MemoryShortInAJobFailsTheJobAndKeepsTheCrew) {
  EXPECT_EXIT(InAJob(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace spaltier

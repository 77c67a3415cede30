// The crew that works on pieces while the calling thread takes the results
// in file order: every piece is taken after its job and in order, taking
// can stop early, a failure while taking leaves no job running, and a job
// that fails hands its failure to the caller.
#include "text/work_crew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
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
// process there: the caller gets the failure, once no job runs any more,
// and in place of taking that piece.
TEST(WorkCrew, WhatAJobThrowsReachesTheCaller) {
  for (std::size_t failing : {0u, 3u, 99u}) {
    SCOPED_TRACE(failing);
    std::atomic<int> running{0};
    auto job = [&](std::size_t k) {
      running.fetch_add(1);
      UnevenWork(k);
      running.fetch_sub(1);
      if (k == failing) throw std::bad_alloc();
    };
    EXPECT_THROW(RunPieces(100, job), std::bad_alloc);
    EXPECT_EQ(running.load(), 0);
    std::size_t taken = 0;
    EXPECT_THROW(RunPiecesInOrder(100, job, [&](std::size_t) { return ++taken > 0; }),
                 std::bad_alloc);
    EXPECT_EQ(taken, failing) << "pieces taken before the failing one";
    EXPECT_EQ(running.load(), 0);
  }
}

}  // namespace
}  // namespace spaltier

// The keyboard and the closing key wait, with the test standing in for the
// key reader: the order of the keys and of the reader's drop of the typed
// keys decides, and no output can hold up the reader.
#include "channels/keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "channels/console.h"
#include "platform/platform.h"
#include "text_test_support.h"

namespace spaltier {
namespace {

using namespace std::chrono_literals;

class KeyboardTest : public testing::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    SimulateKeyReader(true);
  }
  void TearDown() override {
    SimulateKeyReader(false);
    ConsoleTest::TearDown();
  }
};

// Polls until the condition holds, for at most the bound.
template <typename Condition>
bool Within(std::chrono::milliseconds bound, Condition condition) {
  auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The closing key wait on a thread of its own.
struct KeyWait {
  std::atomic<bool> ended{false};
  std::thread thread{[this] {
    WaitForKeyPress();
    ended = true;
  }};
  ~KeyWait() {
    if (!ended) FeedInterrupt();
    thread.join();
  }
  // The wait has not ended within a while (it has to take some time).
  bool StillWaiting() {
    std::this_thread::sleep_for(300ms);
    return !ended;
  }
  bool EndsSoon() {
    return Within(5000ms, [this] { return ended.load(); });
  }
};

TEST_F(KeyboardTest, OnlyAKeyTypedAfterTheReadersDropEndsTheWait) {
  KeyWait wait;
  ASSERT_TRUE(Within(5000ms, KeyWaitArmed));
  // Read by the reader before it carried out the drop: typed before the
  // prompt, or during the pause after it.
  FeedKey('a');
  EXPECT_TRUE(wait.StillWaiting());
  FeedKey(platform::KeysDiscarded);
  EXPECT_TRUE(wait.StillWaiting());
  FeedKey('b');
  EXPECT_TRUE(wait.EndsSoon());
}

TEST_F(KeyboardTest, KeysBeforeTheWaitNeverCount) {
  FeedKey('a');
  FeedKey(platform::KeysDiscarded);
  FeedKey('b');  // typed before the prompt: in the keyboard buffer
  KeyWait wait;
  ASSERT_TRUE(Within(5000ms, KeyWaitArmed));
  EXPECT_TRUE(wait.StillWaiting());
  FeedKey(platform::KeysDiscarded);
  FeedKey('c');
  EXPECT_TRUE(wait.EndsSoon());
}

TEST_F(KeyboardTest, ASignalEndsTheWaitAsAKeyDoes) {
  struct Case {
    const char* what;
    void (*signal)();
  } cases[] = {
      {"interrupt", [] { FeedInterrupt(); }},
      {"SIGTERM", [] { FeedTermination(15); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimulateKeyReader(true);
    KeyWait wait;
    ASSERT_TRUE(Within(5000ms, KeyWaitArmed));
    EXPECT_TRUE(wait.StillWaiting());
    c.signal();
    EXPECT_TRUE(wait.EndsSoon());
  }
}

TEST_F(KeyboardTest, ATerminatingSignalEndsThePauseAndTheRun) {
  FeedKey(19);  // Ctrl+S
  std::promise<RunEnded> ending;
  std::thread run([&] {
    try {
      StatementCheck();
      ending.set_value(RunEnded{RunEnding::Normal});
    } catch (const RunEnded& ended) {
      ending.set_value(ended);
    }
  });
  std::future<RunEnded> ended = ending.get_future();
  EXPECT_EQ(ended.wait_for(300ms), std::future_status::timeout) << "the pause did not hold";
  FeedTermination(1);
  ASSERT_EQ(ended.wait_for(5s), std::future_status::ready);
  run.join();
  RunEnded result = ended.get();
  EXPECT_EQ(result.ending, RunEnding::Signal);
  EXPECT_EQ(result.signalNumber, 1);
}

TEST_F(KeyboardTest, AnInterruptThatComesDuringAKeyIsNeverLost) {
  // The key (on the reader's thread) and the interrupt signal (on another
  // core) both update the flag that the statement check looks at; they are
  // made to cross many times, at shifting distances. However they cross,
  // the flag is on afterwards: the break is not lost.
  constexpr int Rounds = 2000000;
  std::atomic<int> started{0};
  std::atomic<int> signalled{0};
  volatile int delay = 0;
  std::thread signaller([&] {
    for (int round = 1; round <= Rounds; ++round) {
      while (started.load(std::memory_order_acquire) != round) std::this_thread::yield();
      for (int spin = 0; spin < round * 7 % 40; ++spin) delay = spin;
      FeedInterrupt();
      signalled.store(round, std::memory_order_release);
    }
  });
  int lost = 0;
  for (int round = 1; round <= Rounds; ++round) {
    SimulateKeyReader(true);  // nothing pending
    started.store(round, std::memory_order_release);
    FeedKey('x');
    while (signalled.load(std::memory_order_acquire) != round) std::this_thread::yield();
    if (!keyEventPending.load()) ++lost;
  }
  signaller.join();
  EXPECT_EQ(lost, 0) << "interrupts lost in " << Rounds << " crossings";
}

// Standard output replaced by a pipe that nobody reads, filled to the brim:
// a write to it blocks until Drain.
class BlockedOutput {
 public:
  BlockedOutput() {
    fflush(stdout);
    saved_ = dup(1);
    if (pipe(ends_) != 0) return;
    fcntl(ends_[1], F_SETFL, O_NONBLOCK);
    char block[4096] = {};
    while (write(ends_[1], block, sizeof block) > 0) {
    }
    fcntl(ends_[1], F_SETFL, 0);
    dup2(ends_[1], 1);
  }
  void Drain() {
    fcntl(ends_[0], F_SETFL, O_NONBLOCK);
    draining_ = std::thread([this] {
      char block[4096];
      while (!stop_) {
        if (read(ends_[0], block, sizeof block) <= 0) std::this_thread::sleep_for(1ms);
      }
    });
  }
  ~BlockedOutput() {
    dup2(saved_, 1);
    stop_ = true;
    if (draining_.joinable()) draining_.join();
    close(saved_);
    close(ends_[0]);
    close(ends_[1]);
  }

 private:
  int saved_ = -1;
  int ends_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  std::thread draining_;
};

TEST_F(KeyboardTest, ABlockedScreenNeverHoldsUpTheKeyReader) {
  // Nothing may be reported while standard output is blocked: the results
  // are looked at afterwards.
  bool keyTaken = false;
  bool pauseEnded = false;
  {
    StartConsole(ConsoleMode::Stream, "");
    PrintText("held", false);
    FeedKey(19);  // Ctrl+S: the pause shows what is buffered, which blocks
    BlockedOutput blocked;
    std::thread run([] { StatementCheck(); });
    std::this_thread::sleep_for(200ms);
    std::future<void> key = std::async(std::launch::async, [] { FeedKey('x'); });
    keyTaken = key.wait_for(3s) == std::future_status::ready;
    blocked.Drain();
    run.join();
    pauseEnded = true;
  }
  CaptureConsole(ConsoleMode::Stream, "", &captured);
  EXPECT_TRUE(keyTaken) << "the key reader waited for the blocked output";
  EXPECT_TRUE(pauseEnded);
}

}  // namespace
}  // namespace spaltier

// The keys while the run goes on, as the statement check takes them: the
// break, the pause and what ends it, the printer echo, and the closing key
// wait, which no key typed before its prompt ends.
#include "channels/keyboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "channels/console.h"
#include "channels/messages.h"
#include "fake_run.h"

namespace spaltier::faults {
namespace {

constexpr unsigned char CtrlC = 3;
constexpr unsigned char CtrlP = 16;
constexpr unsigned char CtrlS = 19;

class KeyboardTest : public FakeTest {
 protected:
  void SetUp() override {
    FakeTest::SetUp();
    fake::SetTerminal(true, true);
    ASSERT_TRUE(StartKeyboard());
    CaptureConsole(ConsoleMode::Stream, "", &shown);
  }
  void TearDown() override {
    StopKeyboard();
    CaptureConsole(ConsoleMode::Stream, "", &shown);
    FakeTest::TearDown();
  }

  // The statement check: 0 when it returned, else the number of the ending.
  int Check() {
    try {
      StatementCheck();
    } catch (const RunEnded& ended) {
      return ended.errorNumber;
    }
    return 0;
  }

  // The statement check while a pause holds it; the keys are typed on
  // another thread once it waits. Gives what Check gives.
  int CheckWhilePaused(std::vector<unsigned char> keysLater, bool interruptLater = false) {
    std::atomic<bool> done{false};
    std::thread typist([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      EXPECT_FALSE(done.load()) << "the pause did not hold the run";
      for (unsigned char key : keysLater) FeedKey(key);
      if (interruptLater) fake::RaiseInterrupt();
    });
    int result = Check();
    done = true;
    typist.join();
    return result;
  }

  std::string shown;
};

TEST_F(KeyboardTest, TheBreakKeyEndsTheRunAtTheNextCheck) {
  EXPECT_EQ(Check(), 0);
  FeedKey('x');  // an ordinary key does nothing
  EXPECT_EQ(Check(), 0);
  FeedKey(CtrlC);
  EXPECT_EQ(Check(), ErrBreak);
  FlushConsole();
  EXPECT_EQ(shown, "*Unterbrochen*");
  EXPECT_EQ(Check(), 0) << "the break is taken once";
}

TEST_F(KeyboardTest, AnInterruptSignalActsAsTheBreakKey) {
  fake::RaiseInterrupt();
  EXPECT_EQ(Check(), ErrBreak);
}

TEST_F(KeyboardTest, APauseHoldsTheRunUntilTheNextKey) {
  struct Case {
    const char* what;
    std::vector<unsigned char> keys;  // typed while paused
    bool interrupt;                   // an interrupt signal while paused
  } cases[] = {
      {"an ordinary key ends the pause", {'x'}, false},
      {"the break key only ends the pause", {CtrlC}, false},
      {"the pause key has no effect while paused", {CtrlS, 'x'}, false},
      {"an interrupt signal only ends the pause", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FeedKey(CtrlS);
    EXPECT_EQ(CheckWhilePaused(c.keys, c.interrupt), 0);
    EXPECT_EQ(Check(), 0) << "the key that ended the pause is used up";
  }
  // A second break key, after the pause, breaks.
  FeedKey(CtrlS);
  EXPECT_EQ(CheckWhilePaused({CtrlC}), 0);
  FeedKey(CtrlC);
  EXPECT_EQ(Check(), ErrBreak);
}

TEST_F(KeyboardTest, ThePrinterEchoKeySwitchesTheEchoOnAndOff) {
  std::string screen;
  CaptureConsole(ConsoleMode::Screen, "", &screen);
  PrintText("ohne", true);
  FeedKey(CtrlP);
  EXPECT_EQ(Check(), 0);
  PrintText("mit", true);
  FeedKey(CtrlP);
  EXPECT_EQ(Check(), 0);
  PrintText("ohne", true);
  EXPECT_EQ(fake::PrinterBytes(), "mit\r\n");
  FeedKey(CtrlP);
  FeedKey(CtrlP);  // twice before a check: on and off again
  EXPECT_EQ(Check(), 0);
  PrintText("ohne", true);
  EXPECT_EQ(fake::PrinterBytes(), "mit\r\n");
}

TEST_F(KeyboardTest, TheKeyWaitIgnoresKeysTypedBeforeItsPrompt) {
  FeedKey('a');  // long before
  // During the pause before the wait.
  fake::OnSleep([](int) { FeedKey('b'); });
  std::atomic<bool> waited{false};
  std::thread wait([&] {
    WaitForKeyPress();
    waited = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(waited.load()) << "a key typed before the prompt ended the wait";
  FeedKey('c');
  wait.join();
  EXPECT_TRUE(waited.load());
}

}  // namespace
}  // namespace spaltier::faults

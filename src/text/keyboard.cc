/*
 * Carries key presses and interrupts over to the thread of the run. FeedKeyByte, called by the key
 * reader, records requests in the shared Keyboard under its lock, while OnInterrupt sets atomics
 * alone; either way keyEventPending tells StatementCheck to call HandleKeyEvents, which carries
 * the requests out. WaitForKeyPress waits only if StartKeyboard has started the reader.
 */
#include "text/keyboard.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "text/console.h"
#include "text/platform.h"
#include "text/stops.h"

namespace spaltier {

std::atomic<bool> keyEventPending{false};

namespace {

constexpr unsigned char KeyBreak = 3;         // Ctrl+C
constexpr unsigned char KeyPause = 19;        // Ctrl+S
constexpr unsigned char KeyPrinterEcho = 16;  // Ctrl+P
constexpr int KeyWaitPauseMs = 300;

struct Keyboard {
  std::mutex lock;
  std::condition_variable changed;
  bool reading = false;
  bool paused = false;
  bool breakRequested = false;
  int echoToggles = 0;
  bool waitingForKey = false;
  bool keyPressed = false;
};

Keyboard keyboard;
std::atomic<bool> interruptPending{false};
bool interactive = false;

void UpdatePending() {
  keyEventPending.store(keyboard.paused || keyboard.breakRequested || keyboard.echoToggles > 0 ||
                            interruptPending.load(),
                        std::memory_order_relaxed);
  // An interrupt that came in after the test above must not be overwritten.
  if (interruptPending.load()) keyEventPending.store(true);
}

void OnInterrupt() {
  // Runs inside a signal handler, so it takes no lock and wakes nobody. The interrupt is stored
  // before the flag that announces it.
  interruptPending.store(true);
  keyEventPending.store(true);
}

// Takes the interrupt signal as a press of the break key.
void TakeInterrupt() {
  if (!interruptPending.exchange(false)) return;
  if (keyboard.paused) {
    keyboard.paused = false;
  } else {
    keyboard.breakRequested = true;
  }
}

}  // namespace

void FeedKeyByte(unsigned char byte) {
  {
    std::lock_guard<std::mutex> hold(keyboard.lock);
    // During the closing wait every byte counts as the awaited key, even Ctrl+C, so this test
    // comes first.
    if (keyboard.waitingForKey) {
      keyboard.keyPressed = true;
    } else if (byte == KeyPause) {
      keyboard.paused = true;  // no effect while paused
    } else if (keyboard.paused) {
      keyboard.paused = false;  // the key that ends a pause is used up
    } else if (byte == KeyBreak) {
      keyboard.breakRequested = true;
    } else if (byte == KeyPrinterEcho) {
      ++keyboard.echoToggles;
    }
    UpdatePending();
  }
  keyboard.changed.notify_all();
}

bool StartKeyboard() {
  platform::InstallSignalHandlers(OnInterrupt);
  interactive = platform::StandardInputIsTerminal() && platform::StandardOutputIsTerminal();
  if (!platform::StandardInputIsTerminal()) return true;
  if (!platform::StartKeyReader(FeedKeyByte)) return false;
  keyboard.reading = true;
  return true;
}

void StopKeyboard() {
  platform::StopKeyReader();
  if (keyboard.reading) platform::DiscardTypedKeys();
  keyboard.reading = false;
}

bool InteractiveConsole() { return interactive; }

void HandleKeyEvents() {
  std::unique_lock<std::mutex> hold(keyboard.lock);
  TakeInterrupt();
  while (keyboard.echoToggles > 0) {
    --keyboard.echoToggles;
    TogglePrinterEcho();
  }
  if (keyboard.paused) {
    FlushConsole();
    while (keyboard.paused) {
      // An interrupt does not notify the condition variable; the short timeout lets TakeInterrupt
      // find it and end the pause.
      keyboard.changed.wait_for(hold, std::chrono::milliseconds(50));
      TakeInterrupt();
    }
  }
  bool breakNow = keyboard.breakRequested;
  // The request is cleared and the lock released before BreakRun, so one press breaks once and the
  // key reader is not held up meanwhile.
  keyboard.breakRequested = false;
  UpdatePending();
  hold.unlock();
  if (breakNow) BreakRun();
}

void DiscardKeys() {
  std::lock_guard<std::mutex> hold(keyboard.lock);
  platform::DiscardTypedKeys();
}

void WaitForKeyPress() {
  if (!keyboard.reading) return;
  platform::SleepFor(KeyWaitPauseMs);
  std::unique_lock<std::mutex> hold(keyboard.lock);
  platform::DiscardTypedKeys();
  keyboard.keyPressed = false;
  keyboard.waitingForKey = true;
  while (!keyboard.keyPressed && platform::KeyReaderRunning()) {
    // The reader's end is not notified either, so the wait wakes regularly to test
    // KeyReaderRunning.
    keyboard.changed.wait_for(hold, std::chrono::milliseconds(100));
  }
  keyboard.waitingForKey = false;
}

}  // namespace spaltier

#include "channels/keyboard.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "channels/console.h"
#include "channels/stops.h"
#include "platform/platform.h"

namespace spaltier {

std::atomic<bool> keyEventPending{false};

namespace {

constexpr int KeyBreak = 3;         // Ctrl+C
constexpr int KeyPause = 19;        // Ctrl+S
constexpr int KeyPrinterEcho = 16;  // Ctrl+P
constexpr int KeyWaitPauseMs = 300;

struct Keyboard {
  std::mutex lock;
  std::condition_variable changed;
  bool taken = false;      // the key reader runs (or a test stands in for it)
  bool simulated = false;  // a test stands in for the key reader
  bool wasTaken = false;   // taken before StopKeyboard
  bool paused = false;
  bool breakRequested = false;
  int echoToggles = 0;
  bool waitingForKey = false;
  bool discardPending = false;  // the reader has not yet dropped the older keys
  bool keyPressed = false;
};

Keyboard keyboard;
// Set by the signal handlers: plain atomics, no lock.
std::atomic<bool> interruptPending{false};
std::atomic<int> terminationPending{0};

void UpdatePending() {
  keyEventPending.store(keyboard.paused || keyboard.breakRequested || keyboard.echoToggles > 0 ||
                        interruptPending.load() || terminationPending.load() != 0);
  // A signal that came in after the test above must not be overwritten. The
  // store and the loads after it are sequentially consistent: either those
  // loads see the signal, or its handler's store of true comes after this
  // one (a relaxed store could land behind the handler's unseen).
  if (interruptPending.load() || terminationPending.load() != 0) keyEventPending.store(true);
}

void OnInterrupt() {
  interruptPending.store(true);
  keyEventPending.store(true);
}

void OnTermination(int signalNumber) {
  terminationPending.store(signalNumber);
  keyEventPending.store(true);
}

// Takes the interrupt signal as a press of the break key.
void TakeInterrupt() {
  if (!interruptPending.exchange(false)) return;
  if (keyboard.paused) {
    keyboard.paused = false;
    platform::BreaksActedOn();  // it only ended the pause
  } else {
    keyboard.breakRequested = true;
  }
}

bool ReaderRunning() { return keyboard.simulated || platform::KeyReaderRunning(); }

}  // namespace

void FeedKey(int key) {
  {
    std::lock_guard<std::mutex> hold(keyboard.lock);
    if (key == platform::KeysDiscarded) {
      // Every key handed on from here on was typed after the drop.
      if (keyboard.waitingForKey) {
        keyboard.discardPending = false;
        keyboard.keyPressed = false;
      }
    } else if (keyboard.waitingForKey) {
      if (!keyboard.discardPending) keyboard.keyPressed = true;
    } else if (key == KeyPause) {
      keyboard.paused = true;  // no effect while paused
    } else if (keyboard.paused) {
      keyboard.paused = false;  // the key that ends a pause is used up
    } else if (key == KeyBreak) {
      keyboard.breakRequested = true;
      platform::BreakWaits();
    } else if (key == KeyPrinterEcho) {
      ++keyboard.echoToggles;
    }
    UpdatePending();
  }
  keyboard.changed.notify_all();
}

void FeedInterrupt() { OnInterrupt(); }

void FeedTermination(int signalNumber) { OnTermination(signalNumber); }

void SimulateKeyReader(bool on) {
  std::lock_guard<std::mutex> hold(keyboard.lock);
  keyboard.taken = keyboard.simulated = on;
  keyboard.wasTaken = keyboard.paused = keyboard.breakRequested = false;
  keyboard.echoToggles = 0;
  keyboard.waitingForKey = keyboard.discardPending = keyboard.keyPressed = false;
  interruptPending = false;
  terminationPending = 0;
  keyEventPending = false;
}

bool KeyWaitArmed() {
  std::lock_guard<std::mutex> hold(keyboard.lock);
  return keyboard.waitingForKey;
}

bool StartKeyboard() {
  platform::InstallSignalHandlers(OnInterrupt, OnTermination);
  if (!platform::TerminalIsOurs()) return true;
  if (!platform::StartKeyReader(FeedKey)) return false;
  keyboard.taken = true;
  return true;
}

void StopKeyboard() {
  if (keyboard.simulated) return;
  platform::StopKeyReader();
  if (keyboard.taken) platform::DiscardTypedKeys();
  keyboard.wasTaken = keyboard.wasTaken || keyboard.taken;
  keyboard.taken = false;
}

void ResumeKeyboard() {
  if (keyboard.taken || !keyboard.wasTaken || !platform::TerminalIsOurs()) return;
  keyboard.taken = platform::StartKeyReader(FeedKey);
}

bool InteractiveConsole() { return keyboard.taken || keyboard.wasTaken; }

int PendingTermination() { return terminationPending.load(); }

void ForgetInterrupt() {
  interruptPending.store(false);
  platform::BreaksActedOn();
}

void HandleKeyEvents() {
  int echoToggles;
  bool paused;
  {
    std::lock_guard<std::mutex> hold(keyboard.lock);
    TakeInterrupt();
    echoToggles = keyboard.echoToggles;
    keyboard.echoToggles = 0;
    paused = keyboard.paused;
  }
  for (; echoToggles > 0; --echoToggles) TogglePrinterEcho();
  if (paused) {
    // What the run showed so far stands on the screen during the pause; the
    // lock is not held meanwhile, so a slow screen never holds up the keys.
    FlushConsole();
    std::unique_lock<std::mutex> hold(keyboard.lock);
    while (keyboard.paused && terminationPending.load() == 0 && ReaderRunning()) {
      keyboard.changed.wait_for(hold, std::chrono::milliseconds(50));
      TakeInterrupt();
    }
  }
  if (int signalNumber = terminationPending.load()) {
    // The run ends by it: the ending's waits are bounded by the signal's
    // own grace instead.
    platform::BreaksActedOn();
    TerminateRun(signalNumber);
  }
  bool breakNow;
  {
    std::lock_guard<std::mutex> hold(keyboard.lock);
    breakNow = keyboard.breakRequested;
    keyboard.breakRequested = false;
    // The run ends by this break: it cuts none of the ending's waits short
    // (the wait for the spooler); a later one does.
    if (breakNow) platform::BreaksActedOn();
    UpdatePending();
  }
  if (breakNow) BreakRun();
}

void TakeBrokenWait() { HandleKeyEvents(); }

void DiscardKeys() {
  if (!keyboard.simulated) platform::DiscardTypedKeys();
}

void WaitForKeyPress() {
  if (!keyboard.taken) return;
  platform::SleepFor(KeyWaitPauseMs);
  {
    std::lock_guard<std::mutex> hold(keyboard.lock);
    keyboard.keyPressed = false;
    keyboard.discardPending = true;
    keyboard.waitingForKey = true;
  }
  // The reader drops what was typed so far and then says so: a key it had
  // already read before cannot end the wait.
  if (!keyboard.simulated) platform::DiscardTypedKeys();
  std::unique_lock<std::mutex> hold(keyboard.lock);
  while (!keyboard.keyPressed && ReaderRunning() && !interruptPending.load() &&
         terminationPending.load() == 0) {
    keyboard.changed.wait_for(hold, std::chrono::milliseconds(50));
  }
  if (interruptPending.exchange(false)) platform::BreaksActedOn();
  keyboard.waitingForKey = false;
  keyboard.discardPending = false;
  UpdatePending();
}

}  // namespace spaltier

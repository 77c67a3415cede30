// The keyboard while the run goes on.
//
// The key reader records keys as they come in; the run acts on them only in
// StatementCheck, which it calls before every step and every pass of a loop.
// Ctrl+C (and an interrupt signal) breaks the run, Ctrl+S pauses it until the
// next key, Ctrl+P switches the printer echo on or off. Every other key is
// ignored.
// The keyboard is taken (the terminal's mode changed, the reader started)
// only when standard input and output are both the terminal and the process
// is in its foreground; otherwise the terminal is left as it is and only the
// signals count. SIGTERM and SIGHUP are recorded the same way and end the run
// at its next check. The keyboard's lock is never held while output is
// written.
#pragma once

#include <atomic>

namespace spaltier {

// Installs the signal handlers and takes the keyboard where it may; false
// when the terminal's set-up cannot be read or the key reader not started.
bool StartKeyboard();
// Stops the key reader and gives the terminal its mode back; the keys typed
// meanwhile are dropped.
void StopKeyboard();
// Takes the keyboard again after StopKeyboard, if it had been taken.
void ResumeKeyboard();
// The keyboard was taken: a closing key wait can be answered.
bool InteractiveConsole();

extern std::atomic<bool> keyEventPending;
void HandleKeyEvents();

// Returns at once unless a key asks for something; may pause the run or end
// it with the break or by a terminating signal.
inline void StatementCheck() {
  if (keyEventPending.load(std::memory_order_relaxed)) HandleKeyEvents();
}

// The terminating signal (SIGTERM, SIGHUP) that came in; 0 when none.
int PendingTermination();
// Forgets an interrupt signal that came in and was not acted on.
void ForgetInterrupt();

// A file call's wait on something outside (a FIFO, a pipe) was broken off by
// the break key or an interrupt signal: ends the run with the break, or, when
// the key only ended a pause, returns so that the call can wait again.
void TakeBrokenWait();

// Drops every key pressed so far.
void DiscardKeys();
// The closing key wait: a short pause, every key pressed so far dropped, then
// one key press awaited (not shown). An interrupt signal or a terminating
// signal ends the wait as a key does.
void WaitForKeyPress();

// Test hooks: feed a key (or KeysDiscarded) or a signal as the reader and
// the signal handlers would; let the keyboard count as taken, with the test
// standing in for the key reader.
void FeedKey(int key);
void FeedInterrupt();
void FeedTermination(int signalNumber);
void SimulateKeyReader(bool on);
// The closing key wait is past its pause and waits for a key.
bool KeyWaitArmed();

}  // namespace spaltier

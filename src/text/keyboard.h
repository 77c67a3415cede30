// The keyboard while the run goes on.
//
// The key reader records keys as they come in; the run acts on them only in
// StatementCheck, which it calls before every step and every pass of a loop.
// Ctrl+C (and an interrupt signal) breaks the run, Ctrl+S pauses it until the
// next key, Ctrl+P switches the printer echo on or off. Every other key is
// ignored.
#pragma once

#include <atomic>

namespace spaltier {

// Starts the key reader when standard input is a terminal; false when the
// terminal's set-up cannot be read.
bool StartKeyboard();
// Stops the key reader and gives the terminal its mode back.
void StopKeyboard();
// Standard input and standard output are both the terminal.
bool InteractiveConsole();

extern std::atomic<bool> keyEventPending;
void HandleKeyEvents();

// Returns at once unless a key asks for something; may pause the run or end
// it with the break.
inline void StatementCheck() {
  if (keyEventPending.load(std::memory_order_relaxed)) HandleKeyEvents();
}

// Drops every key pressed so far.
void DiscardKeys();
// The closing key wait: a short pause, every key pressed so far dropped, then
// one key press awaited (not shown).
void WaitForKeyPress();

// Takes one key byte; the key reader calls it for every byte it reads.
void FeedKeyByte(unsigned char byte);

}  // namespace spaltier

// The run's start and its ending sequence, around the run driver.
//
// StartConsoleFor opens the null device on closed standard descriptors, takes
// the command line and sets up the console; StartRun then the keyboard and,
// on a terminal of its own, the screen. A tail that asks only for the usage
// or the version line is answered between the two. Whatever ends the driver
// (its return, a RunEnded from a stop, a failure, the break or a terminating
// signal, or an exception of any kind) then goes through FinishRun: every
// channel closed (so every file holds every byte written), the printer job
// closed with the terminal already given back, the closing key wait on an
// interactive console after a stop, an error report or the break, and the
// terminal given back its mode and its whole screen. A failure during that
// closing, or standard output refusing the console text, writes a second
// report (to standard error for the latter, and then no key wait) and the
// sequence goes on. After SIGTERM or SIGHUP the process then ends by that
// signal.
#pragma once

#include "channels/stops.h"

namespace spaltier {

// Touches neither the keyboard nor the terminal's mode nor any file of the
// run.
void StartConsoleFor(int argc, char** argv);
// Gives RunEnding::Normal when the run can begin, or RunEnding::StartupFailure
// after showing why it cannot.
RunEnding StartRun();
// The ending sequence. Gives the ending that decides the exit status.
RunEnding FinishRun(RunEnded ended);

// The whole program: StartConsoleFor; the usage or version line when the
// tail asks for it; otherwise StartRun, driver, FinishRun. Gives the exit
// status: 0 for a normal end, 130 for the break, 1 otherwise. No exception
// leaves it: one that the run does not know ends it with an error report of
// its own.
int RunProgram(int argc, char** argv, void (*driver)());

}  // namespace spaltier

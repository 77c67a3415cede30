// The endings of a run on the way: stop, error report and break.
//
// StopRun, FailRun and BreakRun never return: they write what their ending
// shows and throw RunEnded, which only main and the ending sequence catch
// (run/lifecycle.h). Destructors never call these.
#pragma once

#include <string>
#include <string_view>

#include "channels/messages.h"  // the error numbers that FailRun takes
#include "channels/source_place.h"

namespace spaltier {

// Signal: ended from outside by SIGTERM or SIGHUP, which the process then
// ends by.
enum class RunEnding { Normal, Stop, Error, Break, StartupFailure, Signal };

// What ends a run: the ending and the number of the message it showed (0 for
// a normal end).
struct RunEnded {
  RunEnding ending;
  int errorNumber = 0;
  int signalNumber = 0;  // RunEnding::Signal: the signal
};

// Ends the run with the error report of errorNumber. The report line names
// the failing place by a code address of its own.
[[noreturn]] void FailRun(int errorNumber, SourcePlace where = SourcePlace::current());
// Ends the run after one of the system's own message lines: a line end, then
// the report "STOP ...".
[[noreturn]] void StopRun(SourcePlace where = SourcePlace::current());
// Ends the run with the break: "*Unterbrochen*" at the current position.
[[noreturn]] void BreakRun();
// Ends the run after SIGTERM or SIGHUP: nothing shown, no key wait; the
// process then ends by the signal.
[[noreturn]] void TerminateRun(int signalNumber);

// Writes the error report of errorNumber without ending anything; for failures
// that reach main unannounced (no memory). Gives the ending to pass on.
RunEnded ReportFailure(int errorNumber, SourcePlace where);

// The code address of a place: four hex digits naming its source file, a
// colon, four naming its line. The same for every build of the same source.
std::string CodeAddress(SourcePlace where);

}  // namespace spaltier

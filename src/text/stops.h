// The endings of a run: normal end, stop, error report and break.
//
// EndRun, StopRun and FailRun never return: they write what their ending shows
// and throw RunEnded, which only main catches. main then calls FinishRun, the
// ending sequence: every channel closed (so every file holds every byte
// written), the closing key wait on an interactive console, and the terminal
// given back its mode. A failure during that closing writes a second report
// and the sequence goes on. Destructors never call these.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace spaltier {

enum class RunEnding { Normal, Stop, Error, Break, StartupFailure };

struct RunEnded {
  RunEnding ending;
};

// 0 while the run goes on and after a normal end; otherwise the number of the
// ending's message.
int ErrorCode();

// Ends the run with the error report of errorNumber. The report line names
// the failing place by a code address of its own.
[[noreturn]] void FailRun(int errorNumber,
                          std::source_location where = std::source_location::current());
// Ends the run after one of the system's own message lines: a line end, then
// the report "STOP ...".
[[noreturn]] void StopRun(std::source_location where = std::source_location::current());
// Ends the run normally; shows nothing.
[[noreturn]] void EndRun();
// Ends the run with the break: "*Unterbrochen*" at the current position.
[[noreturn]] void BreakRun();

// Writes the error report of errorNumber without ending anything; for failures
// that reach main unannounced (no memory). Gives the ending to pass on.
RunEnding ReportFailure(int errorNumber, std::source_location where);

// The code address of a place: four hex digits naming its source file, a
// colon, four naming its line. The same for every build of the same source.
std::string CodeAddress(std::source_location where);

// Sets up the console and the keyboard. Gives RunEnding::Normal when the run
// can begin, or RunEnding::StartupFailure after showing why it cannot.
RunEnding StartRun(int argc, char** argv);
// The ending sequence. Gives the ending that decides the exit status.
RunEnding FinishRun(RunEnding ending);

}  // namespace spaltier

// SPALTIER: turns a text table into a CSV table.
#include <new>

#include "run/command_line.h"
#include "run/driver.h"
#include "run/lifecycle.h"
#include "text/messages.h"
#include "text/stamps.h"
#include "text/stops.h"

int main(int argc, char** argv) {
  using spaltier::RunEnding;
  spaltier::StartConsoleFor(argc, argv);
  RunEnding ending = RunEnding::Normal;
  spaltier::TailRequest request = spaltier::RequestOfTail(spaltier::TypedCommandTail().View());
  if (request != spaltier::TailRequest::Run) {
    // Shown before the keyboard is taken: keys typed ahead stay for whatever
    // reads the terminal next.
    spaltier::AnswerTailRequest(request);
  } else {
    ending = spaltier::StartRun();
    if (ending == RunEnding::Normal) {
      spaltier::RunEnded ended{RunEnding::Normal, 0};
      try {
        spaltier::RunDriver();
      } catch (const spaltier::RunEnded& thrown) {
        ended = thrown;
      } catch (const std::bad_alloc&) {
        ended = spaltier::ReportFailure(spaltier::ErrOutOfMemory, std::source_location::current());
      } catch (...) {
        // Nothing may leave main unhandled: a report, then the ending closes
        // the files and gives the terminal back.
        ended = spaltier::ReportFailure(spaltier::ErrUnexpected, std::source_location::current());
      }
      ending = spaltier::FinishRun(ended);
    }
  }
  switch (ending) {
    case RunEnding::Normal:
      return 0;
    case RunEnding::Break:
      return 130;
    case RunEnding::Stop:
    case RunEnding::Error:
    case RunEnding::Signal:
    case RunEnding::StartupFailure:
      return 1;
  }
  return 1;
}

// SPALTIER: turns a text table into a CSV table.
#include <new>

#include "run/driver.h"
#include "text/messages.h"
#include "text/stops.h"

int main(int argc, char** argv) {
  using spaltier::RunEnding;
  RunEnding ending = spaltier::StartRun(argc, argv);
  if (ending == RunEnding::Normal) {
    try {
      spaltier::RunDriver();
    } catch (const spaltier::RunEnded& ended) {
      ending = ended.ending;
    } catch (const std::bad_alloc&) {
      ending = spaltier::ReportFailure(spaltier::ErrOutOfMemory, std::source_location::current());
    }
    ending = spaltier::FinishRun(ending);
  }
  switch (ending) {
    case RunEnding::Normal:
      return 0;
    case RunEnding::Break:
      return 130;
    case RunEnding::Stop:
    case RunEnding::Error:
    case RunEnding::StartupFailure:
      return 1;
  }
  return 1;
}

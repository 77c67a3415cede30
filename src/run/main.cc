// SPALTIER: turns a text table into a CSV table.
#include "run/driver.h"
#include "run/lifecycle.h"

#ifdef SPALTIER_TEST_PIECES
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "channels/console.h"
#include "channels/process.h"
#include "crew/work_crew.h"
#include "values/texts.h"

namespace {

// In place of the run: one line shown, then a crash, as the tests of a
// crash's ending need it: "abort" by std::abort, anything else by an
// illegal instruction.
void CrashingDriver() {
  spaltier::PrintText("crash", true);
  spaltier::FlushConsole();
  if (std::string_view(std::getenv("SPALTIER_CRASH")) == "abort") std::abort();
  __builtin_trap();
}

}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef SPALTIER_TEST_PIECES
  // The test build spaltier_pieces: SPALTIER_PIECE_BYTES sets the size of the
  // pieces the passes work on, for tables of any size; SPALTIER_TEXT_STORE
  // the text store's capacity; SPALTIER_CRASH has the run crash as it begins;
  // SPALTIER_NO_SCREEN_CONTROL takes the terminal as one without screen
  // control (on Windows: a console that refuses the control sequences);
  // SPALTIER_NO_TRANSFER_THREADS gives the waits on pipes and devices no
  // thread; SPALTIER_HANDLE_COUNT writes the number of handles open at the
  // end of a run to standard error.
  if (const char* bytes = std::getenv("SPALTIER_PIECE_BYTES")) {
    spaltier::SetPiecesForTests(static_cast<std::size_t>(std::strtoul(bytes, nullptr, 10)));
  }
  if (const char* bytes = std::getenv("SPALTIER_TEXT_STORE")) {
    spaltier::SetTextStoreCapacity(static_cast<std::size_t>(std::strtoull(bytes, nullptr, 10)));
  }
  if (std::getenv("SPALTIER_NO_SCREEN_CONTROL") != nullptr) {
    spaltier::RefuseScreenControl();
  }
  if (std::getenv("SPALTIER_NO_TRANSFER_THREADS") != nullptr) {
    spaltier::RefuseTransferThreads();
  }
  if (std::getenv("SPALTIER_CRASH") != nullptr) {
    return spaltier::RunProgram(argc, argv, CrashingDriver);
  }
  int status = spaltier::RunProgram(argc, argv, spaltier::RunDriver);
  if (std::getenv("SPALTIER_HANDLE_COUNT") != nullptr) {
    std::fprintf(stderr, "%d\n", spaltier::OpenHandleCount());
  }
  return status;
#else
  return spaltier::RunProgram(argc, argv, spaltier::RunDriver);
#endif
}

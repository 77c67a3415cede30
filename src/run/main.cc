// SPALTIER: turns a text table into a CSV table.
#include "run/driver.h"
#include "run/lifecycle.h"

#ifdef SPALTIER_TEST_PIECES
#include <cstdlib>

#include "crew/work_crew.h"
#include "values/texts.h"
#endif

int main(int argc, char** argv) {
#ifdef SPALTIER_TEST_PIECES
  // The test build spaltier_pieces: SPALTIER_PIECE_BYTES sets the size of the
  // pieces the passes work on, for tables of any size; SPALTIER_TEXT_STORE
  // the text store's capacity.
  if (const char* bytes = std::getenv("SPALTIER_PIECE_BYTES")) {
    spaltier::SetPiecesForTests(static_cast<std::size_t>(std::strtoul(bytes, nullptr, 10)));
  }
  if (const char* bytes = std::getenv("SPALTIER_TEXT_STORE")) {
    spaltier::SetTextStoreCapacity(static_cast<std::size_t>(std::strtoull(bytes, nullptr, 10)));
  }
#endif
  return spaltier::RunProgram(argc, argv, spaltier::RunDriver);
}

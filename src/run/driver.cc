/*
 * Runs the conversion as a fixed sequence of phases that share one RunState. The order matters:
 * the settings are read before the input is staged, and the columns are discovered and ordered
 * before the header row and the entries are written.
 */
#include "run/driver.h"

#include <new>

#include "channels/console.h"
#include "channels/keyboard.h"
#include "channels/messages.h"
#include "channels/stops.h"
#include "columns/discovery.h"
#include "columns/ordering.h"
#include "convert/csv_output.h"
#include "convert/duplicate_log.h"
#include "convert/entries.h"
#include "run/command_line.h"
#include "run/staging.h"
#include "run/usage.h"
#include "state/run_state.h"
#include "subst/substitution_list.h"

namespace spaltier {
namespace {

void SetUp(RunState& state) {
  StatementCheck();
  try {
    // reserve leaves the list of names empty, while resize creates all the entry slots at once.
    state.columns.names.reserve(MaxColumns);
    state.entries.slots.resize(MaxColumns);
  } catch (const std::bad_alloc&) {
    FailRun(ErrOutOfMemory);
  }
  state.settings.fieldSeparator = Text(";");
}

}  // namespace

void RunDriver() {
  StatementCheck();
  ClearScreen();
  PrintText(BannerTitle, true);
  PrintText(BannerNotice, true);
  PrintText(BannerPointer, true);

  RunState state;
  SetUp(state);
  ReadCommandLine(state.settings);
  // Lives until the function is left, normally or by an exception, and so spans every phase below.
  WorkingCopyHold hold;
  StageInput(state.settings, hold);
  LoadSubstitutionList(state.substitutions);
  DiscoverColumns(state.settings, state.columns);
  OrderColumns(state.settings, state.columns);
  PrintColumnCount(state.columns);
  OpenCsvFile();
  BeginLog(state.settings, state.counters);
  WriteHeaderRow(state.settings, state.columns);
  ConvertEntries(state);
  EndLog(state.counters);
}

}  // namespace spaltier

#include "convert/entries.h"

#include "convert/csv_output.h"
#include "convert/duplicate_log.h"
#include "convert/normalise.h"
#include "state/files.h"
#include "text/channels.h"
#include "text/keyboard.h"
#include "text/numbers.h"

namespace spaltier {
namespace {

void StartEntry(RunState& state) {
  if (state.counters.entryCount > 0) {
    WriteDataRow(state.settings, state.columns, state.entries);
  }
  ++state.counters.entryCount;
  // Entries use few of the columns; the other slots are empty already.
  for (int position : state.entries.filled) {
    EntrySlot& slot = state.entries.slots[static_cast<std::size_t>(position - 1)];
    slot.values.Clear();
    slot.occurrences = 0;
  }
  state.entries.filled.clear();
  state.counters.duplicateInEntry = false;
}

void TakeFieldLine(RunState& state, std::string_view line, int p) {
  static const Text SpareName;
  std::string_view delimiter = state.settings.labelDelimiter.View();
  std::string_view label = line.substr(0, static_cast<std::size_t>(p - 1));
  int position = state.columns.index.Find(state.columns.names, label);
  EntrySlot& slot = position > 0 ? SlotAt(state.entries, position) : state.entries.spare;
  const Text& name = position > 0 ? ColumnName(state.columns, position) : SpareName;

  std::string_view raw = line.substr(static_cast<std::size_t>(p - 1) + delimiter.size());
  if (position > 0 && slot.occurrences == 0) state.entries.filled.push_back(position);
  NormaliseValueInto(state.substitutions, raw, slot.values);
  slot.occurrences = AddInteger(slot.occurrences, 1);
  if (state.counters.duplicateInEntry) TraceField(name, slot.values);
  if (slot.occurrences > 1) ReportDuplicate(name, slot.occurrences, slot.values, state.counters);
}

}  // namespace

void ConvertEntries(RunState& state) {
  StatementCheck();
  OpenChannel("I", ReadChannel, WorkingCopyName);
  state.counters.entryCount = 0;
  state.counters.duplicateInEntry = false;
  std::string_view marker = state.settings.entryMarker.View();
  std::string_view delimiter = state.settings.labelDelimiter.View();
  do {
    StatementCheck();
    std::string_view line = ReadLineView(ReadChannel);
    if (line == marker) {
      StartEntry(state);
    } else if (int p = FindView(line, delimiter); p > 0) {
      TakeFieldLine(state, line, p);
    }
  } while (!ChannelAtEnd(ReadChannel));
  PrintRowCount(state.counters);
  WriteDataRow(state.settings, state.columns, state.entries);
}

}  // namespace spaltier

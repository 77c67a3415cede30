#include "convert/entries.h"

#include "convert/csv_output.h"
#include "convert/duplicate_log.h"
#include "convert/normalise.h"
#include "state/files.h"
#include "state/run_state.h"
#include "text/channels.h"
#include "text/keyboard.h"
#include "text/numbers.h"

namespace spaltier {
namespace {

// The values of an entry are views into its field lines, which the line
// reader holds from the entry's first line on. heldFrom is where the held
// lines begin (or a little before).
struct HeldEntry {
  const char* heldFrom = nullptr;
};

void ClearSlot(EntrySlot& slot) {
  slot.value = {};
  slot.inLine = false;
  slot.kept.Clear();
  slot.occurrences = 0;
}

// The held lines moved towards the front of the reader's buffer.
void FollowHeldLines(EntryBuffer& entries, HeldEntry& held) {
  std::size_t moved = HeldLinesMoved(ReadChannel);
  if (moved == 0) return;
  held.heldFrom -= moved;
  for (int position : entries.filled) {
    EntrySlot& slot = entries.slots[static_cast<std::size_t>(position - 1)];
    if (slot.inLine && !slot.value.empty()) {
      slot.value = std::string_view(slot.value.data() - moved, slot.value.size());
    }
  }
}

// Values that are views are copied into their slots, and the reader lets
// the lines go, before they would fill its buffer (an entry of very many or
// very long lines).
void LetLinesGoWhenLong(EntryBuffer& entries, HeldEntry& held, std::string_view line) {
  const char* lineEnd = line.data() + line.size();
  if (static_cast<std::size_t>(lineEnd - held.heldFrom) < HoldLimit - MaxLineLength) return;
  for (int position : entries.filled) {
    EntrySlot& slot = entries.slots[static_cast<std::size_t>(position - 1)];
    if (!slot.inLine) continue;
    slot.kept.Assign(slot.value);
    slot.value = slot.kept.View();
    slot.inLine = false;
  }
  HoldLines(ReadChannel);
  held.heldFrom = lineEnd;
}

void StartEntry(RunState& state, HeldEntry& held, std::string_view line) {
  if (state.counters.entryCount > 0) {
    WriteDataRow(state.settings, state.columns, state.entries);
  }
  ++state.counters.entryCount;
  // Entries use few of the columns; the other slots are empty already.
  for (int position : state.entries.filled) {
    ClearSlot(state.entries.slots[static_cast<std::size_t>(position - 1)]);
  }
  state.entries.filled.clear();
  state.entries.filledBits.fill(0);
  state.counters.duplicateInEntry = false;
  HoldLines(ReadChannel);
  held.heldFrom = line.data() + line.size();
}

void TakeFieldLine(RunState& state, std::string_view line, int p) {
  static const Text SpareName;
  EntryBuffer& entries = state.entries;
  std::string_view delimiter = state.settings.labelDelimiter.View();
  std::string_view label = line.substr(0, static_cast<std::size_t>(p - 1));
  int position = state.columns.index.Find(state.columns.names, label);
  EntrySlot& slot = position > 0 ? SlotAt(entries, position) : entries.spare;
  const Text& name = position > 0 ? ColumnName(state.columns, position) : SpareName;

  std::string_view raw = line.substr(static_cast<std::size_t>(p - 1) + delimiter.size());
  if (position > 0 && slot.occurrences == 0) {
    entries.filled.push_back(position);
    std::size_t bit = static_cast<std::size_t>(position - 1);
    entries.filledBits[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  slot.value = NormaliseValue(state.substitutions, raw, slot.kept);
  slot.inLine = slot.value.data() != slot.kept.View().data();
  if (slot.inLine && position == 0) {
    // The spare slot lasts the whole pass: it keeps its own bytes.
    slot.kept.Assign(slot.value);
    slot.value = slot.kept.View();
    slot.inLine = false;
  }
  slot.occurrences = AddInteger(slot.occurrences, 1);
  if (state.counters.duplicateInEntry) TraceField(name, slot.value);
  if (slot.occurrences > 1) ReportDuplicate(name, slot.occurrences, slot.value, state.counters);
}

}  // namespace

void ConvertEntries(RunState& state) {
  StatementCheck();
  OpenChannel("I", ReadChannel, WorkingCopyName);
  state.counters.entryCount = 0;
  state.counters.duplicateInEntry = false;
  std::string_view marker = state.settings.entryMarker.View();
  std::string_view delimiter = state.settings.labelDelimiter.View();
  HoldLines(ReadChannel);
  HeldEntry held;
  bool atEnd;
  do {
    StatementCheck();
    std::string_view line = ReadLineView(ReadChannel);
    FollowHeldLines(state.entries, held);
    if (held.heldFrom == nullptr) held.heldFrom = line.data();
    if (line == marker) {
      StartEntry(state, held, line);
    } else if (int p = FindView(line, delimiter); p > 0) {
      TakeFieldLine(state, line, p);
    }
    LetLinesGoWhenLong(state.entries, held, line);
    atEnd = ChannelAtEnd(ReadChannel);
    FollowHeldLines(state.entries, held);
  } while (!atEnd);
  PrintRowCount(state.counters);
  WriteDataRow(state.settings, state.columns, state.entries);
}

}  // namespace spaltier

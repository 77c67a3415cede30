// The conversion's own sink of the rules of a field line (field_rules.h):
// the values go to the run's slots, and whatever a line shows is shown as it
// is taken. Also what the conversion shows of an entry that the crew built
// ahead, item by item, through the same console and log code.
#pragma once

#include <cstdint>
#include <string_view>

#include "convert/ahead.h"
#include "convert/duplicate_log.h"
#include "convert/normalise.h"
#include "state/run_state.h"
#include "values/numbers.h"

namespace spaltier {

// The entry as the conversion keeps it.
class ShownEntry {
 public:
  // readyValue, when not null, is the value that normalising the raw value gives
  // without showing anything; copiedLine: the line is not in the reader's
  // buffer, and the values it gives keep their own bytes.
  ShownEntry(RunState& state, const std::string_view* readyValue, bool copiedLine = false)
      : state_(state), readyValue_(readyValue), copiedLine_(copiedLine) {}
  EntrySlot& SlotOf(int position) {
    return position > 0 ? SlotAt(state_.entries, position) : state_.entries.spare;
  }
  std::int16_t Occurrences(const EntrySlot& slot) const { return slot.occurrences; }
  FilledColumns& Filled() { return state_.entries.filled; }
  bool Normalise(EntrySlot& slot, std::string_view raw) {
    slot.value = readyValue_ != nullptr ? *readyValue_
                                        : NormaliseValue(state_.substitutions, raw, slot.kept);
    slot.inLine = slot.value.data() != slot.kept.View().data();
    if (slot.inLine && (copiedLine_ || &slot == &state_.entries.spare)) {
      // The spare slot lasts the whole pass: it keeps its own bytes.
      slot.kept.Assign(slot.value);
      slot.value = slot.kept.View();
      slot.inLine = false;
    }
    return true;
  }
  bool Count(EntrySlot& slot) {
    slot.occurrences = AddInteger(slot.occurrences, 1);
    return true;
  }
  bool DuplicateInEntry() const { return state_.counters.duplicateInEntry; }
  void Trace(int position, const EntrySlot& slot) { TraceField(NameOf(position), slot.value); }
  void Report(int position, const EntrySlot& slot) {
    ReportDuplicate(NameOf(position), slot.occurrences, slot.value, state_.counters);
  }

 private:
  const Text& NameOf(int position) const {
    static const Text SpareName;
    return position > 0 ? ColumnName(state_.columns, position) : SpareName;
  }
  RunState& state_;
  const std::string_view* readyValue_;
  bool copiedLine_;
};

// What a line of an entry built ahead shows and logs, shown now.
void ShowItemBuiltAhead(RunState& state, std::string_view view, const ConvertedPiece& piece,
                        const ShownItem& item);

}  // namespace spaltier

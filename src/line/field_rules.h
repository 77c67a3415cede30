// The rules of the lines of an entry, written once for the conversion, which
// shows what a line shows as it takes it, and for the crew, which builds
// entries ahead of the conversion and records what their lines show.
//
// A line equal to the entry marker starts an entry. Any other line that holds
// the label delimiter is a field line: its value, normalised, goes to the
// slot of its label's column, or to the spare slot when the label is no
// column. A slot counts its field lines; from the second on, each one is
// reported as a repeat, and once an entry had a repeat, each later field line
// of it is traced in the log before anything else is reported of it.
#pragma once

#include <cstdint>
#include <string_view>

#include "line/field_lines.h"
#include "state/run_state.h"

namespace spaltier {

// What a line of the working copy is to the conversion.
struct LineKind {
  bool marker = false;
  int p = 0;         // the delimiter's position (from 1); 0: no field line
  int position = 0;  // the label's column; 0: none (the spare slot)
};

inline LineKind ClassifyLine(std::string_view line, const RunSettings& settings,
                             const ColumnTable& columns) {
  LineKind kind;
  kind.marker = line == settings.entryMarker.View();
  if (kind.marker) return kind;
  kind.p = DelimiterAt(line, settings);
  if (kind.p > 0) kind.position = columns.index.Find(columns.names, LabelOf(line, kind.p));
  return kind;
}

// The rules of one field line, position its label's column (0: the spare
// slot), raw its raw value, over an entry kept by sink:
//   Slot& SlotOf(int position)             the slot, the spare one for 0
//   std::int16_t Occurrences(const Slot&)  its field lines so far
//   FilledColumns& Filled()
//   bool Normalise(Slot&, std::string_view raw)
//                                          the normalised value into the slot,
//                                          its replacements and warning
//                                          shown or recorded
//   bool Count(Slot&)                      one more field line
//   bool DuplicateInEntry()                the entry had a repeat
//   void Trace(int position, const Slot&)
//   void Report(int position, const Slot&) reports the repeat; the entry
//                                          then had one
// False as soon as the sink gives up (Normalise or Count): the crew then
// leaves the entry to the conversion.
template <typename Sink>
bool TakeFieldLine(Sink& sink, int position, std::string_view raw) {
  auto& slot = sink.SlotOf(position);
  if (position > 0 && sink.Occurrences(slot) == 0) sink.Filled().Mark(position);
  if (!sink.Normalise(slot, raw)) return false;
  if (!sink.Count(slot)) return false;
  if (sink.DuplicateInEntry()) sink.Trace(position, slot);
  if (sink.Occurrences(slot) > 1) sink.Report(position, slot);
  return true;
}

}  // namespace spaltier

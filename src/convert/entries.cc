#include "convert/entries.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "convert/ahead.h"
#include "convert/csv_output.h"
#include "convert/duplicate_log.h"
#include "convert/normalise.h"
#include "state/files.h"
#include "state/run_state.h"
#include "text/channels.h"
#include "text/console.h"
#include "text/keyboard.h"
#include "text/numbers.h"
#include "text/work_crew.h"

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
  HoldLines(ReadChannel, lineEnd);
  held.heldFrom = lineEnd;
}

void StartEntry(RunState& state, HeldEntry& held, std::string_view line) {
  if (state.counters.entryCount > 0) {
    WriteDataRow(state.settings, state.columns, state.entries, state.csv);
  }
  ++state.counters.entryCount;
  // Entries use few of the columns; the other slots are empty already.
  for (int position : state.entries.filled) {
    ClearSlot(state.entries.slots[static_cast<std::size_t>(position - 1)]);
  }
  state.entries.filled.clear();
  state.entries.filledBits.fill(0);
  state.entries.rowWritten = false;
  state.counters.duplicateInEntry = false;
  // The entry's values are views into the lines from here on.
  held.heldFrom = line.data() + line.size();
  HoldLines(ReadChannel, held.heldFrom);
}

// A field line: the label ends at p, the delimiter's position; position is
// the label's column (0: none). quiet, when not null, is the value that
// normalising the raw value gives without showing anything.
void TakeFieldLine(RunState& state, std::string_view line, int p, int position,
                   const std::string_view* quiet) {
  static const Text SpareName;
  EntryBuffer& entries = state.entries;
  std::string_view delimiter = state.settings.labelDelimiter.View();
  EntrySlot& slot = position > 0 ? SlotAt(entries, position) : entries.spare;
  const Text& name = position > 0 ? ColumnName(state.columns, position) : SpareName;

  std::string_view raw = line.substr(static_cast<std::size_t>(p - 1) + delimiter.size());
  if (position > 0 && slot.occurrences == 0) {
    entries.filled.push_back(position);
    std::size_t bit = static_cast<std::size_t>(position - 1);
    entries.filledBits[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  slot.value = quiet != nullptr ? *quiet : NormaliseValue(state.substitutions, raw, slot.kept);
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

// The column of a field line's label, 0 when the label is no column.
int ColumnOf(const ColumnTable& columns, std::string_view line, int p) {
  return columns.index.Find(columns.names, line.substr(0, static_cast<std::size_t>(p - 1)));
}

// One line of the working copy: an entry boundary, a field line or nothing.
void TakeLine(RunState& state, HeldEntry& held, std::string_view line, bool marker, int p,
              int position, const std::string_view* quiet = nullptr) {
  if (marker) {
    StartEntry(state, held, line);
  } else if (p > 0) {
    TakeFieldLine(state, line, p, position, quiet);
  }
  LetLinesGoWhenLong(state.entries, held, line);
}

// What a line of an entry built ahead shows and logs, shown now.
void ShowItem(RunState& state, std::string_view view, const PieceOfLines& piece,
              const AheadItem& item) {
  std::string_view value = ItemValue(view, piece, item);
  switch (item.kind) {
    case AheadItem::Kind::Echo:
      StatementCheck();
      PrintText(state.substitutions.pairs[static_cast<std::size_t>(item.number)].replacement.View(),
                false);
      break;
    case AheadItem::Kind::Warning:
      WarnAboutSemicolon(value);
      break;
    case AheadItem::Kind::Trace:
      TraceField(ColumnName(state.columns, item.number), value);
      break;
    case AheadItem::Kind::Duplicate:
      ReportDuplicate(ColumnName(state.columns, item.number), item.occurrences, value,
                      state.counters);
      break;
  }
}

// An entry the crew built ahead, taken line by line as the conversion takes
// the lines of any entry: the same checks, and every item shown at its
// line. Its row is written behind its last line, as taking the next marker
// line would write it.
void TakeEntryBuiltAhead(RunState& state, HeldEntry& held, std::string_view view,
                         const PieceOfLines& piece, const AheadEntry& entry) {
  StatementCheck();
  std::string_view markerLine = view.substr(entry.begin, state.settings.entryMarker.View().size());
  StartEntry(state, held, markerLine);
  const AheadItem* item = piece.items.data() + entry.firstItem;
  const AheadItem* last = item + entry.items;
  for (std::uint32_t line = 1; line < entry.lines; ++line) {
    StatementCheck();
    for (; item != last && item->line == line; ++item) ShowItem(state, view, piece, *item);
  }
  WriteReadyRow(std::string_view(piece.rows).substr(entry.rowAt, entry.rowLength), state.entries);
}

// The lines of a view from TakeLines: the crew looks at them in pieces (line
// ends, delimiter, label lookup, whole entries), and each piece, once done,
// is taken line by line, in file order, as ReadLineView would hand the
// lines out, while the crew goes on with the pieces behind it. False when a
// line is not plain: the lines from that one on are given back, to be read
// one by one.
bool TakeLinesLookedAt(RunState& state, HeldEntry& held, std::string_view view,
                       std::vector<PieceOfLines>& pieces) {
  const std::size_t pieceBytes = PieceSize();
  std::size_t count = (view.size() + pieceBytes - 1) / pieceBytes;
  pieces.resize(count);
  // Twice the piece's size for its rows, but room for a few wide rows
  // also in the tiny pieces of the tests.
  const std::size_t build = std::max<std::size_t>(2 * pieceBytes, 64 * 1024);
  const AheadContext context{state.settings,
                             state.columns,
                             state.substitutions,
                             EmptyRow(state.settings, state.columns, state.csv),
                             TextStoreRoom(),
                             state.columns.Count() > 0,
                             build,
                             4 * build};
  std::size_t next = 0;  // behind the last line taken
  bool whole = true;     // every line of the view taken
  auto job = [&](std::size_t k) {
    std::size_t to = (k + 1) * pieceBytes < view.size() ? (k + 1) * pieceBytes : view.size();
    LookAhead(view, k * pieceBytes, to, context, pieces[k]);
  };
  auto take = [&](std::size_t k) {
    const PieceOfLines& piece = pieces[k];
    // The entries built ahead are taken without a look at their lines,
    // which the crew wrote: i may then stay behind the line at next, and
    // catches up over the lines before it.
    std::size_t built = 0;  // the next entry built ahead
    for (std::size_t i = 0; i < piece.lines.size();) {
      while (built < piece.entries.size() && piece.entries[built].begin < next) ++built;
      if (built < piece.entries.size() && piece.entries[built].begin == next) {
        const AheadEntry& entry = piece.entries[built++];
        TakeEntryBuiltAhead(state, held, view, piece, entry);
        next = entry.end;
        i += entry.lines;
        continue;
      }
      const LookedAt& looked = piece.lines[i];
      if (looked.begin < next) {  // in an entry taken already
        ++i;
        continue;
      }
      if (looked.begin != next) break;  // never: the pieces meet at their lines
      StatementCheck();
      std::string_view line = view.substr(looked.begin, looked.length);
      std::string_view quiet = line.substr(looked.valueAt, looked.valueLength);
      TakeLine(state, held, line, looked.marker, looked.p, looked.position,
               looked.quiet ? &quiet : nullptr);
      next = looked.End();
      ++i;
    }
    if (piece.plain &&
        next >= (k + 1 < count ? std::min((k + 1) * pieceBytes, view.size()) : view.size())) {
      return true;
    }
    if (next < view.size()) {
      GiveBackLines(ReadChannel, next);
      whole = false;
    }
    return false;
  };
  RunPiecesInOrder(count, job, take);
  return whole;
}

}  // namespace

void ConvertEntries(RunState& state) {
  StatementCheck();
  OpenChannel("I", ReadChannel, WorkingCopyName);
  // Another run or program may have replaced or changed the working copy
  // since discovery read it: the columns would not fit the rows.
  CheckWorkingCopy(state.settings, ReadChannel);
  state.counters.entryCount = 0;
  state.counters.duplicateInEntry = false;
  std::string_view marker = state.settings.entryMarker.View();
  std::string_view delimiter = state.settings.labelDelimiter.View();
  HoldLines(ReadChannel);
  HeldEntry held;
  // Large tables: whole lines are looked at ahead by the crew.
  bool inPieces = CrewWorksOn(state.settings.workingCopyLength);
  std::vector<PieceOfLines> pieces;
  PieceRetries retries;
  bool first = true;
  for (;;) {
    if (!first && inPieces && retries.lineByLine == 0) {
      std::string_view view = TakeLines(ReadChannel);
      FollowHeldLines(state.entries, held);
      if (!view.empty()) {
        retries.misses = 0;
        if (!TakeLinesLookedAt(state, held, view, pieces)) inPieces = retries.GaveBack();
        continue;
      }
      // No whole line buffered: the next one the usual way, which reads on.
      inPieces = retries.Missed();
    }
    if (retries.lineByLine > 0) --retries.lineByLine;
    if (!first) {
      bool atEnd = ChannelAtEnd(ReadChannel);
      FollowHeldLines(state.entries, held);
      if (atEnd) break;
    }
    first = false;
    StatementCheck();
    std::string_view line = ReadLineView(ReadChannel);
    FollowHeldLines(state.entries, held);
    if (held.heldFrom == nullptr) held.heldFrom = line.data();
    bool isMarker = line == marker;
    int p = isMarker ? 0 : FindView(line, delimiter);
    TakeLine(state, held, line, isMarker, p, p > 0 ? ColumnOf(state.columns, line, p) : 0);
  }
  CheckWorkingCopy(state.settings, ReadChannel);  // cut short or grown meanwhile
  PrintRowCount(state.counters);
  WriteDataRow(state.settings, state.columns, state.entries, state.csv);
}

}  // namespace spaltier

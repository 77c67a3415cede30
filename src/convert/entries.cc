#include "convert/entries.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "channels/channels.h"
#include "channels/console.h"
#include "channels/keyboard.h"
#include "convert/ahead.h"
#include "convert/csv_output.h"
#include "convert/duplicate_log.h"
#include "convert/normalise.h"
#include "convert/shown_entry.h"
#include "crew/work_crew.h"
#include "line/field_rules.h"
#include "state/files.h"
#include "state/run_state.h"
#include "values/numbers.h"

namespace spaltier {
namespace {

// The values of an entry are views into its field lines, which the line
// reader holds from the entry's first line on. heldFrom is where the held
// lines begin (or a little before).
struct HeldEntry {
  const char* heldFrom = nullptr;
  std::string cleaned;  // a line whose NULs were dropped ahead of the reader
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
  for (int position : entries.filled.order) {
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
  for (int position : entries.filled.order) {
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
  for (int position : state.entries.filled.order) {
    ClearSlot(state.entries.slots[static_cast<std::size_t>(position - 1)]);
  }
  state.entries.filled.Clear();
  state.entries.rowWritten = false;
  state.counters.duplicateInEntry = false;
  // The entry's values are views into the lines from here on.
  held.heldFrom = line.data() + line.size();
  HoldLines(ReadChannel, held.heldFrom);
}

// One line of the working copy: an entry boundary, a field line or nothing.
// text is the line as the reader hands it out; inBuffer the same line in
// the reader's buffer, which text is a copy of when the line's NULs were
// dropped ahead of the reader.
void TakeLine(RunState& state, HeldEntry& held, std::string_view text, std::string_view inBuffer,
              const LineKind& kind, const std::string_view* readyValue = nullptr) {
  if (kind.marker) {
    StartEntry(state, held, inBuffer);
  } else if (kind.p > 0) {
    ShownEntry entry(state, readyValue, text.data() != inBuffer.data());
    TakeFieldLine(entry, kind.position, RawValueOf(text, kind.p, state.settings));
  }
  LetLinesGoWhenLong(state.entries, held, inBuffer);
}

// An entry the crew built ahead, taken line by line as the conversion takes
// the lines of any entry: the same checks, and every item shown at its
// line. Its row is written behind its last line, as taking the next marker
// line would write it. False behind its marker line when the text store
// could not hold what the conversion would keep of the entry: its other
// lines are then taken one by one, so that the store runs out where it
// would.
bool TakeEntryBuiltAhead(RunState& state, HeldEntry& held, std::string_view view,
                         const ConvertedPiece& piece, const AheadEntry& entry) {
  StatementCheck();
  std::string_view markerLine = view.substr(entry.begin, state.settings.entryMarker.View().size());
  StartEntry(state, held, markerLine);
  if (!TextStoreCanHold(entry.storeNeed)) return false;
  const ShownItem* item = piece.items.data() + entry.firstItem;
  const ShownItem* last = item + entry.items;
  for (std::uint32_t line = 1; line < entry.lines; ++line) {
    StatementCheck();
    for (; item != last && item->line == line; ++item)
      ShowItemBuiltAhead(state, view, piece, *item);
  }
  WriteReadyRow(std::string_view(piece.rows).substr(entry.rowAt, entry.rowLength), state.entries);
  return true;
}

// The lines of a view from TakeLines: the crew looks at them in pieces (line
// ends, delimiter, label lookup, whole entries), and each piece, once done,
// is taken line by line, in file order, as ReadLineView would hand the
// lines out, while the crew goes on with the pieces behind it. GaveBack when
// a line is not splittable: the lines from that one on are given back, to be
// read one by one. NoMemory: the pieces or a job of the crew got no memory,
// and the lines not yet taken are given back.
enum class PiecesTaken { Whole, GaveBack, NoMemory };
PiecesTaken TakeViewLines(RunState& state, HeldEntry& held, std::string_view view,
                          std::vector<ConvertedPiece>& pieces) {
  const std::size_t pieceBytes = PieceSize();
  std::size_t count = (view.size() + pieceBytes - 1) / pieceBytes;
  try {
    pieces.resize(count);
  } catch (const std::bad_alloc&) {
    GiveBackLines(ReadChannel, 0);
    return PiecesTaken::NoMemory;
  }
  // Twice the piece's size for its rows, but room for a few wide rows
  // also in the tiny pieces of the tests.
  const std::size_t build = std::max<std::size_t>(2 * pieceBytes, 64 * 1024);
  const AheadContext context{state.settings,
                             state.columns,
                             state.substitutions,
                             EmptyRow(state.settings, state.columns, state.csv),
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
    const ConvertedPiece& piece = pieces[k];
    // The entries built ahead are taken without a look at their lines,
    // which the crew wrote: i may then stay behind the line at next, and
    // catches up over the lines before it.
    std::size_t built = 0;  // the next entry built ahead
    for (std::size_t i = 0; i < piece.lines.size();) {
      while (built < piece.entries.size() && piece.entries[built].begin < next) ++built;
      if (built < piece.entries.size() && piece.entries[built].begin == next) {
        const AheadEntry& entry = piece.entries[built++];
        if (TakeEntryBuiltAhead(state, held, view, piece, entry)) {
          next = entry.end;
          i += entry.lines;
        } else {
          // Its marker line is taken: the lines behind it one by one. i
          // catches up to the marker line first.
          while (piece.lines[i].begin < entry.begin) ++i;
          next = piece.lines[i].End();
          ++i;
        }
        continue;
      }
      const ViewLine& looked = piece.lines[i];
      if (looked.begin < next) {  // in an entry taken already
        ++i;
        continue;
      }
      if (looked.begin != next) break;  // never: the pieces meet at their lines
      StatementCheck();
      std::string_view line = view.substr(looked.begin, looked.length);
      std::string_view text = line;
      if (looked.nul) {
        DropNuls(line, held.cleaned);
        text = held.cleaned;
      }
      std::string_view readyValue = line.substr(looked.valueAt, looked.valueLength);
      TakeLine(state, held, text, line, LineKind{looked.marker, looked.p, looked.position},
               looked.valueReady ? &readyValue : nullptr);
      next = looked.End();
      ++i;
    }
    if (piece.splittable &&
        next >= (k + 1 < count ? std::min((k + 1) * pieceBytes, view.size()) : view.size())) {
      return true;
    }
    if (next < view.size()) {
      GiveBackLines(ReadChannel, next);
      whole = false;
    }
    return false;
  };
  // A piece freed, when memory ran short while another was taken.
  auto drop = [&](std::size_t k) { pieces[k] = ConvertedPiece{}; };
  if (!RunPiecesInOrder(count, job, take, drop)) {
    if (next < view.size()) GiveBackLines(ReadChannel, next);
    return PiecesTaken::NoMemory;
  }
  return whole ? PiecesTaken::Whole : PiecesTaken::GaveBack;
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
  HoldLines(ReadChannel);
  HeldEntry held;
  // Large tables: whole lines are looked at ahead by the crew.
  bool inPieces = CrewWorksOn(state.settings.workingCopyLength);
  std::vector<ConvertedPiece> pieces;
  PieceRetries retries;
  bool first = true;
  for (;;) {
    if (!first && inPieces && retries.lineByLine == 0) {
      std::string_view view = TakeLines(ReadChannel);
      FollowHeldLines(state.entries, held);
      if (!view.empty()) {
        retries.misses = 0;
        if (!PiecesPay(view)) {
          // Long lines: taken one by one for a while.
          GiveBackLines(ReadChannel, 0);
          inPieces = retries.GaveBack();
        } else {
          PiecesTaken taken = TakeViewLines(state, held, view, pieces);
          if (taken == PiecesTaken::GaveBack) inPieces = retries.GaveBack();
          if (taken == PiecesTaken::NoMemory) {
            // Their memory goes back, and the rest is read line by line.
            std::vector<ConvertedPiece>().swap(pieces);
            inPieces = false;
          }
        }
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
    TakeLine(state, held, line, line, ClassifyLine(line, state.settings, state.columns));
  }
  CheckWorkingCopy(state.settings, ReadChannel);  // cut short or grown meanwhile
  PrintRowCount(state.counters);
  WriteDataRow(state.settings, state.columns, state.entries, state.csv);
}

}  // namespace spaltier

// The conversion's work ahead: what the crew makes of a piece of the lines
// that the line reader handed out at once, for the conversion to take in
// file order.
//
// For every line that starts in the piece: where it lies, whether it is a
// marker, where its delimiter stands, its label's column, and its value when
// normalising shows nothing. For every entry whose marker line starts in the
// piece and that ends in the view (at the next marker line): its data row,
// and in line order what its lines show on the console and write to the
// log, for the conversion to show at the same points as when it takes the
// lines one by one. The entries are built by the conversion's own rules of
// a field line (field_rules.h). An entry that needs the conversion itself
// (a label that is no column, a value or a count that would pass its limit)
// gets no row: the conversion takes its lines one by one, and ends the run
// at the exact place where that happens. Nothing here prints, uses a
// channel or a Text, or ends the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "state/run_state.h"

namespace spaltier {

// A line of the view: where it lies, and what the conversion makes of it.
// Kept small: a piece holds one for each of its lines, and lines may be
// empty.
struct ViewLine {
  std::uint32_t begin = 0;
  std::uint16_t length = 0;    // splittable lines are at most 32766 bytes
  std::uint16_t p = 0;         // the delimiter's position, 0: none
  std::uint16_t position = 0;  // the label's column, 0: none
  // valueReady: normalising the value shows nothing and gives
  // line[valueAt, valueAt + valueLength).
  std::uint16_t valueAt = 0;
  std::uint16_t valueLength = 0;
  std::uint8_t endLength : 2 = 1;  // the line end: CR (1) or CR LF (2)
  bool marker : 1 = false;
  bool valueReady : 1 = false;
  // The line holds NULs, which the reader drops: p and position are those
  // of the line without them, and the crew builds no entry of it.
  bool nul : 1 = false;
  std::uint32_t End() const { return begin + length + endLength; }  // behind the line end
};
static_assert(sizeof(ViewLine) == 16);

// What a line of an entry built ahead shows or logs, in order: a
// replacement (Echo), the semicolon warning, a trace line, a duplicate
// report.
struct ShownItem {
  enum class Kind : std::uint8_t { Echo, Warning, Trace, Duplicate };
  Kind kind = Kind::Echo;
  bool inView = true;            // the value lies in the view, else in bytes
  std::int16_t occurrences = 0;  // Duplicate
  int number = 0;                // Echo: the pair (from 0); else the column
  std::uint32_t line = 0;        // within the entry; its marker line is 0
  std::uint32_t at = 0;          // the value: offset and length
  std::uint32_t length = 0;
};

struct AheadEntry {
  std::uint32_t begin = 0;  // where its marker line begins in the view
  std::uint32_t end = 0;    // behind its last line
  std::uint32_t lines = 0;  // the marker line with them
  std::uint32_t firstItem = 0;
  std::uint32_t items = 0;
  std::uint32_t rowAt = 0;  // its data row in rows, without the line end
  std::uint32_t rowLength = 0;
  // The most the conversion could hold in texts while it takes the entry's
  // lines one by one, the longest of its log lines (LogLineStoreNeed) with
  // them: when the text store has less room, it does so.
  std::size_t storeNeed = 0;
};

struct ConvertedPiece {
  bool splittable = true;  // off: the line behind the last one is not splittable
  std::vector<ViewLine> lines;
  std::vector<AheadEntry> entries;
  std::vector<ShownItem> items;
  std::string rows;
  std::string bytes;  // the values that normalising rewrote
};

// What the crew reads while it works; none of it changes meanwhile.
struct AheadContext {
  const RunSettings& settings;
  const ColumnTable& columns;
  const SubstitutionList& substitutions;
  std::string_view emptyRow;  // EmptyRow
  bool buildEntries = false;  // rows are built (there are columns)
  // A piece builds no more entries once its rows, values and items take
  // pieceBuildBytes, and an entry gives up when they would pass
  // pieceMostBytes: the pieces of a view stay within a few MB, also when
  // the rows are far wider than the lines (400 columns, one value each).
  std::size_t pieceBuildBytes = 0;
  std::size_t pieceMostBytes = 0;
};

// Looks at the lines that start in view[from..to), and builds the entries
// whose marker lines are among them.
void LookAhead(std::string_view view, std::size_t from, std::size_t to, const AheadContext& context,
               ConvertedPiece& piece);
// The value of an item.
std::string_view ItemValue(std::string_view view, const ConvertedPiece& piece,
                           const ShownItem& item);

}  // namespace spaltier

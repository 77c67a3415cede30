// The result file spaltier.out: a header row of the column names and one data
// row per entry, every field in double quotes, the fields joined by the field
// separator, every row ended by CR LF. Nothing inside a field is escaped.
// With no columns every row is empty and the file stays empty.
#pragma once

#include <bit>
#include <cstddef>
#include <string>
#include <string_view>

#include "state/run_state.h"

namespace spaltier {

// Creates spaltier.out afresh on its channel.
void OpenCsvFile();
// Rows are built straight into the block of spaltier.out; a row that a
// failed write cut short ends the file as far as the write got.
void WriteHeaderRow(const RunSettings& settings, const ColumnTable& columns);
// The values of slots 1..Count(); the spare slot is never written. Writes
// nothing when the entry's row is written already (rowWritten).
void WriteDataRow(const RunSettings& settings, const ColumnTable& columns,
                  const EntryBuffer& entries, CsvRows& rows);
// A data row built ahead (without its line end), as the entry's row: sets
// rowWritten.
void WriteReadyRow(std::string_view row, EntryBuffer& entries);

// The row of Count() empty fields, "" joined by the separator; every data
// row is this row with the values put between their quotes. Set up in rows
// on the first call of the run, once its columns are settled; then read only.
const std::string& EmptyRow(const RunSettings& settings, const ColumnTable& columns, CsvRows& rows);
// The pieces of a data row, in order, to add(piece): filled holds a bit for
// every slot with a value, valueAt(index) gives the value of slot index + 1,
// field is the size of an empty field with its separator. Touches nothing
// else, so it may run on any thread.
template <typename ValueAt, typename Add>
void ForRowPieces(std::string_view empty, std::size_t field,
                  const std::array<std::uint64_t, FilledWords>& filled, ValueAt valueAt, Add add) {
  // The empty row between the filled slots is added in one piece.
  std::size_t copied = 0;
  for (std::size_t word = 0; word < filled.size(); ++word) {
    for (std::uint64_t bits = filled[word]; bits != 0; bits &= bits - 1) {
      std::size_t index = 64 * word + static_cast<std::size_t>(std::countr_zero(bits));
      std::string_view value = valueAt(index);
      if (value.empty()) continue;
      std::size_t inside = index * field + 1;  // behind the field's opening quote
      add(empty.substr(copied, inside - copied));
      add(value);
      copied = inside;
    }
  }
  add(empty.substr(copied));
}
// An empty line end, then "Ausgegebene Zeilen:" and the entry count.
void PrintRowCount(const RunCounters& counters);

}  // namespace spaltier

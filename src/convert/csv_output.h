// The result file spaltier.out: a header row of the column names and one data
// row per entry, every field in double quotes, the fields joined by the field
// separator, every row ended by CR LF. Nothing inside a field is escaped.
// With no columns every row is empty and the file stays empty.
#pragma once

#include "state/run_state.h"

namespace spaltier {

// Creates spaltier.out afresh on its channel.
void OpenCsvFile();
void WriteHeaderRow(const RunSettings& settings, const ColumnTable& columns);
// The values of slots 1..Count(); the spare slot is never written.
void WriteDataRow(const RunSettings& settings, const ColumnTable& columns,
                  const EntryBuffer& entries);
// An empty line end, then "Ausgegebene Zeilen:" and the entry count.
void PrintRowCount(const RunCounters& counters);

}  // namespace spaltier

// Column ordering and the column count line.
#pragma once

#include "state/run_state.h"

namespace spaltier {

// With sortColumns: puts the column names into ascending byte order (before
// any entry slot is filled) and lists every name but the last, each followed
// by a blank, on the open console line. Does nothing otherwise.
void OrderColumns(const RunSettings& settings, ColumnTable& columns);
// Shows the number of columns and "Spalten", then ends the line.
void PrintColumnCount(const ColumnTable& columns);

}  // namespace spaltier

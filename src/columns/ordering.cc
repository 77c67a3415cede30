#include "columns/ordering.h"

#include <utility>

#include "channels/console.h"
#include "channels/keyboard.h"
#include "values/numbers.h"

namespace spaltier {

void OrderColumns(const RunSettings& settings, ColumnTable& columns) {
  StatementCheck();
  if (!settings.sortColumns) return;
  // An exchange sort; names are distinct, so any sort gives this order. The
  // entry slots are all empty still: only the names move.
  for (int i = 1; i <= columns.Count() - 1; ++i) {
    StatementCheck();
    for (int j = i + 1; j <= columns.Count(); ++j) {
      Text& first = columns.names[static_cast<std::size_t>(i - 1)];
      Text& second = columns.names[static_cast<std::size_t>(j - 1)];
      if (CompareText(first, second) == Order::Greater) std::swap(first, second);
    }
    PrintText(ColumnName(columns, i).View(), false);
    PrintText(" ", false);
  }
  columns.index.Rebuild(columns.names, columns.Count());
}

void PrintColumnCount(const ColumnTable& columns) {
  StatementCheck();
  PrintNumber(static_cast<float>(columns.Count()), false);
  PrintText("Spalten", true);
}

}  // namespace spaltier

#include "convert/csv_output.h"

#include <string>

#include "text/channels.h"
#include "text/console.h"
#include "text/keyboard.h"
#include "text/numbers.h"

namespace spaltier {
namespace {

// Rows reach the channel in pieces of at least this size, not a call per
// quote and separator.
constexpr std::size_t RowPiece = 64 * 1024;

template <typename FieldText>
void WriteRow(const RunSettings& settings, int count, FieldText field) {
  static std::string row;
  row.clear();
  std::string_view separator = settings.fieldSeparator.View();
  for (int j = 1; j <= count; ++j) {
    row += '"';
    row += field(j);
    row += '"';
    if (j < count) {
      row += separator;
      if (row.size() >= RowPiece) {
        WriteText(CsvChannel, row, false);
        row.clear();
      }
    } else {
      WriteText(CsvChannel, row, true);
    }
  }
}

}  // namespace

void OpenCsvFile() {
  StatementCheck();
  OpenChannel("O", CsvChannel, CsvFileName);
}

void WriteHeaderRow(const RunSettings& settings, const ColumnTable& columns) {
  StatementCheck();
  WriteRow(settings, columns.count, [&](int j) { return ColumnName(columns, j).View(); });
}

void WriteDataRow(const RunSettings& settings, const ColumnTable& columns,
                  const EntryBuffer& entries) {
  StatementCheck();
  WriteRow(settings, columns.count, [&](int j) {
    return entries.slots[static_cast<std::size_t>(j - 1)].values.View();
  });
}

void PrintRowCount(const RunCounters& counters) {
  StatementCheck();
  PrintText("", true);
  PrintText("Ausgegebene Zeilen:", false);
  PrintNumber(static_cast<float>(counters.entryCount), true);
}

}  // namespace spaltier

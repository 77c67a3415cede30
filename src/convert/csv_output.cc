#include "convert/csv_output.h"

#include "text/channels.h"
#include "text/console.h"
#include "text/keyboard.h"
#include "text/numbers.h"

namespace spaltier {
namespace {

template <typename FieldText>
void WriteRow(const RunSettings& settings, int count, FieldText field) {
  for (int j = 1; j <= count; ++j) {
    WriteText(CsvChannel, "\"", false);
    WriteText(CsvChannel, field(j), false);
    WriteText(CsvChannel, "\"", false);
    if (j < count) {
      WriteText(CsvChannel, settings.fieldSeparator.View(), false);
    } else {
      WriteText(CsvChannel, "", true);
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

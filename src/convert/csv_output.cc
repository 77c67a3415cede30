#include "convert/csv_output.h"

#include <cstring>
#include <string>
#include <string_view>

#include "state/files.h"
#include "text/channels.h"
#include "text/console.h"
#include "text/keyboard.h"
#include "text/numbers.h"

namespace spaltier {
namespace {

// Rows reach the channel in pieces of about this size, not a call per quote
// and separator.
constexpr std::size_t RowPiece = 64 * 1024;

// memcpy of a piece of a row. Most pieces are short, and for them a library
// call costs more than the copy: those of up to 16 bytes are copied by two
// overlapping fixed-size moves.
void CopyPiece(char* out, std::string_view piece) {
  const char* from = piece.data();
  std::size_t n = piece.size();
  if (n > 16) {
    std::memcpy(out, from, n);
  } else if (n >= 8) {
    std::memcpy(out, from, 8);
    std::memcpy(out + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(out, from, 4);
    std::memcpy(out + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    out[0] = from[0];
    out[n / 2] = from[n / 2];
    out[n - 1] = from[n - 1];
  }
}

// A row gathered in pieces and written to the CSV channel.
class RowWriter {
 public:
  void Add(std::string_view piece) {
    if (used_ + piece.size() > RowPiece) {
      Flush();
      if (piece.size() > RowPiece) {
        WriteText(CsvChannel, piece, false);
        return;
      }
    }
    CopyPiece(row_ + used_, piece);
    used_ += piece.size();
  }
  void EndRow() {
    WriteText(CsvChannel, std::string_view(row_, used_), true);
    used_ = 0;
  }

 private:
  void Flush() {
    WriteText(CsvChannel, std::string_view(row_, used_), false);
    used_ = 0;
  }
  char row_[RowPiece];
  std::size_t used_ = 0;
};

RowWriter rowWriter;

}  // namespace

void OpenCsvFile() {
  StatementCheck();
  OpenChannel("O", CsvChannel, CsvFileName);
}

void WriteHeaderRow(const RunSettings& settings, const ColumnTable& columns) {
  StatementCheck();
  int count = columns.Count();
  if (count == 0) return;
  for (int j = 1; j <= count; ++j) {
    rowWriter.Add("\"");
    rowWriter.Add(ColumnName(columns, j).View());
    rowWriter.Add("\"");
    if (j < count) rowWriter.Add(settings.fieldSeparator.View());
  }
  rowWriter.EndRow();
}

const std::string& EmptyRow(const RunSettings& settings, const ColumnTable& columns) {
  static int count = -1;
  static std::string separator;
  static std::string row;
  int columnCount = columns.Count();
  std::string_view fieldSeparator = settings.fieldSeparator.View();
  if (count != columnCount || separator != fieldSeparator) {
    count = columnCount;
    separator = fieldSeparator;
    row.clear();
    for (int j = 1; j <= count; ++j) {
      row += "\"\"";
      if (j < count) row += separator;
    }
  }
  return row;
}

void WriteDataRow(const RunSettings& settings, const ColumnTable& columns,
                  const EntryBuffer& entries) {
  StatementCheck();
  if (columns.Count() == 0 || entries.rowWritten) return;
  const std::string& empty = EmptyRow(settings, columns);
  std::size_t field = 2 + settings.fieldSeparator.View().size();
  ForRowPieces(
      empty, field, entries.filled.bits,
      [&](std::size_t index) { return entries.slots[index].value; },
      [](std::string_view piece) { rowWriter.Add(piece); });
  rowWriter.EndRow();
}

void WriteReadyRow(std::string_view row, EntryBuffer& entries) {
  StatementCheck();
  WriteText(CsvChannel, row, true);
  entries.rowWritten = true;
}

void PrintRowCount(const RunCounters& counters) {
  StatementCheck();
  PrintText("", true);
  PrintText("Ausgegebene Zeilen:", false);
  PrintNumber(static_cast<float>(counters.entryCount), true);
}

}  // namespace spaltier

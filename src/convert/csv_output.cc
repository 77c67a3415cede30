#include "convert/csv_output.h"

#include <cstring>
#include <string>
#include <string_view>

#include "channels/channels.h"
#include "channels/console.h"
#include "channels/keyboard.h"
#include "channels/messages.h"
#include "channels/stops.h"
#include "state/files.h"
#include "values/numbers.h"

namespace spaltier {
namespace {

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

// A row built straight into the block of the CSV channel, piece by piece;
// a piece that does not fit fills the block, which is written, and the row
// goes on in the next one.
class RowInBlock {
 public:
  RowInBlock() { at_ = OutputRoom(CsvChannel, room_); }
  void Add(std::string_view piece) {
    if (piece.size() <= room_ - used_) {
      CopyPiece(at_ + used_, piece);
      used_ += piece.size();
      return;
    }
    UseOutputRoom(CsvChannel, used_);
    WriteText(CsvChannel, piece, false);
    at_ = OutputRoom(CsvChannel, room_);
    used_ = 0;
  }
  void End() {
    Add("\r\n");
    UseOutputRoom(CsvChannel, used_);
  }

 private:
  char* at_ = nullptr;
  std::size_t room_ = 0;
  std::size_t used_ = 0;
};

}  // namespace

void OpenCsvFile() {
  StatementCheck();
  OpenChannel("O", CsvChannel, CsvFileName);
}

void WriteHeaderRow(const RunSettings& settings, const ColumnTable& columns) {
  StatementCheck();
  int count = columns.Count();
  if (count == 0) return;
  RowInBlock row;
  for (int j = 1; j <= count; ++j) {
    row.Add("\"");
    row.Add(ColumnName(columns, j).View());
    row.Add("\"");
    if (j < count) row.Add(settings.fieldSeparator.View());
  }
  row.End();
}

const std::string& EmptyRow(const RunSettings& settings, const ColumnTable& columns,
                            CsvRows& rows) {
  if (rows.emptyRow.empty()) {
    int count = columns.Count();
    std::string_view separator = settings.fieldSeparator.View();
    for (int j = 1; j <= count; ++j) {
      rows.emptyRow += "\"\"";
      if (j < count) rows.emptyRow += separator;
    }
  }
  return rows.emptyRow;
}

void WriteDataRow(const RunSettings& settings, const ColumnTable& columns,
                  const EntryBuffer& entries, CsvRows& rows) {
  StatementCheck();
  if (columns.Count() == 0 || entries.rowWritten) return;
  const std::string& empty = EmptyRow(settings, columns, rows);
  std::size_t field = 2 + settings.fieldSeparator.View().size();
  RowInBlock row;
  ForRowPieces(
      empty, field, entries.filled.bits,
      [&](std::size_t index) { return entries.slots[index].value; },
      [&](std::string_view piece) { row.Add(piece); });
  row.End();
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

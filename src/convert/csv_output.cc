#include "convert/csv_output.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "state/files.h"
#include "text/channels.h"
#include "text/console.h"
#include "text/keyboard.h"
#include "text/messages.h"
#include "text/numbers.h"
#include "text/stops.h"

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

// A row gathered in pieces in rows.gathered and written to the CSV channel.
void AddPiece(CsvRows& rows, std::string_view piece) {
  if (!rows.gathered) {
    rows.gathered.reset(new (std::nothrow) char[RowPiece]);
    if (!rows.gathered) FailRun(ErrOutOfMemory);
  }
  if (rows.used + piece.size() > RowPiece) {
    WriteText(CsvChannel, std::string_view(rows.gathered.get(), rows.used), false);
    rows.used = 0;
    if (piece.size() > RowPiece) {
      WriteText(CsvChannel, piece, false);
      return;
    }
  }
  CopyPiece(rows.gathered.get() + rows.used, piece);
  rows.used += piece.size();
}

void EndRow(CsvRows& rows) {
  WriteText(CsvChannel, std::string_view(rows.gathered.get(), rows.used), true);
  rows.used = 0;
}

}  // namespace

void OpenCsvFile() {
  StatementCheck();
  OpenChannel("O", CsvChannel, CsvFileName);
}

void WriteHeaderRow(const RunSettings& settings, const ColumnTable& columns, CsvRows& rows) {
  StatementCheck();
  int count = columns.Count();
  if (count == 0) return;
  for (int j = 1; j <= count; ++j) {
    AddPiece(rows, "\"");
    AddPiece(rows, ColumnName(columns, j).View());
    AddPiece(rows, "\"");
    if (j < count) AddPiece(rows, settings.fieldSeparator.View());
  }
  EndRow(rows);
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
  ForRowPieces(
      empty, field, entries.filled.bits,
      [&](std::size_t index) { return entries.slots[index].value; },
      [&](std::string_view piece) { AddPiece(rows, piece); });
  EndRow(rows);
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

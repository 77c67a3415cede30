#include "convert/csv_output.h"

#include <cstring>
#include <string_view>
#include <vector>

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

// memcpy of a field value into the row. Most values of a row are empty or
// short, and for them a library call costs more than the copy: those of up
// to 16 bytes are copied by two overlapping fixed-size moves.
void CopyValue(char* out, std::string_view value) {
  const char* from = value.data();
  std::size_t n = value.size();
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

template <typename FieldText>
void WriteRow(const RunSettings& settings, int count, FieldText field) {
  if (count == 0) return;
  static std::vector<char> row(2 * RowPiece);
  std::string_view separator = settings.fieldSeparator.View();
  std::size_t used = 0;
  for (int j = 1; j <= count; ++j) {
    std::string_view value = field(j);
    std::size_t piece = value.size() + 2 + separator.size();
    if (used + piece > row.size()) {
      WriteText(CsvChannel, std::string_view(row.data(), used), false);
      used = 0;
      if (piece > row.size()) row.resize(piece);
    }
    char* out = row.data() + used;
    *out++ = '"';
    CopyValue(out, value);
    out += value.size();
    *out++ = '"';
    if (j < count) {
      std::memcpy(out, separator.data(), separator.size());
      out += separator.size();
    }
    used = static_cast<std::size_t>(out - row.data());
  }
  WriteText(CsvChannel, std::string_view(row.data(), used), true);
}

}  // namespace

void OpenCsvFile() {
  StatementCheck();
  OpenChannel("O", CsvChannel, CsvFileName);
}

void WriteHeaderRow(const RunSettings& settings, const ColumnTable& columns) {
  StatementCheck();
  WriteRow(settings, columns.Count(), [&](int j) { return ColumnName(columns, j).View(); });
}

void WriteDataRow(const RunSettings& settings, const ColumnTable& columns,
                  const EntryBuffer& entries) {
  StatementCheck();
  WriteRow(settings, columns.Count(),
           [&](int j) { return entries.slots[static_cast<std::size_t>(j - 1)].values.View(); });
}

void PrintRowCount(const RunCounters& counters) {
  StatementCheck();
  PrintText("", true);
  PrintText("Ausgegebene Zeilen:", false);
  PrintNumber(static_cast<float>(counters.entryCount), true);
}

}  // namespace spaltier

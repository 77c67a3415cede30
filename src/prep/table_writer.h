// The lines of a text table made of the lines of an export, one kind at a
// time:
//   Fields    records of lines "Label: value" (also "Label:value", "Label:",
//             blanks or tabs before the colon), separated by one or more
//             empty lines or lines of blanks and tabs; a line that begins
//             with a blank or a tab goes on with the value above.
//   KeyValue  lines KEY=value, one record per file or records separated by
//             empty lines; lines beginning with # are comments.
//   Table     a text table already: every line as it stands.
// Every record begins with the marker line; each field becomes the line
// "Label: value". A line over MaxLine bytes ends the run, or is cut to
// MaxLine bytes when the settings say so; a line that has no label is left
// out. Both are counted and the first ones kept for the report. A line is
// empty when the bytes of it that the line source keeps are blanks or tabs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "prep/output.h"

namespace spaltvor {

// What a line of a text table holds at most.
inline constexpr std::size_t MaxLine = 32766;
// How many lines left out or cut are kept for the report.
inline constexpr std::size_t FirstLines = 10;

enum class Kind { Unknown, Fields, KeyValue, Table };

struct PrepSettings {
  Kind kind = Kind::Unknown;
  bool joinLines = false;       // continuation lines joined with one blank
  bool cutLongLines = false;    // cut instead of ending the run
  std::string marker = "****";  // Fields and KeyValue
};

struct LongLine {
  long recordLine;  // where its record begins
  long line;        // where the line (the field) begins
  std::size_t length;
};

struct PrepReport {
  long long records = 0;
  long long lines = 0;       // lines of the text table
  long long withQuotes = 0;  // values that hold a double quote
  long long unlabelled = 0;
  std::vector<long> firstUnlabelled;
  long long cut = 0;
  std::vector<LongLine> firstCut;
};

class TableWriter {
 public:
  TableWriter(Output& out, const PrepSettings& settings, PrepReport& report);
  // The next line of the export: its bytes (at most LineCap of them), its
  // whole length and its number.
  void Take(std::string_view line, std::size_t length, long number);
  // After the last line.
  void Finish();

 private:
  void TakeField(std::string_view line, std::size_t length, long number);
  void TakeKeyValue(std::string_view line, std::size_t length, long number);
  void BeginRecord(long number);
  void BeginLine(std::string_view label, long number);
  void AddValue(std::string_view bytes, std::size_t extra);
  void EndLine();
  std::size_t LabelShown() const;  // how much of the label a message shows
  void Unlabelled(long number);

  Output& out_;
  const PrepSettings& settings_;
  PrepReport& report_;
  bool inRecord_ = false;
  bool inLine_ = false;
  bool valueOpen_ = false;  // the value has a first line
  long recordLine_ = 0;
  long lineStart_ = 0;
  std::size_t length_ = 0;      // the whole length of the line being made
  std::size_t valueStart_ = 0;  // where the value begins in the line
};

// The value of KEY=value: quotes around the whole value are dropped, and a
// backslash before \ $ " ' ` stands for that character.
std::string UnquotedValue(std::string_view raw);

}  // namespace spaltvor

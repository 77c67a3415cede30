/*
 * Builds each line of the text table piece by piece in the output while counting its full length,
 * including bytes that are not written. Take picks the path by kind, and every field or table line
 * then passes through BeginLine, AddValue and EndLine. KeyValue and Table lines are closed within
 * the same call. A Fields line stays open between calls because a continuation may follow, so
 * Finish has to come after the last Take or the final field is never ended.
 */
#include "prep/table_writer.h"

#include <algorithm>

#include "prep/failure.h"

namespace spaltvor {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  return s;
}

bool IsBlank(std::string_view s) { return TrimLeft(s).empty(); }

}  // namespace

std::string UnquotedValue(std::string_view raw) {
  // The size check keeps a lone quote character from counting as both the opening and the closing
  // one.
  if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front()) {
    raw = raw.substr(1, raw.size() - 2);
  }
  std::string value;
  value.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Only the listed characters lose their backslash: a\"b\n becomes a"b\n, with the last
    // backslash kept. A backslash at the very end is kept as well.
    if (raw[i] == '\\' && i + 1 < raw.size()) {
      char next = raw[i + 1];
      if (next == '\\' || next == '$' || next == '"' || next == '\'' || next == '`') {
        value += next;
        ++i;
        continue;
      }
    }
    value += raw[i];
  }
  return value;
}

TableWriter::TableWriter(Output& out, const PrepSettings& settings, PrepReport& report)
    : out_(out), settings_(settings), report_(report) {}

void TableWriter::Take(std::string_view line, std::size_t length, long number) {
  switch (settings_.kind) {
    case Kind::Table:
      BeginLine({}, number);
      AddValue(line, length - line.size());
      EndLine();
      break;
    case Kind::KeyValue:
      TakeKeyValue(line, length, number);
      break;
    default:
      TakeField(line, length, number);
  }
}

void TableWriter::TakeField(std::string_view line, std::size_t length, long number) {
  std::size_t beyond = length - line.size();  // bytes beyond the cap of the source
  if (IsBlank(line)) {
    if (inLine_) EndLine();
    // The marker is not written here but at the next labelled line, so several empty lines in a
    // row make no empty records.
    inRecord_ = false;
    return;
  }
  if (IsSpace(line.front())) {
    if (!inLine_) return Unlabelled(number);
    // Only the first blank is removed, so deeper indentation survives when lines are not joined.
    std::string_view rest = TrimRight(line.substr(1));
    if (settings_.joinLines) {
      rest = TrimLeft(rest);
      if (rest == ".") rest = {};
      if (rest.empty() && beyond == 0) return;
      // The separator goes in only once the value has begun: "Label:" followed by " text" gives
      // "Label: text" without a blank or line break in front.
      if (valueOpen_) AddValue(" ", 0);
    } else {
      if (rest == ".") rest = {};
      if (valueOpen_) AddValue("\n", 0);
    }
    AddValue(rest, beyond);
    valueOpen_ = true;
    return;
  }
  std::size_t colon = line.find(':');
  std::string_view label =
      colon == std::string_view::npos ? std::string_view{} : TrimRight(line.substr(0, colon));
  if (label.empty()) return Unlabelled(number);
  // The field before is complete only now, and it must be ended before anything of the next one
  // reaches the output.
  if (inLine_) EndLine();
  if (!inRecord_) BeginRecord(number);
  BeginLine(label, number);
  std::string_view value = TrimLeft(TrimRight(line.substr(colon + 1)));
  AddValue(value, beyond);
  valueOpen_ = !value.empty() || beyond > 0;
}

void TableWriter::TakeKeyValue(std::string_view line, std::size_t length, long number) {
  std::size_t beyond = length - line.size();
  std::string_view rest = TrimLeft(line);
  if (rest.empty()) {
    inRecord_ = false;
    return;
  }
  if (rest.front() == '#') return;
  std::size_t equals = rest.find('=');
  std::string_view key =
      equals == std::string_view::npos ? std::string_view{} : TrimRight(rest.substr(0, equals));
  if (key.empty()) return Unlabelled(number);
  if (!inRecord_) BeginRecord(number);
  BeginLine(key, number);
  AddValue(UnquotedValue(TrimLeft(TrimRight(rest.substr(equals + 1)))), beyond);
  EndLine();
}

void TableWriter::BeginRecord(long number) {
  out_.Line(settings_.marker);
  ++report_.lines;
  ++report_.records;
  inRecord_ = true;
  recordLine_ = number;
}

void TableWriter::BeginLine(std::string_view label, long number) {
  inLine_ = true;
  valueOpen_ = false;
  lineStart_ = number;
  // In a table each line counts as its own record, so a cut line is reported with its own number
  // in both places.
  if (settings_.kind == Kind::Table) recordLine_ = number;
  length_ = 0;
  if (settings_.kind != Kind::Table) {
    AddValue(label, 0);
    AddValue(": ", 0);
  }
  valueStart_ = length_;
}

// Writes only up to MaxLine but counts everything. At length_ 32760, ten more bytes write 6 and
// make length_ 32770; later pieces are only counted. extra stands for bytes of the source line
// that were not handed over.
void TableWriter::AddValue(std::string_view bytes, std::size_t extra) {
  if (length_ + bytes.size() <= MaxLine) {
    out_.Add(bytes);
  } else if (length_ < MaxLine) {
    out_.Add(bytes.substr(0, MaxLine - length_));
  }
  length_ += bytes.size() + extra;
}

// Takes off the ": " that BeginLine added: "Name" gives valueStart_ 6 and so 4. For a table
// valueStart_ is 0 and the subtraction would wrap, so EndLine calls this for the other kinds only.
std::size_t TableWriter::LabelShown() const { return std::min<std::size_t>(valueStart_ - 2, 80); }

void TableWriter::EndLine() {
  inLine_ = false;
  std::string_view text = out_.LineSoFar();
  // The search starts behind the label, so quotes in a label do not count, and it sees only the
  // bytes kept within MaxLine.
  if (text.find('"', valueStart_) != std::string::npos) {
    ++report_.withQuotes;
  }
  if (length_ > MaxLine) {
    if (!settings_.cutLongLines) {
      std::string where = settings_.kind == Kind::Table
                              ? "Zeile " + std::to_string(lineStart_)
                              : "das Feld \"" + std::string(text.substr(0, LabelShown())) +
                                    "\" des Eintrags ab Zeile " + std::to_string(recordLine_) +
                                    " (Zeile " + std::to_string(lineStart_) + ")";
      // The literal is split after \x94 because the "c" that follows would be read as another hex
      // digit. The 32766 in the text has to change together with MaxLine.
      Fail(where + " ergibt eine Zeile von " + std::to_string(length_) +
           " Bytes, h\x94"
           "chstens 32766 gehen (--kuerzen k\x81rzt sie)");
    }
    ++report_.cut;
    if (report_.firstCut.size() < FirstLines) {
      report_.firstCut.push_back({recordLine_, lineStart_, length_});
    }
  }
  out_.EndLine();
  ++report_.lines;
}

void TableWriter::Unlabelled(long number) {
  ++report_.unlabelled;
  if (report_.firstUnlabelled.size() < FirstLines) report_.firstUnlabelled.push_back(number);
}

void TableWriter::Finish() {
  if (inLine_) EndLine();
}

}  // namespace spaltvor

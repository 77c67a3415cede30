#include "convert/duplicate_log.h"

#include <string_view>

#include "channels/channels.h"
#include "channels/console.h"
#include "channels/keyboard.h"
#include "channels/system_texts.h"
#include "state/files.h"
#include "values/numbers.h"

namespace spaltier {
namespace {

// The bytes of the trace line and of the report around the name, the
// numbers and the value.
constexpr std::string_view TraceBefore = "- \"", TraceBehind = "\": ";
constexpr std::string_view ReportBefore = "\"", ReportCount = "\" zum",
                           ReportEntry = " Mal beim Eintrag", ReportValue = " (",
                           ReportBehind = ").";

}  // namespace

std::size_t LogLineStoreNeed(std::size_t nameLength, std::size_t valueLength) {
  // Appending a number's text holds the text and the line that grows by it;
  // the trace line is shorter than the report.
  std::size_t entryAt = ReportBefore.size() + nameLength + ReportCount.size() + IntegerTextMost +
                        ReportEntry.size() + NumberTextMost;
  std::size_t rest = ReportValue.size() + valueLength + ReportBehind.size();
  return entryAt + (rest > NumberTextMost ? rest : NumberTextMost);
}

void BeginLog(const RunSettings& settings, RunCounters& counters) {
  StatementCheck();
  OpenChannel("O", LogChannel, LogFileName);
  WriteText(LogChannel, "Mitschnitt von mehrfachen Dossiereintraegen:", true);
  if (!settings.sourceName.Empty()) {
    Text line = JoinText(Text("Datei: "), settings.sourceName);
    WriteText(LogChannel, line.View(), true);
  }
  WriteText(LogChannel, "", true);
  counters.duplicateCount = 0;
}

void TraceField(const Text& name, std::string_view value) {
  StatementCheck();
  Text line(TraceBefore);
  line.Append(name.View());
  line.Append(TraceBehind);
  line.Append(value);
  WriteText(LogChannel, line.View(), true);
}

void ReportDuplicate(const Text& name, std::int16_t occurrences, std::string_view value,
                     RunCounters& counters) {
  StatementCheck();
  Text report(ReportBefore);
  report.Append(name.View());
  report.Append(ReportCount);
  report.Append(FormatNumber(occurrences).View());
  report.Append(ReportEntry);
  report.Append(FormatNumber(static_cast<float>(counters.entryCount)).View());
  report.Append(ReportValue);
  report.Append(value);
  report.Append(ReportBehind);
  WriteText(LogChannel, report.View(), true);
  PrintText(report.View(), true);
  ++counters.duplicateCount;
  counters.duplicateInEntry = true;
}

void EndLog(const RunCounters& counters) {
  StatementCheck();
  // spaltier.out is written out and closed, and the console's text, before
  // the closing line goes to the log, so that a log with its closing line
  // always stands beside a complete CSV file and a whole console text: a
  // failure here ends the run without that line.
  CloseChannel(ReadChannel);
  CloseChannel(CsvChannel);
  WriteOutConsole();
  if (counters.duplicateCount > 0) WriteText(LogChannel, "", true);
  Text line("Ende am ");
  line.Append(DateStamp().View());
  line.Append(" ");
  line.Append(TimeStamp().View());
  WriteText(LogChannel, line.View(), true);
}

}  // namespace spaltier

#include "convert/duplicate_log.h"

#include "state/files.h"
#include "text/channels.h"
#include "text/console.h"
#include "text/keyboard.h"
#include "text/numbers.h"
#include "text/stamps.h"

namespace spaltier {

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
  Text line("- \"");
  line.Append(name.View());
  line.Append("\": ");
  line.Append(value);
  WriteText(LogChannel, line.View(), true);
}

void ReportDuplicate(const Text& name, std::int16_t occurrences, std::string_view value,
                     RunCounters& counters) {
  StatementCheck();
  Text report("\"");
  report.Append(name.View());
  report.Append("\" zum");
  report.Append(FormatNumber(occurrences).View());
  report.Append(" Mal beim ");
  report.Append("Eintrag");
  report.Append(FormatNumber(static_cast<float>(counters.entryCount)).View());
  report.Append(" (");
  report.Append(value);
  report.Append(").");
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

#include "columns/discovery.h"

#include "state/files.h"
#include "text/channels.h"
#include "text/console.h"
#include "text/keyboard.h"
#include "text/numbers.h"
#include "text/stops.h"

namespace spaltier {
namespace {

bool StartsWith(std::string_view line, std::string_view marker) {
  return line.substr(0, marker.size()) == marker;
}

// Line 2 or 3 without a leading marker, if it has one.
std::string_view CutMarker(std::string_view line, std::string_view marker) {
  return StartsWith(line, marker) ? line.substr(marker.size()) : line;
}

void PrintSetting(std::string_view lead, const Text& setting) {
  Text line(lead);
  line.Append("\"");
  line.Append(setting.View());
  line.Append("\"");
  PrintText(line.View(), true);
}

void StopAtColumnLimit() {
  Text line("Die max. Anzahl von");
  line.Append(FormatNumber(static_cast<std::int16_t>(MaxColumns)).View());
  line.Append(" Spalten ist erreicht.");
  PrintText(line.View(), true);
  PrintText("Kontaktieren Sie den Programmierer", true);
  StopRun();
}

void TakeLabel(std::string_view line, const RunSettings& settings, ColumnTable& columns) {
  int p = FindView(line, settings.labelDelimiter.View());
  if (p == 0) return;
  std::string_view label = line.substr(0, static_cast<std::size_t>(p - 1));
  if (columns.index.Find(columns.names, label) != 0) return;
  if (columns.Count() == MaxColumns) StopAtColumnLimit();
  columns.names.emplace_back(label);
  columns.index.Add(columns.names, columns.Count());
}

}  // namespace

bool OverrideSetting(std::string_view line, std::string_view marker, std::string_view& setting) {
  if (!StartsWith(line, marker)) return false;
  std::string_view rest = line.substr(marker.size());
  if (rest.size() < marker.size() || rest.substr(rest.size() - marker.size()) != marker) {
    return false;
  }
  setting = rest.substr(0, rest.size() - marker.size());
  return true;
}

void DiscoverColumns(RunSettings& settings, ColumnTable& columns) {
  StatementCheck();
  OpenChannel("I", ReadChannel, WorkingCopyName);
  settings.entryMarker = ReadLine(ReadChannel);
  settings.labelDelimiter = Text(": ");
  PrintText("Spalte Bezeichnung", true);
  std::string_view marker = settings.entryMarker.View();

  // Line 2, and lines 3 and 4 behind override lines.
  StatementCheck();
  std::string_view line = ReadLineView(ReadChannel);
  std::string_view setting;
  if (OverrideSetting(line, marker, setting)) {
    settings.labelDelimiter.Assign(setting);
    line = ReadLineView(ReadChannel);
    if (OverrideSetting(line, marker, setting)) {
      settings.fieldSeparator.Assign(setting);
      line = ReadLineView(ReadChannel);
    } else {
      line = CutMarker(line, marker);
    }
  } else {
    line = CutMarker(line, marker);
  }
  PrintSetting("Trennzeichen: ", settings.labelDelimiter);
  PrintSetting("Separierung:  ", settings.fieldSeparator);
  TakeLabel(line, settings, columns);

  while (!ChannelAtEnd(ReadChannel)) {
    StatementCheck();
    TakeLabel(ReadLineView(ReadChannel), settings, columns);
  }
  CloseChannel(ReadChannel);
}

}  // namespace spaltier

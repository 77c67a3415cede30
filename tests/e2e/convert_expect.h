// Expected console and log texts of whole runs, for the conversion tests:
// the console up to the column count line, the row count line that ends a
// run, and the pattern of a complete spaltier.log.
#pragma once

#include <string>
#include <vector>

#include "harness.h"

namespace e2e {

// Banner, the "Datei:" line (when a name was given), the column listing
// header, the two settings lines and the count line.
inline std::string ConsoleHead(const std::string& shownName, const std::string& countLine,
                               const std::string& delimiter = ": ",
                               const std::string& separator = ";") {
  std::string head = Banner;
  if (!shownName.empty()) head += Lines({"Datei: \"" + shownName + "\""});
  return head + Lines({"Spalte Bezeichnung", "Trennzeichen: \"" + delimiter + "\"",
                       "Separierung:  \"" + separator + "\"", countLine});
}

inline std::string RowCountLine(long rows) {
  return "Ausgegebene Zeilen: " + std::to_string(rows) + " \r\n";
}

inline const std::string ClosingLinePattern =
    "Ende am \\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\r\n";

// The whole log of a normal run: head, the body lines, the empty line that
// follows a body of reports, the closing line.
inline std::string LogPattern(const std::string& shownName, const std::vector<std::string>& body) {
  std::vector<std::string> lines = {"Mitschnitt von mehrfachen Dossiereintraegen:"};
  if (!shownName.empty()) lines.push_back("Datei: " + shownName);
  lines.push_back("");
  lines.insert(lines.end(), body.begin(), body.end());
  if (!body.empty()) lines.push_back("");
  return Literal(Lines(lines)) + ClosingLinePattern;
}

// The log of a run that ended during the conversion: no closing line.
inline std::string CutLog(const std::string& shownName, const std::vector<std::string>& body) {
  std::vector<std::string> lines = {"Mitschnitt von mehrfachen Dossiereintraegen:"};
  if (!shownName.empty()) lines.push_back("Datei: " + shownName);
  lines.push_back("");
  lines.insert(lines.end(), body.begin(), body.end());
  return Lines(lines);
}

}  // namespace e2e

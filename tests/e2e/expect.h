// Expected console and log texts of whole runs, shared by the end-to-end
// tests: the console from the banner to the count line, the row count line,
// the semicolon warning, the tails of a stop and of an error report as
// patterns, spaltier.log whole or cut short, and the checks of a run that
// ends before its output with the not-present stop or with a report.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {

// The pieces one after another (built by appending, which keeps the
// compiler's overlap warnings about chained string + quiet).
template <typename... Pieces>
std::string Cat(const Pieces&... pieces) {
  std::string joined;
  ((joined += pieces), ...);
  return joined;
}

// A run of the test build that takes the lines in pieces of that many bytes
// ("" takes them one by one).
inline RunOptions InPieces(const std::string& pieceBytes) {
  RunOptions options;
  options.pieceBytes = pieceBytes;
  return options;
}

// ---- Console --------------------------------------------------------------

// "Datei: " with the quoted name, or nothing for an empty name.
inline std::string NameLine(const std::string& shownName) {
  return shownName.empty() ? std::string() : Lines({"Datei: \"" + shownName + "\""});
}

// The console from the banner to the two settings lines.
inline std::string HeadUpToSettings(const std::string& shownName,
                                    const std::string& delimiter = ": ",
                                    const std::string& separator = ";") {
  return Banner + NameLine(shownName) +
         Lines({"Spalte Bezeichnung", "Trennzeichen: \"" + delimiter + "\"",
                "Separierung:  \"" + separator + "\""});
}

// The count line of a run without sorting: " 12 Spalten".
inline std::string CountLine(int columns) {
  return Lines({Cat(" ", std::to_string(columns), " Spalten")});
}

// The line that ends a normal run: "Ausgegebene Zeilen: 3 ".
inline std::string RowCountLine(long rows) {
  return Lines({Cat("Ausgegebene Zeilen: ", std::to_string(rows), " ")});
}

// The line above the window of a value that holds a semicolon.
inline const std::string SemicolonWarning =
    "In the following line is a semicolon (edit spaltier.snd):";

// What follows the last line a stop's own message printed (pattern).
inline std::string StopTailPattern() {
  return Literal(Lines({"", ""})) + "STOP" + LocationPattern + "\r\n";
}

// An error report: a line end, the message, the location part, a line end
// (pattern).
inline std::string ReportPattern(const std::string& message) {
  return "\r\n" + Literal(message) + LocationPattern + "\r\n";
}

// ---- spaltier.log ---------------------------------------------------------

// The first line of every log.
inline const std::string LogTitle = "Mitschnitt von mehrfachen Dossiereintraegen:";

inline const std::string ClosingLinePattern =
    "Ende am \\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\r\n";

// The log of a run that ended during the conversion: the head with the name
// line (when a name was given), then the body lines; no closing line.
inline std::string CutLog(const std::string& shownName, const std::vector<std::string>& body = {}) {
  std::vector<std::string> lines = {LogTitle};
  if (!shownName.empty()) lines.push_back("Datei: " + shownName);
  lines.push_back("");
  lines.insert(lines.end(), body.begin(), body.end());
  return Lines(lines);
}

// The whole log of a normal run: head, the body lines, the empty line that
// follows a body of reports, the closing line (pattern).
inline std::string LogPattern(const std::string& shownName, std::vector<std::string> body) {
  if (!body.empty()) body.push_back("");
  return Literal(CutLog(shownName, body)) + ClosingLinePattern;
}

// The names in the scratch folder, sorted.
inline std::vector<std::string> DirectoryNames(const Scratch& scratch) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.Path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// ---- Runs that end before their output ------------------------------------

// Files of an earlier run that a run stopping before its output must leave.
inline const std::string EarlierOut = Lines({"\"alt\"", "\"1\""});
inline const std::string EarlierLog = Lines({"Mitschnitt von frueher"});

inline void WriteEarlierOutputs(const Scratch& scratch) {
  scratch.Write("spaltier.out", EarlierOut);
  scratch.Write("spaltier.log", EarlierLog);
}

// spaltier.out and spaltier.log still hold what WriteEarlierOutputs put there.
inline void ExpectEarlierOutputsKept(const Scratch& scratch) {
  EXPECT_EQ(scratch.Read("spaltier.out"), EarlierOut);
  EXPECT_EQ(scratch.Read("spaltier.log"), EarlierLog);
}

// The run stopped with exit status 1 after the banner, the name line and
// "Datei <name> ist nicht vorhanden!".
inline void ExpectNotPresentStop(const Scratch& scratch, const RunResult& result,
                                 const std::string& shownName) {
  EXPECT_EQ(result.status, 1) << Describe(scratch, result);
  EXPECT_TRUE(Matches(result.out, Literal(Banner + NameLine(shownName) +
                                          Lines({"Datei " + shownName + " ist nicht vorhanden!"})) +
                                      StopTailPattern()))
      << Describe(scratch, result);
}

// The run ended with exit status 1 and the report of message right behind
// the console text before.
inline void ExpectReportAfter(const Scratch& scratch, const RunResult& result,
                              const std::string& before, const std::string& message) {
  EXPECT_EQ(result.status, 1) << Describe(scratch, result);
  EXPECT_TRUE(Matches(result.out, Literal(before) + ReportPattern(message)))
      << Describe(scratch, result);
}

}  // namespace e2e

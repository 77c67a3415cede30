// Shared expectations of the input-side end-to-end tests: the lines a run
// prints from the command line up to the count line, the tails of a stop
// and of an error report as patterns, and the checks of a run that ends
// before its output with the not-present stop or with a report.
#pragma once

#include <gtest/gtest.h>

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

// What follows the last line a stop's own message printed (pattern).
inline std::string StopTailPattern() {
  return Literal(Lines({"", ""})) + "STOP" + LocationPattern + "\r\n";
}

// An error report with the given message (pattern).
inline std::string ErrorTailPattern(const std::string& message) {
  return "\r\n" + Literal(message) + LocationPattern + "\r\n";
}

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
  EXPECT_TRUE(Matches(result.out, Literal(before) + ErrorTailPattern(message)))
      << Describe(scratch, result);
}

}  // namespace e2e

// The duplicate log spaltier.log.
//
// The log holds a head (title, the source name when one was given, an empty
// line), a duplicate report for every label repeated within an entry and a
// trace line for every later field line of that entry, and a closing line
// with date and time, behind an empty line when anything was reported.
#pragma once

#include <cstddef>

#include "state/run_state.h"

namespace spaltier {

// What writing the trace line or the report of a value of valueLength bytes
// under a name of nameLength bytes holds in the text store at most, whatever
// the counts the report shows: the report (the longer line) and, while it
// is built, the text of the number it appends.
std::size_t LogLineStoreNeed(std::size_t nameLength, std::size_t valueLength);

// Creates spaltier.log afresh, writes its head, sets duplicateCount to 0.
void BeginLog(const RunSettings& settings, RunCounters& counters);
// "- \"<name>\": <value>" into the log.
void TraceField(const Text& name, std::string_view value);
// "\"<name>\" zum <n> Mal beim Eintrag <entry> (<value>)." into the log and on
// the console; counts it and marks the entry as having a repeat.
void ReportDuplicate(const Text& name, std::int16_t occurrences, std::string_view value,
                     RunCounters& counters);
// Closes the working copy and spaltier.out, which writes the CSV file out,
// then writes the closing line (behind an empty line when anything was
// reported): a closing line always means a complete CSV file. The log stays
// open: the ending sequence closes it.
void EndLog(const RunCounters& counters);

}  // namespace spaltier

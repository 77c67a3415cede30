// The run-wide records: settings, columns, substitution pairs, the entry being
// assembled and the counters. The driver owns one RunState for the whole run
// and hands it to every phase; nothing in it is freed before the run ends.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "channels/channels.h"
#include "state/column_index.h"
#include "values/search_set.h"
#include "values/texts.h"

namespace spaltier {

inline constexpr int MaxColumns = 400;
inline constexpr char QuoteCharacter = '"';

struct RunSettings {
  Text sourceName;       // capitalised, as shown
  Text typedSourceName;  // the same cut of the tail as typed, for opening
  bool sortColumns = false;
  Text entryMarker;
  Text labelDelimiter;
  Text fieldSeparator;
  // The working copy's size when it was staged: the passes work in pieces
  // only on large tables.
  std::int64_t workingCopyLength = 0;
  // The working copy as column discovery opened it; the conversion must read
  // the same file, unchanged.
  FileState workingCopyState;
};

struct ColumnTable {
  std::vector<Text> names;  // positions 1..Count() are names[0..Count()-1]
  int Count() const { return static_cast<int>(names.size()); }
  ColumnIndex index;  // name -> position, the same answer as a scan from 1
};

struct SubstitutionPair {
  Text search;
  Text replacement;
};

struct SubstitutionList {
  std::vector<SubstitutionPair> pairs;  // positions 1..Count()
  int Count() const { return static_cast<int>(pairs.size()); }
  // The pairs' search texts, pair i's as number i (from 0): made once the
  // pairs are in place, before a value is normalised.
  SearchSet searches;
};

struct EntrySlot {
  // The value stored for the column in the current entry, empty when the
  // entry has no field line for it: a view into its field line, which the
  // line reader holds until the entry ends, or into kept.
  std::string_view value;
  bool inLine = false;  // value is a view into the field line
  Text kept;            // the value's own bytes, once it had to change or be kept
  std::int16_t occurrences = 0;
};

inline constexpr int FilledWords = (MaxColumns + 63) / 64;

// The positions of the column slots filled since an entry began, in the
// order they were filled and as bits (position i is bit i - 1), in column
// order: the other slots are empty, so a new entry clears only these and a
// row copies only their values.
struct FilledColumns {
  std::vector<int> order;
  std::array<std::uint64_t, FilledWords> bits{};
  void Mark(int position) {
    order.push_back(position);
    std::size_t bit = static_cast<std::size_t>(position - 1);
    bits[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  void Clear() {
    order.clear();
    bits.fill(0);
  }
};

// Slots 1..MaxColumns belong to the columns of the same position; the spare
// slot takes the field lines whose label is no column. It stands behind the
// last column and exists also when all 400 columns are in use.
struct EntryBuffer {
  std::vector<EntrySlot> slots;  // slots[i - 1] is slot i
  EntrySlot spare;
  FilledColumns filled;
  // The entry's row is in spaltier.out already: the crew built it ahead,
  // and the slots stayed empty.
  bool rowWritten = false;
};

// Counted exactly, shown through the single-precision form.
struct RunCounters {
  std::uint64_t entryCount = 0;
  std::uint64_t duplicateCount = 0;
  bool duplicateInEntry = false;
};

// What the rows of spaltier.out are made from: the row of empty fields of
// the run's columns.
struct CsvRows {
  std::string emptyRow;  // made for the first row (none without columns)
};

// Made afresh for every run: nothing of one run reaches the next.
struct RunState {
  RunSettings settings;
  ColumnTable columns;
  SubstitutionList substitutions;
  EntryBuffer entries;
  RunCounters counters;
  CsvRows csv;
};

// Slot i (1..MaxColumns); "Index außerhalb des Bereichs" outside.
EntrySlot& SlotAt(EntryBuffer& buffer, int position);
// Ends the run with "Zugriff nicht gestattet" unless the file open on channel
// is the working copy that column discovery opened, unchanged, and the name
// spaltier.inp still names it: another program replaced, shortened, grew or
// rewrote it otherwise.
void CheckWorkingCopy(const RunSettings& settings, int channel);
// Column name i (1..Count()); "Index außerhalb des Bereichs" outside.
const Text& ColumnName(const ColumnTable& columns, int position);

}  // namespace spaltier

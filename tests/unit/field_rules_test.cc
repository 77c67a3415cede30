// The rules of a field line through both of their sinks: the conversion's,
// which shows each line as it takes it, and the crew's, which builds the
// entry ahead and records what to show. On the same lines, both must show
// the same console items and log lines in the same order and give the same
// row; a few cases also against the expected texts.
#include "line/field_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/ahead.h"
#include "convert/csv_output.h"
#include "convert/shown_entry.h"
#include "state/files.h"
#include "subst/substitution_list.h"
#include "text_test_support.h"

namespace spaltier {
namespace {

struct Shows {
  std::string console;
  std::string log;
  std::string row;
  bool built = true;  // the crew built the entry
};

class FieldRules : public testing::FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    state.settings.entryMarker = Text("***");
    state.settings.labelDelimiter = Text(": ");
    state.settings.fieldSeparator = Text(";");
    state.entries.slots.resize(MaxColumns);
    for (const char* name : {"A", "B", "C"}) {
      state.columns.names.emplace_back(name);
      state.columns.index.Add(state.columns.names, state.columns.Count());
    }
  }

  void UsePairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
    state.substitutions.pairs.clear();
    for (const auto& [search, replacement] : pairs) {
      SubstitutionPair pair;
      pair.search = Text(search);
      pair.replacement = Text(replacement);
      state.substitutions.pairs.push_back(pair);
    }
    MakeSearchSet(state.substitutions);
  }

  // The entry of the lines behind a marker line, in the second entry of
  // the pass.
  void StartEntry() {
    for (int position : state.entries.filled.order) {
      EntrySlot& slot = state.entries.slots[static_cast<std::size_t>(position - 1)];
      slot = EntrySlot{};
    }
    state.entries.filled.Clear();
    state.counters.entryCount = 2;
    state.counters.duplicateInEntry = false;
    OpenChannel("O", LogChannel, Path("log"));
  }

  std::string EndEntry() {
    CloseChannel(LogChannel);
    return Get("log");
  }

  // The conversion's sink, line by line.
  Shows Shown(const std::vector<std::string>& lines) {
    StartEntry();
    Shows shows;
    for (const std::string& line : lines) {
      LineKind kind = ClassifyLine(line, state.settings, state.columns);
      if (kind.p == 0) continue;
      ShownEntry entry(state, nullptr);
      TakeFieldLine(entry, kind.position, RawValueOf(line, kind.p, state.settings));
    }
    shows.console = FileTest::Shown();
    shows.log = EndEntry();
    ForRowPieces(
        EmptyRow(state.settings, state.columns, state.csv), 2 + 1, state.entries.filled.bits,
        [&](std::size_t index) { return state.entries.slots[index].value; },
        [&](std::string_view part) { shows.row += part; });
    return shows;
  }

  // The crew's sink: the entry built ahead, its items shown in order.
  Shows Recorded(const std::vector<std::string>& lines) {
    std::string bytes = "***\r\n";
    for (const std::string& line : lines) bytes += line + "\r\n";
    bytes += "***\r\n";
    // The line scanner reads up to 63 bytes behind the view.
    padded = bytes + std::string(64, 'z');
    std::string_view view(padded.data(), bytes.size());
    const AheadContext context{state.settings,
                               state.columns,
                               state.substitutions,
                               EmptyRow(state.settings, state.columns, state.csv),
                               true,
                               std::size_t{1} << 20,
                               std::size_t{4} << 20};
    ConvertedPiece piece;
    LookAhead(view, 0, view.size(), context, piece);
    StartEntry();
    Shows shows;
    shows.built = !piece.entries.empty() && piece.entries[0].begin == 0;
    if (shows.built) {
      const AheadEntry& entry = piece.entries[0];
      for (std::uint32_t k = 0; k < entry.items; ++k) {
        ShowItemBuiltAhead(state, view, piece, piece.items[entry.firstItem + k]);
      }
      shows.row = piece.rows.substr(entry.rowAt, entry.rowLength);
    }
    shows.console = FileTest::Shown();
    shows.log = EndEntry();
    return shows;
  }

  RunState state;
  std::string padded;  // the bytes of the view of Recorded
};

TEST_F(FieldRules, BothSinksShowTheSame) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::pair<std::string, std::string>> pairs;
  };
  const Case cases[] = {
      {"plain values", {"A: 1", "B: zwei", "kein Feld", "C:  drei  "}, {}},
      {"a repeat, then traces", {"A: 1", "A: 2", "B: b", "A: 3", "C: c", "B: d"}, {}},
      {"empty values and repeats", {"A:", "A: ", "B: x", "A: y"}, {}},
      {"built-in pairs and a semicolon",
       {"A: x ; y", "B: a; b", "C: a;b"},
       {{" ; ", ", "}, {"; ", ", "}}},
      {"the file's pairs",
       {"A: aab", "B: xx", "A: bab", "C: q"},
       {{"aab", "a"}, {"ab", "bbaa"}, {"x", "y"}}},
      {"a pair that makes a semicolon", {"A: a", "A: b"}, {{"a", "1;2"}}},
      {"a value trimmed, a repeat rewritten", {"B:  a  ", "B: aa"}, {{"a", "b"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UsePairs(c.pairs);
    Shows recorded = Recorded(c.lines);
    ASSERT_TRUE(recorded.built);
    Shows shown = Shown(c.lines);
    EXPECT_EQ(recorded.console, shown.console);
    EXPECT_EQ(recorded.log, shown.log);
    EXPECT_EQ(recorded.row, shown.row);
  }
}

TEST_F(FieldRules, WhatTheyShow) {
  UsePairs({{"; ", ", "}, {"x", "y"}});
  const std::vector<std::string> lines = {"A: 1", "B: x;x", "A: 2", "C: 3", "A: 4"};
  const std::string console =
      "yyIn the following line is a semicolon (edit spaltier.snd):\r\ny;y\r\n"
      "\"A\" zum 2 Mal beim Eintrag 2 (2).\r\n"
      "\"A\" zum 3 Mal beim Eintrag 2 (4).\r\n";
  const std::string log =
      "\"A\" zum 2 Mal beim Eintrag 2 (2).\r\n"
      "- \"C\": 3\r\n"
      "- \"A\": 4\r\n"
      "\"A\" zum 3 Mal beim Eintrag 2 (4).\r\n";
  for (bool built : {false, true}) {
    SCOPED_TRACE(built ? "built ahead" : "line by line");
    Shows shows = built ? Recorded(lines) : Shown(lines);
    EXPECT_EQ(shows.console, console);
    EXPECT_EQ(shows.log, log);
    EXPECT_EQ(shows.row, "\"4\";\"y;y\";\"3\"");
  }
}

// The crew leaves to the conversion an entry with a label that is no
// column (the spare slot lasts the whole pass), one with a line of NULs and
// one whose count would overflow; it builds one that merely comes close.
TEST_F(FieldRules, TheCrewLeavesWhatOnlyTheConversionMayDo) {
  EXPECT_FALSE(Recorded({"A: 1", "Z: 2"}).built);
  // A line with NULs, which the conversion's reader closes up in place.
  EXPECT_FALSE(Recorded({"A: 1", std::string("B: \0002", 5)}).built);
  std::vector<std::string> repeats(32767, "A: 1");
  EXPECT_TRUE(Recorded(repeats).built);
  repeats.push_back("A: 1");
  EXPECT_FALSE(Recorded(repeats).built);
}

}  // namespace
}  // namespace spaltier

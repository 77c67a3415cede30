// A pass that cuts its lines into pieces for several threads must leave every
// byte as the pass that takes them one by one: the console, spaltier.out,
// spaltier.log, spaltier.inp and the exit status. The test build
// spaltier_pieces works in pieces on tables of any size; pieces of one byte
// put a boundary between every two lines. Compared on the examples, on
// tables of the kinds the other end-to-end tests use, and on random tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "expect.h"
#include "harness.h"

namespace e2e {
namespace {

using namespace std::string_literals;

struct Table {
  std::string what;
  std::string table;
  std::string substitutions;  // spaltier.snd; absent when empty
  std::vector<std::string> arguments = {"t.txt"};
};

const char* const PieceSizes[] = {"1", "2", "3", "7", "40", "1000", "100000"};

struct Outcome {
  RunResult result;
  std::string csv, log, copy;
};

Outcome RunOnce(const Table& t, const std::string& pieceBytes, const std::string& textStore = "") {
  Scratch scratch;
  scratch.Write("t.txt", t.table);
  if (!t.substitutions.empty()) scratch.Write("spaltier.snd", t.substitutions);
  RunOptions options;
  options.pieceBytes = pieceBytes;
  options.textStore = textStore;
  Outcome outcome;
  outcome.result = scratch.Run(t.arguments, options);
  outcome.csv = scratch.Read("spaltier.out");
  // The closing line holds the time of the run.
  outcome.log = std::regex_replace(scratch.Read("spaltier.log"),
                                   std::regex("Ende am [0-9:. -]*\r\n$"), "Ende am\r\n");
  outcome.copy = scratch.Read("spaltier.inp");
  return outcome;
}

void ExpectSameInPieces(const Table& t, const std::vector<std::string>& sizes = {
                                            std::begin(PieceSizes), std::end(PieceSizes)}) {
  SCOPED_TRACE(t.what);
  Outcome serial = RunOnce(t, "");
  ASSERT_TRUE(serial.result.signal == 0 && serial.result.status < 90) << serial.result.err;
  for (const std::string& size : sizes) {
    SCOPED_TRACE(std::string("pieces of ") + size + " bytes");
    Outcome pieces = RunOnce(t, size);
    EXPECT_EQ(pieces.result.status, serial.result.status) << pieces.result.err;
    EXPECT_EQ(pieces.result.signal, serial.result.signal);
    EXPECT_EQ(pieces.result.out, serial.result.out);
    EXPECT_EQ(pieces.csv, serial.csv);
    EXPECT_EQ(pieces.log, serial.log);
    EXPECT_EQ(pieces.copy, serial.copy);
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

TEST(Pieces, TheExamples) {
  std::string folder = SPALTIER_EXAMPLES;
  std::string substitutions = ReadFile(folder + "/spaltier.snd");
  for (const char* name : {"adressen.txt", "dossier.txt"}) {
    Table t{name, ReadFile(folder + "/" + name), substitutions};
    ExpectSameInPieces(t);
    t.arguments.push_back("/sort");
    ExpectSameInPieces(t);
  }
}

// The column limit, override lines, lines the pieces leave to the line
// reader (NUL, LF, byte 26, CR alone, too long), labels that differ only a
// little, and the limits that end a run inside an entry (a value grown too
// long, a label repeated too often, a match ending where the position behind
// it passes 32767), each at several places of the table.
TEST(Pieces, TablesOfEveryKind) {
  std::string many;
  for (int i = 1; i <= 401; ++i) many += Cat("L", std::to_string(i), ": x\r\n");
  std::string fourHundred;
  for (int i = 1; i <= 400; ++i) fourHundred += Cat("L", std::to_string(i), ": x\r\n");
  std::string repeats;
  for (int i = 0; i <= 32767; ++i) repeats += "A: 1\r\n";
  std::string empty;
  for (int i = 0; i < 3000; ++i) empty += "\r\n";
  const std::string body = "Name: a\r\nOrt: b\r\nname: c\r\nName : d\r\n: e\r\n***\r\nOrt: f\r\n";
  // More lines with NULs and LFs than a pass would give back to the reader.
  std::string odd;
  for (int i = 0; i < 300; ++i) {
    odd += Cat("***\r\nName: n", std::to_string(i), "\r\n");
    if (i % 3 == 0) odd += Cat("Ort: o\0"s, std::to_string(i), "\r\nN\0ame: ; x\r\n"s);
    if (i % 3 == 1) odd += Cat("Ort: o\n", std::to_string(i), "\n\r\nLeer\n\r\n");
    if (i % 7 == 0) odd += "**\0*\r\n"s;  // a marker line, with its NUL dropped
  }
  const Table tables[] = {
      {"plain", "***\r\n" + body + body, ""},
      {"column limit", "***\r\nA: 1\r\n" + many + "B: 2\r\n", ""},
      {"column limit late", "***\r\n" + body + many, ""},
      {"400 columns", "***\r\n" + fourHundred + fourHundred + "Z: 1\r\n", ""},
      {"400 columns and a repeat", "***\r\n" + fourHundred + "L1: y\r\n", ""},
      {"overrides", "###\r\n###=###\r\n###,###\r\nA=1\r\nB=2\r\n###\r\nC=3\r\n", ""},
      {"delimiter override only", "###\r\n###=###\r\nA=1\r\nB: 2\r\n", ""},
      {"empty delimiter", "###\r\n######\r\nA\r\nB\r\n\r\n###\r\nC\r\n", ""},
      {"marker cut off line 2", "#\r\n#Name: Hans\r\nOrt: x\r\n", ""},
      {"one line", "***", ""},
      {"one line and CR LF", "***\r\n", ""},
      {"NUL in a label", "***\r\nA: 1\r\nB\0C: 2\r\nD: 3\r\n" + body, ""},
      {"LF in lines", "***\r\nA: 1\r\nB\nC: 2\r\nD: 3\n\r\nE: 4\r\n" + body, ""},
      {"LF run and CR", "***\r\nA: 1\n\n\r\nB: 2\r\n" + body, ""},
      {"many lines with NULs and LFs", odd, "x y\r\n"},
      {"CR alone", "***\rA: 1\rB: 2\r\r***\rC: 3\r" + body, ""},
      {"byte 26", "***\r\nA: 1\r\n" + body + "B: 2\x1a" + "C: 3\r\n" + body, ""},
      {"byte 26 first", "***\r\n\x1a" + body, ""},
      {"no line end at the end", "***\r\n" + body + "Last: z", ""},
      {"a line too long", "***\r\nA: 1\r\nB: " + std::string(32764, 'x') + "\r\nC: 3\r\n", ""},
      {"the longest line", "***\r\nA: 1\r\nB: " + std::string(32763, 'x') + "\r\nC: 3\r\n", ""},
      {"pairs and semicolons", "***\r\nA: x ; y\r\nB: a;b\r\nA: aab\r\n***\r\nC:  ;  \r\n" + body,
       "aab a\r\nab bbaa\r\nx y\r\n\r\n' comment\r\n"},
      {"sorted", "***\r\n" + body + "Zeta: 1\r\nAlpha: 2\r\n", "", {"t.txt", "/sort"}},
      {"a value past the text limit",
       "***\r\nA: x ; y\r\nA: z\r\n***\r\nB: " + std::string(20000, 'q') + "\r\n***\r\nC: 1\r\n",
       "q qq\r\n"},
      {"runs of empty lines", "***\r\nA: 1\r\n" + empty + "***\r\nB: 2\r\n" + empty, ""},
      {"a label too often", "***\r\nB: 0; 1\r\n***\r\n" + repeats + "***\r\nC: 1\r\n", ""},
      {"a match ending at byte 32767 of a value",
       "***\r\nN: a\r\n***\r\nN: " + std::string(32760, 'b') + "c\r\n***\r\nN: x\r\n",
       "c ccccccc\r\nccccccc d\r\n"},
      {"a match ending at byte 32766 of a value",
       "***\r\nN: a\r\n***\r\nN: " + std::string(32759, 'b') + "c\r\n***\r\nN: x\r\n",
       "c ccccccc\r\nccccccc d\r\n"},
  };
  for (const Table& t : tables) ExpectSameInPieces(t);
}

// A run of empty lines longer than two of the longest lines may be one line
// or many: a piece that starts deep inside it cannot tell where its first
// line starts and gives its lines back to the reader. They must be given
// back at a line start, where the lines of the pieces before it end; from
// any byte of the run the reader would take CRs and LFs as a line of their
// own (a false column named with them, or a line too long). The pieces are
// of the crew's own size and of sizes around it; each piece that starts in
// the run looks back through it, so the tiny ones are left out.
TEST(Pieces, ALongRunOfEmptyLines) {
  std::string empty;
  for (int i = 0; i < 50000; ++i) empty += "\r\n";
  const Table t{"50,000 empty lines",
                Cat("****\r\nName: a\r\nx\r\n", empty, "Ort: b\r\n****\r\nName: c\r\nOrt: d\r\n"),
                ""};
  const std::vector<std::string> sizes = {"40", "1000", "32768", "100000"};
  for (const std::string& size : sizes) {
    SCOPED_TRACE(std::string("pieces of ") + size + " bytes");
    Outcome pieces = RunOnce(t, size);
    EXPECT_EQ(pieces.result.status, 0) << pieces.result.out;
    EXPECT_EQ(pieces.result.out,
              HeadUpToSettings("T.TXT") + CountLine(2) + Lines({""}) + RowCountLine(2));
    EXPECT_EQ(pieces.csv, Lines({"\"Name\";\"Ort\"", "\"a\";\"b\"", "\"c\";\"d\""}));
  }
  ExpectSameInPieces(t, sizes);
}

// The conversion keeps the values that normalising rewrote in texts, so a
// small text store runs out in an entry of many of them; the entries that
// the crew builds ahead must leave the stop where it comes line by line:
// after the rows before it, at the same value. Entries that fit are built
// ahead all the same.
TEST(Pieces, TheTextStoreRunningOut) {
  std::string small;
  for (int i = 0; i < 300; ++i) small += Cat("***\r\nA: x", std::to_string(i), "\r\nB: b\r\n");
  std::string big = "***\r\n";
  for (int column = 1; column <= 10; ++column) {
    big += Cat("V", std::to_string(column), ": x", std::string(20000, 'q'), "\r\n");
  }
  const Table t{"ten rewritten values of 20 KB", Cat(small, big, small), "x y\r\n"};
  const std::string OutOfRoom = "Platz f\x81r Zeichenkette nicht ausreichend";
  // 150 KB holds seven of the values, 400 KB all ten.
  for (const char* store : {"150000", "400000"}) {
    SCOPED_TRACE(Cat("a text store of ", store, " bytes"));
    Outcome serial = RunOnce(t, "", store);
    bool runsOut = std::string(store) == "150000";
    EXPECT_EQ(serial.result.status, runsOut ? 1 : 0) << serial.result.err;
    EXPECT_EQ(serial.result.out.find(OutOfRoom) != std::string::npos, runsOut);
    // The header and the rows of the 300 small entries before the big one.
    std::size_t rows =
        static_cast<std::size_t>(std::count(serial.csv.begin(), serial.csv.end(), '\n'));
    EXPECT_EQ(rows, runsOut ? 301u : 602u);
    for (const char* size : {"7", "1000", "100000"}) {
      SCOPED_TRACE(std::string("pieces of ") + size + " bytes");
      Outcome pieces = RunOnce(t, size, store);
      EXPECT_EQ(pieces.result.status, serial.result.status) << pieces.result.err;
      EXPECT_TRUE(pieces.result.out == serial.result.out);
      EXPECT_EQ(pieces.csv, serial.csv);
      EXPECT_EQ(pieces.log, serial.log);
    }
  }
}

// An entry built ahead whose values the text store could not hold is taken
// line by line from behind its marker line, also where its marker line is
// not the first line of its piece: behind an entry built ahead that reached
// into the piece. The store is small enough for that, but line by line the
// values stay in the lines and the store never runs out.
TEST(Pieces, AnEntryTheTextStoreCouldNotHold) {
  std::string free;
  for (int i = 0; i < 200; ++i) free += "frei\r\n";
  const std::string x(3000, 'x');
  const std::string y(2000, 'y');
  struct Case {
    std::string what;
    std::string table;
    std::vector<std::string> rows;  // spaltier.out, the header first
  } cases[] = {
      {"behind an entry that reaches into its piece",
       Cat("****\r\nA: 1\r\n****\r\nA: 2\r\n", free, "****\r\nB: ", x, "\r\n****\r\nC: 3\r\n"),
       {"\"A\";\"B\";\"C\"", "\"1\";\"\";\"\"", "\"2\";\"\";\"\"", Cat("\"\";\"", x, "\";\"\""),
        "\"\";\"\";\"3\""}},
      {"two of them, each behind lines of the entry before",
       Cat("****\r\nA: 1\r\n****\r\nA: 2\r\n", free, "****\r\nB: ", x, "\r\n", free,
           "****\r\nC: ", y, "\r\nA: 4\r\n****\r\nC: 5\r\n"),
       {"\"A\";\"B\";\"C\"", "\"1\";\"\";\"\"", "\"2\";\"\";\"\"", Cat("\"\";\"", x, "\";\"\""),
        Cat("\"4\";\"\";\"", y, "\""), "\"\";\"\";\"5\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Table t{c.what, c.table, ""};
    Outcome serial = RunOnce(t, "", "1500");
    EXPECT_EQ(serial.result.status, 0) << serial.result.out;
    EXPECT_EQ(serial.csv, Lines(c.rows));
    for (const char* size : PieceSizes) {
      SCOPED_TRACE(std::string("pieces of ") + size + " bytes");
      Outcome pieces = RunOnce(t, size, "1500");
      EXPECT_EQ(pieces.result.status, serial.result.status) << pieces.result.err;
      EXPECT_EQ(pieces.result.out, serial.result.out);
      EXPECT_EQ(pieces.csv, Lines(c.rows));
      EXPECT_EQ(pieces.log, serial.log);
    }
  }
}

// An entry built ahead counts the log lines its repeats write among the
// texts the conversion would hold: under the smallest text store that the
// run line by line gets through, and under one byte less, where the report
// of the repeat runs out of room, the runs in pieces end as it does.
TEST(Pieces, ARepeatAtTheEdgeOfTheTextStore) {
  std::string before;
  for (int i = 0; i < 200; ++i) before += Cat("***\r\nA: a", std::to_string(i), "\r\n");
  const std::string value = Cat("x", std::string(9000, 'q'));
  const Table t{
      "a repeat of a rewritten value of 9 KB",
      Cat(before, "***\r\nA: ", value, "\r\nB: ", value, "\r\nA: ", value, "\r\n", before),
      "x yz\r\n"};
  auto fits = [&](std::size_t store) {
    return RunOnce(t, "", std::to_string(store)).result.status == 0;
  };
  std::size_t low = 1000, high = 200000;  // low fails, high fits
  ASSERT_FALSE(fits(low));
  ASSERT_TRUE(fits(high));
  while (high - low > 1) {
    std::size_t middle = (low + high) / 2;
    (fits(middle) ? high : low) = middle;
  }
  for (std::size_t store : {low, high}) {
    SCOPED_TRACE(Cat("a text store of ", std::to_string(store), " bytes"));
    Outcome serial = RunOnce(t, "", std::to_string(store));
    EXPECT_EQ(serial.result.status, store == low ? 1 : 0);
    for (const char* size : {"1", "40", "1000", "100000"}) {
      SCOPED_TRACE(std::string("pieces of ") + size + " bytes");
      Outcome pieces = RunOnce(t, size, std::to_string(store));
      EXPECT_EQ(pieces.result.status, serial.result.status) << pieces.result.err;
      EXPECT_TRUE(pieces.result.out == serial.result.out);
      EXPECT_EQ(pieces.csv, serial.csv);
      EXPECT_EQ(pieces.log, serial.log);
    }
  }
}

// The values of an entry are views into lines that the reader holds while
// it reads the next block; entries across the end of the reader's first
// block (1 MB), long ones among them, taken in pieces and line by line.
TEST(Pieces, EntriesAcrossTheReadersBlocks) {
  constexpr std::size_t Block = 1024 * 1024;
  auto stretch = [](std::size_t bytes) {
    std::string lines;
    for (int j = 0; bytes - lines.size() > 40; ++j)
      lines += Cat("frei ", std::to_string(j), "\r\n");
    return Cat(lines, std::string(bytes - lines.size() - 2, 'x'), "\r\n");
  };
  std::string entries;
  for (int i = 0; entries.size() < 300; ++i) {
    entries += Cat("*****\r\nA: a", std::to_string(i), "\r\nB: b; ", std::to_string(i), "\r\n");
  }
  struct Case {
    std::size_t before;
    std::string between;
  } cases[] = {{Block - 200, ""},
               {Block - 100, ""},
               {Block - 37, ""},
               {Block - 20, ""},
               {Block - 3, ""},
               {Block - 200000, stretch(500000)},
               {100, stretch(2 * Block + 3000)}};
  for (const Case& c : cases) {
    std::string table = Cat("*****\r\n", stretch(c.before - 7), entries, "*****\r\nA: x\r\n",
                            c.between, "C: c; 3\r\nA: y\r\n", entries, stretch(Block + 1000));
    Table t{"from byte " + std::to_string(c.before), table, "x z\r\n"};
    SCOPED_TRACE(t.what);
    Outcome serial = RunOnce(t, "");
    for (const char* size : {"64", "5000", "100000"}) {
      SCOPED_TRACE(std::string("pieces of ") + size + " bytes");
      Outcome pieces = RunOnce(t, size);
      EXPECT_EQ(pieces.result.status, serial.result.status);
      EXPECT_EQ(pieces.result.signal, serial.result.signal);
      EXPECT_EQ(pieces.result.out, serial.result.out);
      EXPECT_EQ(pieces.csv, serial.csv);
      EXPECT_EQ(pieces.log, serial.log);
    }
  }
}

// Random tables of short lines, odd bytes now and then.
TEST(Pieces, RandomTables) {
  const std::vector<std::string> labels = {"Name",
                                           "Ort",
                                           "PLZ",
                                           "Stra\xe1"
                                           "e",
                                           "",
                                           "Name ",
                                           "name",
                                           "Aktenzeichen",
                                           "Sachbearbeiter",
                                           "A",
                                           "x\ty"};
  const std::vector<std::string> values = {"abc", "M\x81ller", " x ",   "a ; b",       "a; b", ";",
                                           "",    "  ",        "\"q\"", "Hauptstr. 1", "aab"};
  const std::vector<std::string> odd = {"\0"s, "\n", "\r", "\x1a", "\xff", ": "};
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 random(seed);
    auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    std::string marker = seed % 5 == 0 ? "#" : "****";
    std::string table = marker + "\r\n";
    int lines = 5 + static_cast<int>(random() % 60);
    for (int i = 0; i < lines; ++i) {
      unsigned kind = random() % 20;
      if (kind == 0) {
        table += marker;
      } else if (kind == 1 && seed % 3 == 0) {
        table += pick(odd);
      } else if (kind == 2) {
        table += pick(values);
      } else {
        table += Cat(pick(labels), ": ", pick(values));
        if (random() % 6 == 0) table += Cat(" ", pick(values));
      }
      table += random() % 30 == 0 ? "\r" : "\r\n";
    }
    ExpectSameInPieces({"seed " + std::to_string(seed), table, seed % 4 == 0 ? "aab a\r\n" : ""});
  }
}

}  // namespace
}  // namespace e2e

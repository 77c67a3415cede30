// Tails that ask for the usage or the version line instead of a run: what
// they show, their exit status, and that no file of the folder is touched.
// Any other tail, near misses included, names a table as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>

#include "expect.h"
#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The usage a user works from: within the output area of the screen (at
// most 24 rows, none wider than 79 columns, so that none wraps), in code page
// 437, and naming what a run needs: the table with its override lines, the
// lines of spaltier.snd with the pair that doubles quotes, the four files, the
// exit statuses, the keys and where the manual is.
void ExpectUsage(const std::string& out) {
  ASSERT_TRUE(out.ends_with("\r\n")) << out;
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < out.size();) {
    std::size_t end = out.find("\r\n", start);
    lines.push_back(out.substr(start, end - start));
    start = end + 2;
  }
  EXPECT_LE(lines.size(), 24u) << out;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 79u) << line;
    EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char c) {
      return static_cast<unsigned char>(c) < 32;
    })) << line;
  }
  EXPECT_EQ(lines.front(), "SPALTIER - Texttabellen in CSV Tabellen umwandeln.");
  const char* shown[] = {
      "Aufruf: spaltier [NAME] [/sort]",
      "Zeile 1 ist die Marke",
      "Bezeichnung: Wert",
      "CR LF",
      "32766 Bytes",
      "400 Spalten",
      "Zeile 2 und 3",
      "****=**** und ****|****",
      "spaltier.snd: je Zeile ein Paar",
      "Die Zeile \" \"\" verdoppelt",
      "spaltier.inp (die Arbeitskopie)",
      "spaltier.snd\r\n  (die Ersetzungsliste, leer angelegt",
      "spaltier.out (die CSV",
      "spaltier.log (der Mitschnitt",
      "Status: 0 fertig, 1 STOP oder Fehlermeldung, 130 abgebrochen",
      "Strg+C",
      "bricht ab",
      "Strg+S h\x84lt an",
      "Strg+P",
      "--version die Versionszeile",
  };
  for (const char* text : shown) EXPECT_NE(out.find(text), std::string::npos) << text;
  // Code page 437, not UTF-8: an umlaut is one byte.
  EXPECT_EQ(out.find("\xc3"), std::string::npos);
  if (UnderWindows()) {
    EXPECT_NE(out.find("Anleitung: ANLEITUNG.TXT neben spaltier.exe (im Paket spaltier-" +
                       std::string(SPALTIER_PROJECT_VERSION) + "-win64.zip)"),
              std::string::npos);
    EXPECT_EQ(out.find("man spaltier"), std::string::npos);
  } else {
    EXPECT_NE(out.find("Anleitung: man spaltier"), std::string::npos);
  }
}

// Every file of a folder with its bytes and its modification time.
struct FolderState {
  std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
  bool operator==(const FolderState&) const = default;
};

FolderState StateOf(const Scratch& scratch) {
  FolderState state;
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch.Path())) {
    std::string name = entry.path().filename().string();
    state.files[name] = {scratch.Read(name), fs::last_write_time(entry.path())};
  }
  return state;
}

// A folder after an earlier run, every file dated an hour back so that a
// rewrite with the same bytes shows as well.
void FillWithAnEarlierRun(const Scratch& scratch) {
  scratch.Write("liste.txt", Lines({"***", "Name: Meier"}));
  scratch.Write("spaltier.inp", Lines({"***", "Name: Meier"}));
  scratch.Write("spaltier.snd", Lines({"Str. Stra\xe1"
                                       "e"}));
  scratch.Write("spaltier.out", Lines({"\"Name\"", "\"Meier\""}));
  scratch.Write("spaltier.log", Lines({LogTitle, "", "Ende am 12-30-2026 10:00:00"}));
  fs::file_time_type earlier = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch.Path())) {
    fs::last_write_time(entry.path(), earlier);
  }
}

struct RequestCase {
  std::vector<std::string> arguments;
  bool usage;  // otherwise the version line
};

TEST(TailRequest, UsageAndVersionTouchNoFile) {
  const RequestCase cases[] = {
      {{"--help"}, true},
      {{"-h"}, true},
      {{"/?"}, true},
      {{"--version"}, false},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    for (bool earlierRun : {false, true}) {
      SCOPED_TRACE(earlierRun ? "folder of an earlier run" : "empty folder");
      Scratch scratch;
      if (earlierRun) FillWithAnEarlierRun(scratch);
      FolderState before = StateOf(scratch);
      RunResult result = scratch.Run(c.arguments);
      EXPECT_EQ(result.status, 0) << Describe(scratch, result);
      if (c.usage) {
        ExpectUsage(result.out);
      } else {
        // The version of the project line of CMakeLists.txt.
        EXPECT_EQ(result.out, Lines({VersionLine})) << Describe(scratch, result);
      }
      EXPECT_EQ(result.err, "");
      EXPECT_TRUE(StateOf(scratch) == before) << Describe(scratch, result);
    }
  }
}

struct NameCase {
  std::vector<std::string> arguments;
  std::string shownName;
};

TEST(TailRequest, AnyOtherTailIsAName) {
  const NameCase cases[] = {
      {{"--HELP"}, "--HELP"},
      {{"-H"}, "-H"},
      {{"-h "}, "-H"},  // not exactly the request: a trailing blank
      {{"--help", "x"}, "--HELP X"},
      {{"--help", "/sort"}, "--HELP"},
      {{"/?", "/sort"}, "/?"},
      {{"--versions"}, "--VERSIONS"},
      {{"-version"}, "-VERSION"},
      {{"-?"}, "-?"},
  };
  for (const NameCase& c : cases) {
    std::string typed;
    for (const std::string& argument : c.arguments) typed += "[" + argument + "]";
    SCOPED_TRACE(typed);
    Scratch scratch;
    RunResult result = scratch.Run(c.arguments);
    ExpectNotPresentStop(scratch, result, c.shownName);
    // As with any missing table: the working copy is left empty.
    EXPECT_TRUE(scratch.Exists("spaltier.inp"));
  }
}

}  // namespace
}  // namespace e2e

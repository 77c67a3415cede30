// Tails that ask for the usage or the version line instead of a run: what
// they show, their exit status, and that no file of the folder is touched.
// Any other tail, near misses included, names a table as before.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "expect.h"
#include "harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string Usage = Lines({
    "SPALTIER - Texttabellen in CSV Tabellen umwandeln.",
    "Aufruf: spaltier [NAME] [/sort]",
    "  NAME    die Texttabelle; sie wird nach spaltier.inp kopiert.",
    "          Ohne NAME wird ein vorhandenes spaltier.inp umgewandelt.",
    "  /sort   ordnet die Spalten nach ihren Namen.",
    "  --help, -h, /?  zeigt diese Hilfe, --version die Versionszeile.",
    "Dateien im aktuellen Verzeichnis:",
    "  spaltier.inp  die Arbeitskopie der Tabelle",
    "  spaltier.snd  die Ersetzungsliste (leer angelegt, wenn sie fehlt)",
    "  spaltier.out  die CSV Tabelle",
    "  spaltier.log  der Mitschnitt mehrfacher Bezeichnungen",
    "Anleitung: man spaltier (im Quellverzeichnis: man ./doc/spaltier.1)",
});
const std::string VersionLine =
    Lines({"Version 1.26 vom 31.12.2026, freie Software der SPALTIER-Entwickler"});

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
  const std::string* shown;
};

TEST(TailRequest, UsageAndVersionTouchNoFile) {
  const RequestCase cases[] = {
      {{"--help"}, &Usage},
      {{"-h"}, &Usage},
      {{"/?"}, &Usage},
      {{"--version"}, &VersionLine},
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
      EXPECT_EQ(result.out, *c.shown) << Describe(scratch, result);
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

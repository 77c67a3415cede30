// The command tail end to end: which file is copied, the name the console
// shows, and whether the columns come out sorted.
#include <gtest/gtest.h>

#include <filesystem>

#include "expect.h"
#include "harness.h"

namespace e2e {
namespace {

// Columns b and a in order of appearance, so sorting is visible.
const std::string Table = Lines({"***", "b: 1", "a: 2"});

// A case gives the words of one command line and what must come of them. The file name, the shown
// name and the sorting are all derived from the same tail, so a case checks the three together.
struct TailCase {
  const char* what;
  // The words reach the program as one tail with a blank between them: "meine", "liste.txt"
  // becomes "meine liste.txt". An empty word therefore adds nothing but a blank.
  std::vector<std::string> arguments;
  std::string typedPath;  // the file the table is put in, as the user typed it
  // The typed name with only the letters a to z raised: "\x84nderung.txt" is shown as
  // "\x84NDERUNG.TXT".
  std::string shownName;
  bool sorted;
};

// The cases fix an order of cuts. The tail first ends at a CR or at a ">" with a blank before it.
// Then the first " /sort" in any case is taken out, exactly six characters with its blank, and
// what follows is joined on: "liste.txt /sorted" becomes "liste.txted". Blanks at both ends go
// last, while tabs stay. An option behind the redirection is gone before it is looked for, so it
// does not sort.
TEST(CommandTail, NameAndSortRequest) {
  const TailCase cases[] = {
      {"option behind the name", {"liste.txt", "/sort"}, "liste.txt", "LISTE.TXT", true},
      {"option in mixed case", {"liste.txt", "/Sort"}, "liste.txt", "LISTE.TXT", true},
      {"option in capitals", {"liste.txt", "/SORT"}, "liste.txt", "LISTE.TXT", true},
      {"option in odd case", {"liste.txt", "/SoRt"}, "liste.txt", "LISTE.TXT", true},
      {"name and option as one word", {"liste.txt /sort"}, "liste.txt", "LISTE.TXT", true},
      {"six characters cut, the rest joined",
       {"liste.txt", "/sorted"},
       "liste.txted",
       "LISTE.TXTED",
       true},
      {"text behind the option joined",
       {"liste.txt", "/sort>aus"},
       "liste.txt>aus",
       "LISTE.TXT>AUS",
       true},
      {"redirection cut", {"liste.txt", ">aus.txt"}, "liste.txt", "LISTE.TXT", false},
      {"redirection cut as one word", {"liste.txt >aus.txt"}, "liste.txt", "LISTE.TXT", false},
      {"option behind the redirection dropped",
       {"liste.txt", ">aus.txt", "/sort"},
       "liste.txt",
       "LISTE.TXT",
       false},
      {"bare > cuts the option too", {"liste.txt", ">", "/sort"}, "liste.txt", "LISTE.TXT", false},
      {"option before the redirection kept",
       {"liste.txt", "/sort", ">aus.txt"},
       "liste.txt",
       "LISTE.TXT",
       true},
      {"> without a blank before it is part of the name",
       {"liste.txt>aus.txt"},
       "liste.txt>aus.txt",
       "LISTE.TXT>AUS.TXT",
       false},
      {"> at the start is no cut", {">aus.txt"}, ">aus.txt", ">AUS.TXT", false},
      {"inner blank, separate words",
       {"meine", "liste.txt"},
       "meine liste.txt",
       "MEINE LISTE.TXT",
       false},
      {"inner blank, one word", {"meine liste.txt"}, "meine liste.txt", "MEINE LISTE.TXT", false},
      {"inner blank with the option",
       {"meine", "liste.txt", "/sort"},
       "meine liste.txt",
       "MEINE LISTE.TXT",
       true},
      {"two inner blanks stay",
       {"meine  liste.txt"},
       "meine  liste.txt",
       "MEINE  LISTE.TXT",
       false},
      {"only the first option cut", {"a", "/sort", "/sort"}, "a /sort", "A /SORT", true},
      {"leading blanks skipped", {"", "", "liste.txt"}, "liste.txt", "LISTE.TXT", false},
      {"blank left before a cut option trimmed",
       {"liste.txt", "", "/sort"},
       "liste.txt",
       "LISTE.TXT",
       true},
      {"trailing blank trimmed", {"liste.txt", ""}, "liste.txt", "LISTE.TXT", false},
      {"the file is opened as typed", {"Liste.Txt"}, "Liste.Txt", "LISTE.TXT", false},
      {"a leading tab is kept", {"\tliste.txt"}, "\tliste.txt", "\tLISTE.TXT", false},
      {"a trailing tab is kept", {"liste.txt\t"}, "liste.txt\t", "LISTE.TXT\t", false},
      {"a tab before the option is no blank",
       {"liste.txt\t/sort"},
       "liste.txt\t/sort",
       "LISTE.TXT\t/SORT",
       false},
      {"a CR ends the tail", {"liste.txt\r/sort mehr"}, "liste.txt", "LISTE.TXT", false},
      {"small umlauts stay small",
       {"\x84nderung.txt"},
       "\x84nderung.txt",
       "\x84NDERUNG.TXT",
       false},
  };
  for (const TailCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The second call is reached only for a name that Windows cannot hold, such as one with ">" or
    // a tab. The case is skipped when it returns true and runs otherwise.
    if (!WindowsCanName(c.typedPath) &&
        LeaveOutUnlessPosix(c.what, "a file name that Windows cannot hold")) {
      continue;
    }
    Scratch scratch;
    // A slash left in the name makes a directory: "a /sort" is the file "sort" in the directory "a
    // ", which has to be there before the table is written into it.
    std::filesystem::path typed(c.typedPath);
    if (typed.has_parent_path()) {
      std::filesystem::create_directories(scratch.File(typed.parent_path().string()));
    }
    // The table lies only under the typed name, so a tail cut in the wrong place or changed in
    // case does not lead to it where file names are case-sensitive.
    scratch.Write(c.typedPath, Table);
    RunResult result = scratch.Run(c.arguments);
    ASSERT_EQ(result.status, 0) << Describe(scratch, result);
    // The sorted listing leaves out the last column, so b is missing. The two blanks are the one
    // behind the name a and the one before the count.
    std::string count = c.sorted ? "a  2 Spalten" : " 2 Spalten";
    EXPECT_EQ(result.out, HeadUpToSettings(c.shownName) + Lines({count, ""}) + RowCountLine(1));
    EXPECT_EQ(scratch.Read("spaltier.inp"), Table);
    // The values move with their columns: b: 1 and a: 2 give the row 2, 1 when sorted and 1, 2
    // when not.
    EXPECT_EQ(scratch.Read("spaltier.out"), c.sorted ? Lines({"\"a\";\"b\"", "\"2\";\"1\""})
                                                     : Lines({"\"b\";\"a\"", "\"1\";\"2\""}));
    // No label repeats within the entry, so the log pattern gets no reports.
    EXPECT_TRUE(Matches(scratch.Read("spaltier.log"), LogPattern(c.shownName, {})));
  }
}

struct AbsentCase {
  const char* what;
  std::vector<std::string> arguments;
  std::string shownName;
};

// Tails whose name leads to no file: the not-present line shows the name.
TEST(CommandTail, NameOfNoFileIsReportedAsShown) {
  // The option counts only with a blank before it, so "/sort" at the start and "liste.txt/sort"
  // stay whole as names. The last case loses both the option and the redirection before the name
  // is shown.
  const AbsentCase cases[] = {
      {"the option alone is the name", {"/sort"}, "/SORT"},
      {"the option alone in capitals", {"/SORT"}, "/SORT"},
      {"name before the option", {"/sort", "liste.txt"}, "/SORT LISTE.TXT"},
      {"no blank before the option", {"liste.txt/sort"}, "LISTE.TXT/SORT"},
      {"cut name of no file", {"fehlt.txt", "/sort", ">aus.txt"}, "FEHLT.TXT"},
  };
  for (const AbsentCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    // The table is present under the name that a wrong cut of "/sort liste.txt" or
    // "liste.txt/sort" would give, so such a cut would find a file and fail the test.
    scratch.Write("liste.txt", Table);
    RunResult result = scratch.Run(c.arguments);
    ExpectNotPresentStop(scratch, result, c.shownName);
    EXPECT_EQ(scratch.Read("spaltier.inp"), "");
    // The redirection is only cut from the name, never carried out, so its target must not appear.
    EXPECT_FALSE(scratch.Exists("aus.txt"));
  }
}

}  // namespace
}  // namespace e2e

// The cuts of the command tail: the redirection cut, the sort option cut out
// by its six characters, the blanks trimmed; the name shown in capitals and
// kept as typed for opening.
#include <gtest/gtest.h>

#include "run/command_line.h"
#include "text_test_support.h"

namespace spaltier {
namespace {

TEST(CommandTail, CutsRedirectionAndSortOptionAndTrims) {
  struct Case {
    const char* typed;
    const char* shown;    // sourceName
    const char* asTyped;  // typedSourceName
    bool sort;
  } cases[] = {
      {"liste.txt /sort", "LISTE.TXT", "liste.txt", true},
      {"liste.txt /Sort", "LISTE.TXT", "liste.txt", true},
      {"liste.txt /SORT", "LISTE.TXT", "liste.txt", true},
      {"/sort", "/SORT", "/sort", false},  // no blank before it
      {"liste.txt /sorted", "LISTE.TXTED", "liste.txted", true},
      {"liste.txt >aus.txt", "LISTE.TXT", "liste.txt", false},
      {"liste.txt >aus.txt /sort", "LISTE.TXT", "liste.txt", false},
      {"liste.txt /sort >aus.txt", "LISTE.TXT", "liste.txt", true},
      {"meine liste.txt", "MEINE LISTE.TXT", "meine liste.txt", false},
      {"a /sort /sort", "A /SORT", "a /sort", true},
      {"   Liste.txt   ", "LISTE.TXT", "Liste.txt", false},
      {"liste.txt\t", "LISTE.TXT\t", "liste.txt\t", false},  // a tab is no blank
      {"", "", "", false},
      {" >aus.txt", ">AUS.TXT", ">aus.txt", false},  // the leading blank goes first
      {"x.txt /sort>y", "X.TXT>Y", "x.txt>y", true},
      {"\xe4rger.txt", "\xe4RGER.TXT", "\xe4rger.txt", false},  // only a to z change
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TailCut cut = CutCommandTail(c.typed);
    EXPECT_EQ(cut.sourceName.View(), c.shown);
    EXPECT_EQ(cut.typedSourceName.View(), c.asTyped);
    EXPECT_EQ(cut.sortColumns, c.sort);
  }
}

}  // namespace
}  // namespace spaltier

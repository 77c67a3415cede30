// Column ordering end to end: the sorted listing on the console, the count
// line, and the sorted header and rows of spaltier.out.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "expect.h"
#include "harness.h"

namespace e2e {
namespace {

struct OrderCase {
  const char* what;
  std::vector<std::string> labels;  // in order of appearance, one field line each
  std::string countLine;            // the listing and the count line with sorting
  std::string header;               // line 1 of spaltier.out with sorting
};

TEST(ColumnOrder, SortedListingAndHeader) {
  const OrderCase cases[] = {
      {"no columns", {}, " 0 Spalten", ""},
      {"one column lists nothing", {"Name"}, " 1 Spalten", "\"Name\""},
      {"two names", {"b", "a"}, "a  2 Spalten", "\"a\";\"b\""},
      {"already in order", {"a", "b"}, "a  2 Spalten", "\"a\";\"b\""},
      {"capitals first", {"alter", "Zeit"}, "Zeit  2 Spalten", "\"Zeit\";\"alter\""},
      {"capital before small of the same word",
       {"name", "Name"},
       "Name  2 Spalten",
       "\"Name\";\"name\""},
      {"a prefix first", {"Name2", "Name"}, "Name  2 Spalten", "\"Name\";\"Name2\""},
      {"a trailing blank after the bare name",
       {"Name ", "Name"},
       "Name  2 Spalten",
       "\"Name\";\"Name \""},
      {"the empty name first, shown as its blank", {"A", ""}, "  2 Spalten", "\"\";\"A\""},
      {"bytes above 127 last",
       {"\x84rger", "zeit",
        "\x81"
        "ber"},
       "zeit \x81"
       "ber  3 Spalten",
       "\"zeit\";\"\x81"
       "ber\";\"\x84rger\""},
      {"digits and punctuation by byte value",
       {"b", "_", "1", "-", "B"},
       "- 1 B _  5 Spalten",
       "\"-\";\"1\";\"B\";\"_\";\"b\""},
      {"mixed",
       {"alter", "Zeit", "Name2", "\x84rger", "Name", "name", "", "Z"},
       " Name Name2 Z Zeit alter name  8 Spalten",
       "\"\";\"Name\";\"Name2\";\"Z\";\"Zeit\";\"alter\";\"name\";\"\x84rger\""},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> table{"***", "ohne Trennzeichen"};
    for (const std::string& label : c.labels) table.push_back(label + ": x");
    Scratch scratch;
    scratch.Write("liste.txt", Lines(table));
    RunResult result = scratch.Run({"liste.txt", "/sort"});
    ASSERT_EQ(result.status, 0) << Describe(scratch, result);
    std::string head = HeadUpToSettings("LISTE.TXT") + Lines({c.countLine});
    EXPECT_EQ(result.out.substr(0, head.size()), head) << Describe(scratch, result);
    std::string out = scratch.Read("spaltier.out");
    EXPECT_EQ(out.substr(0, out.find("\r\n")), c.header);
  }
}

// One table with and without the option: the listing and every row follow
// the order of the columns.
TEST(ColumnOrder, RowsFollowTheOrderOfTheColumns) {
  const std::vector<std::string> table = {"***",        "Ort: Bonn", "Name: Meier",  "Alter: 40",
                                          "PLZ: 53111", "***",       "Name: Schulz", "PLZ: 10115",
                                          "***",        "Alter: 7",  "Ort: Berlin"};
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string countLine;
    std::vector<std::string> csv;
  };
  const Case cases[] = {
      {"sorted",
       {"liste.txt", "/sort"},
       "Alter Name Ort  4 Spalten",
       {"\"Alter\";\"Name\";\"Ort\";\"PLZ\"", "\"40\";\"Meier\";\"Bonn\";\"53111\"",
        "\"\";\"Schulz\";\"\";\"10115\"", "\"7\";\"\";\"Berlin\";\"\""}},
      {"without the option in order of appearance",
       {"liste.txt"},
       " 4 Spalten",
       {"\"Ort\";\"Name\";\"Alter\";\"PLZ\"", "\"Bonn\";\"Meier\";\"40\";\"53111\"",
        "\"\";\"Schulz\";\"\";\"10115\"", "\"Berlin\";\"\";\"7\";\"\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    scratch.Write("liste.txt", Lines(table));
    RunResult result = scratch.Run(c.arguments);
    ASSERT_EQ(result.status, 0) << Describe(scratch, result);
    EXPECT_EQ(result.out,
              HeadUpToSettings("LISTE.TXT") + Lines({c.countLine, ""}) + RowCountLine(3));
    EXPECT_EQ(scratch.Read("spaltier.out"), Lines(c.csv));
  }
}

// The listing goes through the console's item rule: each name and each
// blank is an item of its own and moves to a new line when it does not fit
// the rest of the 80 columns; so does the count and the word "Spalten".
TEST(ColumnOrder, ListingWrapsItemByItem) {
  struct WrapCase {
    const char* what;
    std::vector<std::string> labels;  // in order of appearance
    std::string listing;              // console from the listing to "Spalten" CR LF
  };
  std::string a40 = Cat("A", std::string(39, 'a')), b39 = Cat("B", std::string(38, 'b'));
  std::string c76 = Cat("C", std::string(75, 'c')), b300 = Cat("b", std::string(299, 'x'));
  std::vector<std::string> twenty;
  std::string line1, line2;
  for (int i = 20; i >= 1; --i)
    twenty.push_back(Cat("Feld_", i < 10 ? "0" : "", std::to_string(i)));
  for (int i = 1; i <= 10; ++i) line1 += twenty[20 - i] + " ";
  for (int i = 11; i <= 19; ++i) line2 += twenty[20 - i] + " ";
  const WrapCase cases[] = {
      // A name fills the line to column 80: its blank starts the next line,
      // and the count that no longer fits starts the line after that.
      {"a blank and the count wrap",
       {"D", c76, b39, a40},
       Lines({a40 + " " + b39, " " + c76 + " ", " 4 Spalten"})},
      // Ten names of eight bytes with their blanks fill a line exactly.
      {"the word Spalten wraps", twenty, Lines({line1, line2 + " 20 ", "Spalten"})},
      {"a name longer than a line", {"c", b300, "a"}, Lines({"a ", b300, "  3 Spalten"})},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> table{"***"};
    for (const std::string& label : c.labels) table.push_back(label + ": x");
    Scratch scratch;
    scratch.Write("liste.txt", Lines(table));
    RunResult result = scratch.Run({"liste.txt", "/sort"});
    ASSERT_EQ(result.status, 0) << Describe(scratch, result);
    std::string head = HeadUpToSettings("LISTE.TXT") + c.listing;
    EXPECT_EQ(result.out.substr(0, head.size()), head) << Describe(scratch, result);
  }
}

// S001, S002, ... S400.
std::string NumberedName(int i) {
  char name[8];
  std::snprintf(name, sizeof name, "S%03d", i);
  return name;
}

TEST(ColumnOrder, FourHundredColumnsSorted) {
  // Labels in falling order: the sort reverses them all.
  std::vector<std::string> table{"***"};
  for (int i = 400; i >= 1; --i) {
    table.push_back(NumberedName(i) + ": " + std::to_string(i));
  }
  Scratch scratch;
  scratch.Write("liste.txt", Lines(table));
  RunResult result = scratch.Run({"liste.txt", "/sort"});
  ASSERT_EQ(result.status, 0) << Describe(scratch, result);
  std::string listing, header, row;
  for (int i = 1; i <= 400; ++i) {
    std::string name = NumberedName(i);
    if (i < 400) listing += name + " ";  // five bytes each: 16 items fill a line
    if (i % 16 == 0 && i < 400) listing += "\r\n";
    header += (i > 1 ? ";\"" : "\"") + name + "\"";
    row += (i > 1 ? ";\"" : "\"") + std::to_string(i) + "\"";
  }
  // The last line holds 15 names and the count: "Spalten" goes on below.
  std::string head = HeadUpToSettings("LISTE.TXT") + listing + " 400 \r\nSpalten\r\n";
  EXPECT_EQ(result.out.substr(0, head.size()), head) << Describe(scratch, result);
  EXPECT_EQ(scratch.Read("spaltier.out"), Lines({header, row}));
}

}  // namespace
}  // namespace e2e

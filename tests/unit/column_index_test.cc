// The lookup of column names: it must find exactly the name of the same
// bytes, whatever the length, and the words it compares must not let a
// difference in any single byte through; it finds what a scan of the names
// from position 1 finds.
#include "state/column_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace spaltier {
namespace {

TEST(ColumnIndexTest, FindsOnlyTheNameOfTheSameBytes) {
  std::vector<Text> names;
  ColumnIndex index;
  // One name of every length from 0 to 24, and beside each a name of the
  // same length with its last byte changed.
  for (std::size_t length = 0; length <= 24; ++length) {
    std::string name;
    for (std::size_t i = 0; i < length; ++i) name += static_cast<char>('a' + i % 26);
    names.emplace_back(name);
    index.Add(names, static_cast<int>(names.size()));
    if (length > 0) {
      name.back() = '\xff';
      names.emplace_back(name);
      index.Add(names, static_cast<int>(names.size()));
    }
  }
  for (std::size_t position = 1; position <= names.size(); ++position) {
    std::string name(names[position - 1].View());
    SCOPED_TRACE("name \"" + name + "\"");
    EXPECT_EQ(index.Find(names, name), static_cast<int>(position));
    EXPECT_EQ(index.Find(names, name + " "), 0) << "a longer label is another label";
    // Any one byte changed: no column.
    for (std::size_t at = 0; at < name.size(); ++at) {
      std::string changed = name;
      changed[at] = changed[at] == 'Z' ? 'Y' : 'Z';
      EXPECT_EQ(index.Find(names, changed), 0) << "byte " << at << " changed";
    }
    // The first bytes only: the shorter name, if it is one.
    if (!name.empty()) {
      std::string shorter = name.substr(0, name.size() - 1);
      int found = index.Find(names, shorter);
      ASSERT_NE(found, 0);
      EXPECT_EQ(std::string(names[static_cast<std::size_t>(found) - 1].View()), shorter);
    }
  }
  EXPECT_EQ(index.Find(names, "Name"), 0);
}

int ScanFor(const std::vector<Text>& names, std::string_view label) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].View() == label) return static_cast<int>(i) + 1;
  }
  return 0;
}

// Labels that differ in a single byte, by case, by a blank, in length, and
// the empty label, from a small alphabet so that many collide.
std::string RandomLabel(std::mt19937& random) {
  static const char alphabet[] = {'a', 'A', 'b', ' ', '\0', '\xe4', '1'};
  std::uniform_int_distribution<int> length(0, 20);
  std::uniform_int_distribution<int> letter(0, sizeof alphabet - 1);
  std::string label;
  for (int n = length(random); n > 0; --n) label += alphabet[letter(random)];
  return label;
}

TEST(ColumnIndexTest, FindsWhatAScanFromPositionOneFinds) {
  std::mt19937 random(20261231);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::vector<Text> names;
    ColumnIndex index;
    while (names.size() < 400) {
      std::string label = RandomLabel(random);
      ASSERT_EQ(index.Find(names, label), ScanFor(names, label)) << label;
      if (ScanFor(names, label) == 0) {
        names.emplace_back(label);
        index.Add(names, static_cast<int>(names.size()));
      }
    }
    // After the names change places (as the sort does), a rebuilt index.
    std::shuffle(names.begin(), names.end(), random);
    index.Rebuild(names, static_cast<int>(names.size()));
    for (int probe = 0; probe < 2000; ++probe) {
      std::string label = RandomLabel(random);
      ASSERT_EQ(index.Find(names, label), ScanFor(names, label)) << label;
    }
    for (const Text& name : names)
      ASSERT_EQ(index.Find(names, name.View()), ScanFor(names, name.View()));
  }
}

}  // namespace
}  // namespace spaltier

// The override lines of a table: the entry marker, the new setting, the
// marker again.
#include <gtest/gtest.h>

#include "columns/discovery.h"

namespace spaltier {
namespace {

TEST(OverrideLine, IsTheMarkerTheSettingAndTheMarkerAgain) {
  struct Case {
    const char* line;
    const char* marker;
    bool isOverride;
    const char* setting;
  } cases[] = {
      {"#####=#####", "#####", true, "="},
      {"#####|#####", "#####", true, "|"},
      {"##########", "#####", true, ""},  // an empty setting
      {"****: ****", "****", true, ": "},
      {"#####=####", "#####", false, ""},  // the closing marker cut short
      {"####=#####", "#####", false, ""},
      {"#########", "#####", false, ""},  // the two markers overlap
      {"#####", "#####", false, ""},
      {"Name: x", "#####", false, ""},
      {"ab", "", true, "ab"},  // an empty marker frames every line
      {"*x*", "*", true, "x"},
      {"**", "*", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.marker) + " | " + c.line);
    std::string_view setting = "unchanged";
    EXPECT_EQ(OverrideSetting(c.line, c.marker, setting), c.isOverride);
    if (c.isOverride) {
      EXPECT_EQ(setting, c.setting);
    }
  }
}

}  // namespace
}  // namespace spaltier

// The German manual as its readers search it: every text that the program
// shows stands in ANLEITUNG.TXT of the Windows package and in the manual page
// set as text exactly as the screen shows it, in one line with its blanks as
// they are, and at every place where the manual names it, so that a search
// for the text (Notepad's, or / in man) finds each of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "channels/messages.h"
#include "run/usage.h"
#include "values/cp437.h"

namespace spaltier {
namespace {

// A set text: the byte-order mark and the CR of each line end dropped.
std::string SetText(const char* path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << "missing: " << path;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  std::string text = bytes.str();
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::string lines;
  for (char byte : text) {
    if (byte != '\r') lines += byte;
  }
  return lines;
}

std::string Utf8(std::string_view cp437) {
  std::string text;
  for (char byte : cp437) AppendUtf8(text, Cp437Character(static_cast<unsigned char>(byte)));
  return text;
}

std::string Trimmed(std::string_view text) {
  std::size_t from = text.find_first_not_of(' ');
  std::size_t to = text.find_last_not_of(' ');
  return from == std::string_view::npos ? "" : std::string(text.substr(from, to - from + 1));
}

// The texts of the message table: every error number's message, the fallback
// for a number without one, the stop, the break, the key prompt, the start-up
// failure, and the fixed part of every report line.
std::vector<std::string> TableTexts() {
  std::set<std::string> texts;
  for (int number = 0; number <= 300; ++number) texts.insert(Utf8(MessageText(number)));
  texts.insert(Utf8(TextCannotReport));
  texts.insert(Utf8(TextPressAnyKey));
  texts.insert(Utf8(TextStartupFailure));
  std::string location;
  for (std::string_view piece :
       {TextIn, TextLine, TextNoLineNumber, TextModule, ModuleName, TextAtAddress}) {
    location += Utf8(piece);
  }
  texts.insert(Trimmed(location));
  texts.insert(Utf8(MessageText(ErrStop)) + location.substr(0, location.size() - 1));
  texts.insert(Utf8(BannerTitle));
  texts.insert(Utf8(BannerNotice));
  return {texts.begin(), texts.end()};
}

// The other lines of the screen and the log, as a user sees them, without
// the names and numbers that change from run to run.
const std::vector<std::string> ScreenTexts = {
    "Spalte Bezeichnung",
    "Trennzeichen: \": \"",
    "Separierung:  \";\"",
    "Spalten",
    "zum 2 Mal beim Eintrag",
    "In the following line is a semicolon (edit spaltier.snd):",
    "Ausgegebene Zeilen:",
    "Datei: \"",
    "ist nicht vorhanden!",
    "Die max. Anzahl von 400 Spalten ist erreicht.",
    "Kontaktieren Sie den Programmierer",
    "Mitschnitt von mehrfachen Dossiereintraegen:",
    "Ende am",
};

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// How often the text stands in the manual in any setting: its blanks as any
// run of blanks and line ends, and a line end allowed behind each hyphen.
std::size_t CountAsSet(const std::string& text, const std::string& what) {
  std::string pattern;
  for (std::size_t at = 0; at < what.size(); ++at) {
    char byte = what[at];
    if (byte == ' ') {
      while (at + 1 < what.size() && what[at + 1] == ' ') ++at;
      pattern += "[ \\n]+";
    } else if (byte == '-') {
      pattern += "-(\\n +)?";
    } else if (std::string_view("\\^$.|?*+()[]{}").find(byte) != std::string_view::npos) {
      pattern += '\\';
      pattern += byte;
    } else {
      pattern += byte;
    }
  }
  std::regex expression(pattern);
  return static_cast<std::size_t>(
      std::distance(std::sregex_iterator(text.begin(), text.end(), expression), {}));
}

void ExpectEveryPlaceAsShown(const std::string& manual, const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    std::size_t found = Count(manual, text);
    EXPECT_GE(found, 1u) << "the manual lacks the text";
    EXPECT_EQ(CountAsSet(manual, text), found) << "the manual breaks or widens the text somewhere";
  }
}

struct Manual {
  const char* name;
  const char* path;
  const char* bannerPointer;  // the banner's last line on that system
};

const Manual Manuals[] = {
    {"ANLEITUNG.TXT", SPALTIER_MANUAL_WINDOWS,
     "Anleitung: ANLEITUNG.TXT neben spaltier.exe, Kurzhilfe: spaltier /?"},
    {"the manual page", SPALTIER_MANUAL_PAGE, "Anleitung: man spaltier"},
};

TEST(GermanManual, HoldsEveryTextOfTheMessageTableAsShown) {
  std::vector<std::string> texts = TableTexts();
  // The table is what the test walks: it must hold its known texts.
  ASSERT_NE(std::find(texts.begin(), texts.end(), "Zugriff nicht gestattet"), texts.end());
  ASSERT_GE(texts.size(), 30u);
  for (const Manual& manual : Manuals) {
    SCOPED_TRACE(manual.name);
    ExpectEveryPlaceAsShown(SetText(manual.path), texts);
  }
}

TEST(GermanManual, HoldsEveryLineOfTheScreenAndTheLogAsShown) {
  for (const Manual& manual : Manuals) {
    SCOPED_TRACE(manual.name);
    std::vector<std::string> texts = ScreenTexts;
    texts.push_back(manual.bannerPointer);
    ExpectEveryPlaceAsShown(SetText(manual.path), texts);
  }
}

// The Windows manual speaks of cmd.exe, the other of the shell.
TEST(GermanManual, GivesTheWaysOfItsSystem) {
  struct Case {
    const char* path;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {SPALTIER_MANUAL_WINDOWS,
       {"cmd.exe", "<NUL", "%ERRORLEVEL%", "spaltvor EXPORT [TABELLE]", "65001: Unicode (UTF-8)"},
       {"/dev/null", "iconv", "awk"}},
      {SPALTIER_MANUAL_PAGE,
       {"< /dev/null", "$?", "spaltvor EXPORT [TABELLE]", "iconv -f CP437 -t UTF-8"},
       {"%ERRORLEVEL%", "<NUL", "cmd.exe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string manual = SetText(c.path);
    for (const std::string& text : c.present)
      EXPECT_NE(manual.find(text), std::string::npos) << text;
    for (const std::string& text : c.absent)
      EXPECT_EQ(manual.find(text), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace spaltier

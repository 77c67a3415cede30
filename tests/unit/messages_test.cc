// The message table and the error report that shows its texts.
#include "text/messages.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "text/stops.h"
#include "text_test_support.h"

namespace spaltier {
namespace {

using testing::FailureOf;

TEST(MessagesTest, EveryErrorNumberInUseHasItsOwnText) {
  struct Case {
    int number;
    std::string_view text;  // code page 437 bytes
  } cases[] = {
      {ErrIllegalFunctionCall, "Unzul\x84ssiger Funktionsaufruf"},
      {ErrOverflow,
       "\x9a"
       "berlauf"},
      {ErrOutOfMemory, "Speicherkapazit\x84t reicht nicht aus"},
      {ErrSubscriptOutOfRange,
       "Index au\xe1"
       "erhalb des Bereichs"},
      {ErrOutOfStringSpace, "Platz f\x81r Zeichenkette nicht ausreichend"},
      {ErrDeviceTimeout, "Laufzeitfehler am Ger\x84t"},
      {ErrDeviceFault, "Ger\x84tefehler"},
      {ErrOutOfPaper, "Papier zu Ende"},
      {ErrBadFileNameOrNumber, "Falscher Dateiname oder Dateinummer"},
      {ErrFileNotFound, "Datei nicht gefunden"},
      {ErrBadFileMode, "Falscher Dateimodus"},
      {ErrFileAlreadyOpen,
       "Datei bereits ge\x94"
       "ffnet"},
      {ErrDeviceIo, "Ger\x84te-E/A-Fehler"},
      {ErrDiskFull, "Diskette/Festplatte voll"},
      {ErrInputPastEnd, "Eingabe nach Dateiende"},
      {ErrBadFileName, "Unzul\x84ssiger Dateiname"},
      {ErrTooManyFiles, "Zu viele Dateien"},
      {ErrDeviceUnavailable, "Ger\x84t nicht verf\x81gbar"},
      {ErrPermissionDenied, "Zugriff nicht gestattet"},
      {ErrDiskNotReady, "Diskette nicht bereit"},
      {ErrDiskMedia, "Datentr\x84gerfehler"},
      {ErrPathFileAccess, "Pfad-/Datei-Zugriffsfehler"},
      {ErrPathNotFound, "Pfad nicht gefunden"},
      {ErrStop, "STOP"},
      {ErrBreak, "*Unterbrochen*"},
  };
  std::set<std::string_view> seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(MessageText(c.number), c.text);
    EXPECT_NE(MessageText(c.number), TextCannotReport);
    EXPECT_TRUE(seen.insert(MessageText(c.number)).second) << "two numbers share a text";
  }
}

TEST(MessagesTest, ANumberWithoutATextCannotBeReported) {
  for (int number : {0, 1, 2, 8, 10, 51, 56, 63, 100, 255, 258, -1}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(MessageText(number), "Fehler kann nicht ausgegeben werden");
  }
}

TEST(MessagesTest, TheOtherTextsAreCodePage437) {
  EXPECT_EQ(TextPressAnyKey,
            "Beliebige Taste zum Fortsetzen dr\x81"
            "cken");
  EXPECT_EQ(TextStartupFailure, "Fehler w\x84hrend der Laufzeitinitialisierung");
  EXPECT_EQ(ModuleName.size(), 8u);
}

class ReportTest : public testing::ConsoleTest {};

TEST_F(ReportTest, AFailureShowsItsReportLineAndSetsTheErrorCode) {
  PrintText("before", false);
  EXPECT_EQ(FailureOf([] { FailRun(ErrFileNotFound); }), ErrFileNotFound);
  std::string shown = Shown();
  std::regex line(
      "before\r\nDatei nicht gefunden in Zeile Keine Zeilennummer in Modul SPALTIER an Adresse "
      "[0-9A-F]{4}:[0-9A-F]{4}\r\n");
  EXPECT_TRUE(std::regex_match(shown, line)) << shown;

  EXPECT_EQ(FailureOf([] { FailRun(99); }), 99);
  EXPECT_NE(Shown().find("\r\nFehler kann nicht ausgegeben werden in Zeile "), std::string::npos);
}

}  // namespace
}  // namespace spaltier

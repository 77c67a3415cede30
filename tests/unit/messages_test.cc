// The message table and the error report that shows its texts.
#include "channels/messages.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "channels/stops.h"
#include "text_test_support.h"

namespace spaltier {
namespace {

using testing::FailureOf;

// Every error number the system names for a failure or an ending.
// clang-format off
constexpr ErrorNumber NumbersInUse[] = {
    ErrIllegalFunctionCall, ErrOverflow, ErrOutOfMemory, ErrSubscriptOutOfRange,
    ErrOutOfStringSpace, ErrDeviceTimeout, ErrDeviceFault, ErrOutOfPaper,
    ErrBadFileNameOrNumber, ErrFileNotFound, ErrBadFileMode, ErrFileAlreadyOpen,
    ErrDeviceIo, ErrDiskFull, ErrInputPastEnd, ErrBadFileName, ErrTooManyFiles,
    ErrDeviceUnavailable, ErrPermissionDenied, ErrDiskNotReady, ErrDiskMedia,
    ErrPathFileAccess, ErrPathNotFound, ErrStop, ErrBreak};
// clang-format on

bool InUse(int number) {
  for (ErrorNumber inUse : NumbersInUse) {
    if (inUse == number) return true;
  }
  return false;
}

// The bytes a text of the system may hold: printable ASCII and the German
// letters of code page 437 (a byte above 127 in another code, say UTF-8,
// would show as box drawings).
bool ShownByte(unsigned char byte) {
  if (byte >= 0x20 && byte <= 0x7E) return true;
  for (unsigned char letter : {0x84, 0x94, 0x81, 0x8E, 0x99, 0x9A, 0xE1}) {  // ae oe ue AE OE UE ss
    if (byte == letter) return true;
  }
  return false;
}

TEST(MessagesTest, EveryErrorNumberInUseHasItsOwnText) {
  std::map<std::string_view, int> owner;  // text -> the number that shows it
  for (int number = -1; number <= 1024; ++number) {
    SCOPED_TRACE(number);
    std::string_view text = MessageText(number);
    if (!InUse(number)) {
      EXPECT_EQ(text, TextCannotReport) << "a number the system does not name has a text";
      continue;
    }
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, TextCannotReport);
    auto [at, fresh] = owner.emplace(text, number);
    EXPECT_TRUE(fresh) << "numbers " << at->second << " and " << number << " share \"" << text
                       << "\"";
  }
  EXPECT_EQ(owner.size(), std::size(NumbersInUse));
}

TEST(MessagesTest, EveryByteOfEveryTextIsOneTheConsoleShows) {
  std::vector<std::string_view> texts = {TextIn,           TextLine,        TextNoLineNumber,
                                         TextModule,       ModuleName,      TextAtAddress,
                                         TextCannotReport, TextPressAnyKey, TextStartupFailure};
  for (ErrorNumber number : NumbersInUse) texts.push_back(MessageText(number));
  for (std::string_view text : texts) {
    SCOPED_TRACE(std::string(text));
    for (char byte : text) {
      EXPECT_TRUE(ShownByte(static_cast<unsigned char>(byte)))
          << "byte " << static_cast<int>(static_cast<unsigned char>(byte));
    }
  }
  EXPECT_EQ(ModuleName.size(), 8u);
}

class ReportTest : public testing::ConsoleTest {};

TEST_F(ReportTest, AFailureShowsItsReportLineAndCarriesItsNumber) {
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

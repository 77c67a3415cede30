// File channels: opening in the three modes, writing, measuring, closing and
// removing, with real files in a fresh directory.
#include "channels/channels.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

#include "channels/messages.h"
#include "text_test_support.h"

namespace spaltier {
namespace {

using namespace std::string_literals;
using testing::FailureOf;

// Opens, writes, measures, closes and removes real files by way of numbered channels and looks at
// the bytes left on disk. The open channels are state common to all calls, so a number or a file
// stays taken until it is closed. FailureOf runs a call and gives its error number, or 0 when it
// returned, which lets one test walk through many failures. Written text is buffered, so tests
// close a channel before they compare its file.
class ChannelsTest : public testing::FileTest {
 protected:
  // Every byte value once.
  static std::string AllBytes() {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    return all;
  }
};

TEST_F(ChannelsTest, OpeningFailuresHaveTheirOwnMessages) {
  Put("exists.txt", "hello\r\n");
  Put("open.txt", "");
  std::filesystem::create_directory(Path("sub"));
  // Stays open through the whole table: rows with number 3 meet a number in use, rows with
  // open.txt a file in use under another number.
  OpenChannel("I", 3, Path("open.txt"));

  // Valid numbers run from 1 to 255, so -1, 0 and 256 are refused. The path by way of "./sub/.."
  // shows that files are told apart by what they are and not by how the name is spelled; the
  // directory sub must exist for it to resolve.
  struct Case {
    std::string mode;
    int number;
    std::string name;
    int expected;
  } cases[] = {
      {"I", 1, Path("absent.txt"), ErrFileNotFound},
      {"", 1, Path("exists.txt"), ErrBadFileMode},
      {"X", 1, Path("exists.txt"), ErrBadFileMode},
      {"I", 0, Path("exists.txt"), ErrBadFileNameOrNumber},
      {"I", 256, Path("exists.txt"), ErrBadFileNameOrNumber},
      {"O", -1, Path("new.txt"), ErrBadFileNameOrNumber},
      {"I", 1, "", ErrBadFileNameOrNumber},
      {"O", 1, "", ErrBadFileNameOrNumber},
      {"I", 3, Path("exists.txt"), ErrFileAlreadyOpen},
      {"O", 3, Path("new.txt"), ErrFileAlreadyOpen},
      {"O", 1, Path("open.txt"), ErrFileAlreadyOpen},
      {"O", 1, dir + "/./sub/../open.txt", ErrFileAlreadyOpen},
      {"I", 1, Path("sub"), ErrPathFileAccess},
      {"O", 1, Path("sub"), ErrPathFileAccess},
      {"R", 1, Path("sub"), ErrPathFileAccess},
      {"I", 1, Path("nodir/x.txt"), ErrPathNotFound},
      {"O", 1, Path("nodir/x.txt"), ErrPathNotFound},
      {"R", 1, Path("nodir/x.txt"), ErrPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode + " " + std::to_string(c.number) + " " + c.name);
    EXPECT_EQ(FailureOf([&] { OpenChannel(c.mode, c.number, c.name); }), c.expected);
  }
  // Output mode creates an absent file, so a check made only after the creation would leave
  // new.txt behind.
  EXPECT_FALSE(Exists("new.txt"));
  EXPECT_FALSE(Exists("nodir"));
  EXPECT_EQ(Get("open.txt"), "") << "a refused output open must not touch the file";
  // The refused opens left channel 1 free.
  EXPECT_EQ(FailureOf([&] { OpenChannel("I", 1, Path("exists.txt")); }), 0);
  // The literal is split because the "ff" behind \x94 would be read as more hex digits of the same
  // escape.
  EXPECT_NE(Shown().find("Datei bereits ge\x94"
                         "ffnet"),
            std::string::npos);
}

TEST_F(ChannelsTest, ForbiddenCharactersInANameAreRefused) {
  // The list holds punctuation and control bytes, 0x1F among them as the last one below the blank.
  std::string forbidden = "*?\"+,:;<=>[]|\x01\t\x1f";
  for (char c : forbidden) {
    // The suffix s makes the first part a std::string; a plain literal plus a char would only move
    // a pointer.
    std::string name = Path("a"s + c + "b.txt");
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c)));
    EXPECT_EQ(FailureOf([&] { OpenChannel("O", 1, name); }), ErrBadFileName);
    EXPECT_FALSE(std::filesystem::exists(name));
  }
  // Blanks, dots, dashes and bytes above 127 are ordinary characters.
  EXPECT_EQ(FailureOf([&] { OpenChannel("O", 1, Path("a b-c.d\x81.txt")); }), 0);
}

TEST_F(ChannelsTest, OnlyTheColonOfADriveLetterIsAllowed) {
  // Relative names, in the test's directory.
  std::filesystem::path here = std::filesystem::current_path();
  // A drive letter stands at the very start of a name, so the directory cannot be put in front as
  // Path does.
  std::filesystem::current_path(dir);
  // One letter of either case before the first colon passes. A digit, nothing or two letters there
  // do not, nor does a second colon later in the name.
  const struct {
    const char* name;
    int failure;
  } cases[] = {
      {"C:laufwerk.txt", 0},
      {"z:laufwerk.txt", 0},
      {"1:laufwerk.txt", ErrBadFileName},
      {":laufwerk.txt", ErrBadFileName},
      {"CD:laufwerk.txt", ErrBadFileName},
      {"C:lauf:werk.txt", ErrBadFileName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FailureOf([&] { OpenChannel("O", 1, c.name); }), c.failure);
    // Frees number 1 for the next row; after a refused open there is nothing to close.
    CloseAllChannels();
    // An accepted name is looked up with its drive letter, which is thus a plain part of the file
    // name here.
    EXPECT_EQ(Exists(c.name), c.failure == 0);
  }
  // The working directory belongs to the whole process, so later tests would otherwise start in
  // this one's directory.
  std::filesystem::current_path(here);
}

TEST_F(ChannelsTest, RandomModeCreatesAnAbsentFileAndLeavesAnExistingOne) {
  // Unlike input mode, random mode does not fail on an absent file, and unlike output mode it
  // keeps what an existing one holds.
  OpenChannel("R", 1, Path("new.txt"));
  EXPECT_TRUE(Exists("new.txt"));
  EXPECT_EQ(ChannelLength(1), 0);
  CloseChannel(1);
  EXPECT_EQ(Get("new.txt"), "");

  Put("old.txt", "12345");
  OpenChannel("r", 1, Path("old.txt"));
  EXPECT_EQ(ChannelLength(1), 5);
  CloseChannel(1);
  EXPECT_EQ(Get("old.txt"), "12345");
}

TEST_F(ChannelsTest, OutputModeDiscardsTheOldContents) {
  Put("old.txt", std::string(1000, 'o'));
  OpenChannel("O", 1, Path("old.txt"));
  // Gone at the opening: a run killed before its first write leaves an empty
  // file, not the last run's whole one.
  EXPECT_EQ(Get("old.txt"), "");
  CloseChannel(1);
  EXPECT_EQ(Get("old.txt"), "");

  OpenChannel("o", 2, Path("absent.txt"));
  CloseChannel(2);
  EXPECT_TRUE(Exists("absent.txt"));
  EXPECT_EQ(Get("absent.txt"), "");
}

TEST_F(ChannelsTest, ModeTextsCountByTheirFirstLetter) {
  Put("in.txt", "a\r\n");
  // Only the first letter decides, in either case: "input" opens as "I" does, "Random" as "R".
  OpenChannel("input", 1, Path("in.txt"));
  EXPECT_EQ(ReadLine(1).View(), "a");
  OpenChannel("output", 2, Path("out.txt"));
  WriteText(2, "b", true);
  OpenChannel("Random", 3, Path("rnd.txt"));
  EXPECT_EQ(ChannelLength(3), 0);
  CloseAllChannels();
  EXPECT_EQ(Get("out.txt"), "b\r\n");
}

TEST_F(ChannelsTest, ARelativeNameAndAnAbsoluteNameAreTheSameFile) {
  char* here = getcwd(nullptr, 0);
  ASSERT_NE(here, nullptr);
  std::string previous = here;
  free(here);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  OpenChannel("O", 1, "rel.txt");
  WriteText(1, "relative", false);
  // The result is only kept here and compared after the old directory is back. Channel 1 holds the
  // file by its relative name, so a comparison of the name texts alone would miss the clash.
  int second = FailureOf([&] { OpenChannel("O", 2, Path("rel.txt")); });
  CloseChannel(1);
  ASSERT_EQ(chdir(previous.c_str()), 0);
  EXPECT_EQ(second, ErrFileAlreadyOpen);
  EXPECT_EQ(Get("rel.txt"), "relative");
}

TEST_F(ChannelsTest, TwoInputChannelsReadTheSameFileApart) {
  Put("in.txt", "a\r\nb\r\n");
  OpenChannel("I", 1, Path("in.txt"));
  // Two channels may share a file when both read it. Each has its own place, so channel 2 starts
  // at "a" after channel 1 has read both lines.
  OpenChannel("I", 2, Path("in.txt"));
  EXPECT_EQ(ReadLine(1).View(), "a");
  EXPECT_EQ(ReadLine(1).View(), "b");
  EXPECT_EQ(ReadLine(2).View(), "a");
}

TEST_F(ChannelsTest, WriteTextWritesBytesUnchangedAndCrLfAsLineEnd) {
  OpenChannel("O", 1, Path("out.txt"));
  WriteText(1, "x", false);
  WriteText(1, "y", true);
  CloseChannel(1);
  EXPECT_EQ(Get("out.txt"), "xy\r\n");

  OpenChannel("O", 1, Path("all.txt"));
  // The bytes hold CR, LF and NUL, none of which may be changed or end the text. An empty text
  // with a line end then adds a bare CR LF, and one without adds nothing.
  WriteText(1, AllBytes(), true);
  WriteText(1, "", true);
  WriteText(1, "", false);
  CloseChannel(1);
  EXPECT_EQ(Get("all.txt"), AllBytes() + "\r\n\r\n");
}

TEST_F(ChannelsTest, WritesAcrossTheBufferArriveInOrder) {
  // The sizes lie around a buffer of 64 KB. With 65535 bytes in it the CR still fits and the LF
  // opens the next buffer; 200001 bytes fill three buffers and begin a fourth.
  struct Case {
    const char* what;
    std::size_t first;  // bytes of one text before the pattern
  } cases[] = {
      {"line end with one byte of room", 64 * 1024 - 1},
      {"line end with no room", 64 * 1024},
      {"line end with two bytes of room", 64 * 1024 - 2},
      {"one text over several buffers", 200001},
      {"small pieces", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string expected;
    OpenChannel("O", 1, Path("out.txt"));
    std::string big(c.first, 'b');
    // The letters repeat after 26 bytes, and 65536 leaves a remainder of 16, so buffers that
    // arrive in the wrong order show up as a break in the pattern.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
    WriteText(1, big, true);
    expected += big + "\r\n";
    for (int i = 0; i < 400; ++i) {
      // Lengths run from 0 to 770 in steps of 7 and start again after 111 pieces. The 400 pieces
      // add 143682 bytes, so small writes cross the end of the buffer too.
      std::string piece(static_cast<std::size_t>(i * 7 % 777), static_cast<char>(i));
      bool endLine = i % 3 == 0;
      WriteText(1, piece, endLine);
      expected += piece + (endLine ? "\r\n" : "");
    }
    // The length has to include what is still in the buffer, and the channel must take more text
    // afterwards.
    EXPECT_EQ(ChannelLength(1), static_cast<std::int64_t>(expected.size()));
    WriteText(1, "after the length", true);
    expected += "after the length\r\n";
    CloseChannel(1);
    EXPECT_EQ(Get("out.txt"), expected);
  }
}

TEST_F(ChannelsTest, ChannelLengthOfAnInputChannelKeepsItsPlace) {
  Put("in.txt", "first\r\nsecond\r\n");
  OpenChannel("I", 1, Path("in.txt"));
  EXPECT_EQ(ReadLine(1).View(), "first");
  // All bytes count, line ends included: 5 + 2 + 6 + 2 = 15. Measuring an open file may move its
  // read position, so the next line must still be "second".
  EXPECT_EQ(ChannelLength(1), 15);
  EXPECT_EQ(ReadLine(1).View(), "second");
  EXPECT_TRUE(ChannelAtEnd(1));
}

TEST_F(ChannelsTest, ChannelsUsedAgainstTheirModeOrNotOpen) {
  Put("in.txt", "line\r\n");
  OpenChannel("I", 1, Path("in.txt"));
  OpenChannel("O", 2, Path("out.txt"));
  OpenChannel("R", 3, Path("rnd.txt"));
  // Reading from a channel of the wrong mode counts as input past the end, while writing to one or
  // asking for its end is a bad file mode. Closing a number that is not open does nothing, even
  // outside 1 to 255, where the other calls fail.
  struct Case {
    const char* what;
    void (*call)();
    int expected;
  } cases[] = {
      {"ReadLine on output", [] { ReadLine(2); }, ErrInputPastEnd},
      {"ReadLineView on output", [] { ReadLineView(2); }, ErrInputPastEnd},
      {"ReadLine on random", [] { ReadLine(3); }, ErrInputPastEnd},
      {"ChannelAtEnd on output", [] { ChannelAtEnd(2); }, ErrBadFileMode},
      {"ChannelAtEnd on random", [] { ChannelAtEnd(3); }, ErrBadFileMode},
      {"WriteText on input", [] { WriteText(1, "x", true); }, ErrBadFileMode},
      {"WriteText on random", [] { WriteText(3, "x", false); }, ErrBadFileMode},
      {"ReadLine not open", [] { ReadLine(5); }, ErrBadFileNameOrNumber},
      {"ReadLine 0", [] { ReadLine(0); }, ErrBadFileNameOrNumber},
      {"ReadLine 300", [] { ReadLine(300); }, ErrBadFileNameOrNumber},
      {"WriteText not open", [] { WriteText(5, "x", true); }, ErrBadFileNameOrNumber},
      {"WriteText 256", [] { WriteText(256, "x", true); }, ErrBadFileNameOrNumber},
      {"ChannelAtEnd not open", [] { ChannelAtEnd(5); }, ErrBadFileNameOrNumber},
      {"ChannelLength not open", [] { ChannelLength(5); }, ErrBadFileNameOrNumber},
      {"ChannelLength -1", [] { ChannelLength(-1); }, ErrBadFileNameOrNumber},
      {"CloseChannel not open", [] { CloseChannel(5); }, 0},
      {"CloseChannel 0", [] { CloseChannel(0); }, 0},
      {"CloseChannel INT_MAX", [] { CloseChannel(INT_MAX); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FailureOf(c.call), c.expected);
  }
  // The misuse took nothing from the channels.
  EXPECT_EQ(ReadLine(1).View(), "line");
  // Both files must come out empty, which shows that the refused calls wrote nothing.
  CloseAllChannels();
  EXPECT_EQ(Get("out.txt"), "");
  EXPECT_EQ(Get("rnd.txt"), "");
}

TEST_F(ChannelsTest, AClosedNumberCanBeOpenedAgain) {
  OpenChannel("O", 255, Path("a.txt"));
  WriteText(255, "a", false);
  CloseChannel(255);
  // The second close meets a free number and must do nothing, so that 255, the highest number, can
  // be opened for another file.
  CloseChannel(255);
  OpenChannel("O", 255, Path("b.txt"));
  WriteText(255, "b", false);
  CloseAllChannels();
  EXPECT_EQ(Get("a.txt"), "a");
  EXPECT_EQ(Get("b.txt"), "b");
}

TEST_F(ChannelsTest, AFullDiskDropsTheChannel) {
  // A single "x" stays in the buffer, so the full disk shows only when the channel is closed or
  // measured. The 70000 bytes exceed the buffer of 65536, so there the write itself fails.
  struct Case {
    const char* what;
    void (*fail)(int number);  // ends the run with the full disk
  } cases[] = {
      {"closing",
       [](int n) {
         WriteText(n, "x", true);
         CloseChannel(n);
       }},
      {"a write beyond the buffer", [](int n) { WriteText(n, std::string(70000, 'x'), false); }},
      {"the length",
       [](int n) {
         WriteText(n, "x", false);
         ChannelLength(n);
       }},
      {"closing them all",
       [](int n) {
         WriteText(n, "x", false);
         CloseAllChannels();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("kept.txt", "");
    // /dev/full can be opened, but each write to it fails for lack of space.
    OpenChannel("O", 4, "/dev/full");
    // A second channel with text still in its buffer, to show that the failure of channel 4 costs
    // the others nothing.
    OpenChannel("O", 9, Path("kept.txt"));
    WriteText(9, "kept", true);
    EXPECT_EQ(FailureOf([&] { c.fail(4); }), ErrDiskFull);
    EXPECT_NE(Shown().find("\r\nDiskette/Festplatte voll in "), std::string::npos);
    // Channel 4 is gone, the other one is still open and complete at its close.
    EXPECT_EQ(FailureOf([] { ChannelLength(4); }), ErrBadFileNameOrNumber);
    // The text that channel 4 could not write has to be dropped along with it; if it were kept,
    // this close would try it again and fail once more.
    EXPECT_EQ(FailureOf([] { CloseAllChannels(); }), 0);
    EXPECT_EQ(Get("kept.txt"), "kept\r\n");
  }
}

TEST_F(ChannelsTest, RemoveFilesTakesWildcardsInTheLastPart) {
  for (const char* name : {"a1.tmp", "a2.tmp", "ab1.tmp", "b1.tmp", "keep.txt", ".hidden"}) {
    Put(name, "x");
  }
  std::filesystem::create_directory(Path("dir.tmp"));
  // The question mark stands for exactly one character, so "ab1.tmp" with two before the dot
  // stays.
  RemoveFiles(Path("a?.tmp"));
  EXPECT_FALSE(Exists("a1.tmp"));
  EXPECT_FALSE(Exists("a2.tmp"));
  EXPECT_TRUE(Exists("ab1.tmp"));
  RemoveFiles(Path("*.tmp"));
  EXPECT_FALSE(Exists("ab1.tmp"));
  EXPECT_FALSE(Exists("b1.tmp"));
  EXPECT_TRUE(Exists("dir.tmp")) << "a directory never matches";
  EXPECT_TRUE(Exists("keep.txt"));
  // A name without wildcards goes the same way and removes just that file.
  RemoveFiles(Path("keep.txt"));
  EXPECT_FALSE(Exists("keep.txt"));
  EXPECT_TRUE(Exists(".hidden"));
}

TEST_F(ChannelsTest, RemoveFilesFailures) {
  Put("open.tmp", "x");
  Put(".hidden", "x");
  OpenChannel("I", 1, Path("open.tmp"));
  // A missing directory counts as a file not found, unlike at opening, where it is a path not
  // found. An asterisk at the start does not match a leading dot, so "*hidden" finds nothing. An
  // open file stops the removal, whether it is named in full or met by a pattern.
  struct Case {
    std::string name;
    int expected;
  } cases[] = {
      {Path("*.none"), ErrFileNotFound},      {Path("absent.txt"), ErrFileNotFound},
      {Path("nodir/*"), ErrFileNotFound},     {Path("*hidden"), ErrFileNotFound},
      {Path("open.tmp"), ErrFileAlreadyOpen}, {Path("*.tmp"), ErrFileAlreadyOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FailureOf([&] { RemoveFiles(c.name); }), c.expected);
  }
  EXPECT_TRUE(Exists("open.tmp"));
  CloseChannel(1);
  // The pattern refused above works once the channel is closed, so the open channel was the only
  // hindrance.
  RemoveFiles(Path("*.tmp"));
  EXPECT_FALSE(Exists("open.tmp"));
}

}  // namespace
}  // namespace spaltier

// The line reader: how the bytes of a file become lines, at every place of
// the reader's block buffer, through ReadLine and ReadLineView alike.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "channels/channels.h"
#include "channels/messages.h"
#include "text_test_support.h"
#include "values/texts.h"

namespace spaltier {
namespace {

using namespace std::string_literals;
using testing::FailureOf;
using Lines = std::vector<std::string>;

// The reader fills its buffer in blocks of this size.
constexpr std::size_t Block = 1024 * 1024;

// The line rules taken one byte at a time, as a model to compare with: CR or
// CR LF ends a line, an LF and the LFs and the one CR right behind it belong
// to the line, NUL is dropped, byte 26 ends the file. Each line with where
// it begins and ends and whether it held a NUL.
struct ModelSpan {
  std::size_t begin = 0;
  std::size_t behind = 0;  // behind the line end
  bool nul = false;
  std::string line;
};

std::vector<ModelSpan> ModelSpans(std::string_view file) {
  std::size_t cut = file.find('\x1a');
  if (cut != std::string_view::npos) file = file.substr(0, cut);
  std::vector<ModelSpan> spans;
  std::size_t i = 0;
  while (i < file.size()) {
    ModelSpan span;
    span.begin = i;
    while (i < file.size()) {
      char c = file[i++];
      if (c == '\r') {
        if (i < file.size() && file[i] == '\n') ++i;
        break;
      }
      if (c == '\n') {
        span.line += c;
        while (i < file.size() && file[i] == '\n') span.line += file[i++];
        if (i < file.size() && file[i] == '\r') span.line += file[i++];
      } else if (c != '\0') {
        span.line += c;
      } else {
        span.nul = true;
      }
    }
    span.behind = i;
    spans.push_back(span);
  }
  return spans;
}

Lines ModelLines(std::string_view file) {
  Lines lines;
  for (const ModelSpan& span : ModelSpans(file)) lines.push_back(span.line);
  return lines;
}

// Exactly n bytes (n >= 2) of plain lines ended by CR LF.
std::string Filler(std::size_t n) {
  std::size_t first = n % 1000;
  if (first < 2) first += 1000;
  std::string filler(first - 2, 'g');
  filler += "\r\n";
  while (filler.size() < n) filler += std::string(998, 'f') + "\r\n";
  return filler;
}

std::string Printable(const std::string& bytes) {
  std::string shown;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127) {
      shown += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", c);
      shown += hex;
    }
  }
  return shown.size() > 200 ? shown.substr(0, 200) + "..." : shown;
}

// A file of about size bytes of lines of every kind: plain lines of up to
// 120 bytes ended by CR LF and, each in about one place in oddOneIn, a CR
// alone, an LF, two LFs and a CR, a NUL, two empty lines, a run of up to
// 3000 equal bytes.
std::string MixedFile(std::mt19937& random, std::size_t size, unsigned oddOneIn) {
  const std::string plain = "abcxyz ;:\t\xff\x80\x81\x1b";
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::string odd[] = {"\r", "\n", "\n\n\r", "\0"s, "\r\n\r\n"};
  std::string file;
  while (file.size() < size) {
    std::size_t kind = below(oddOneIn);
    if (kind < std::size(odd)) {
      file += odd[kind];
    } else if (kind == std::size(odd)) {
      file += std::string(below(3000), plain[below(plain.size())]);
    } else {
      for (std::size_t n = below(120); n > 0; --n) file += plain[below(plain.size())];
      file += "\r\n";
    }
  }
  return file;
}

class LineReaderTest : public testing::FileTest {
 protected:
  // The lines of the file through ReadLine, asking ChannelAtEnd before each.
  Lines ReadWithEndTest(const std::string& file) {
    Put("in.txt", file);
    OpenChannel("I", 1, Path("in.txt"));
    Lines lines;
    while (!ChannelAtEnd(1)) lines.emplace_back(ReadLine(1).View());
    EXPECT_TRUE(ChannelAtEnd(1));
    EXPECT_EQ(FailureOf([] { ReadLine(1); }), ErrInputPastEnd);
    CloseChannel(1);
    return lines;
  }
  // The lines of the file as the passes take them: whole views from
  // TakeLines, split by the line rules, and ReadLineView where none is
  // handed out; a view is given back, to be read line by line, when
  // giveBack says so. views counts the views handed out.
  Lines ReadWithTakeLines(const std::string& file, const std::function<bool()>& giveBack,
                          std::size_t& views) {
    Put("in.txt", file);
    OpenChannel("I", 1, Path("in.txt"));
    Lines got;
    views = 0;
    for (;;) {
      std::string_view view = TakeLines(1);
      if (!view.empty()) {
        ++views;
        if (giveBack()) {
          GiveBackLines(1, 0);  // all of it back: read line by line instead
        } else {
          Lines lines = ModelLines(std::string(view));
          got.insert(got.end(), lines.begin(), lines.end());
          continue;
        }
      }
      if (ChannelAtEnd(1)) break;
      got.emplace_back(ReadLineView(1));
    }
    CloseChannel(1);
    return got;
  }
  // The lines of the file through ReadLineView, until it reports the end.
  Lines ReadUntilTheEnd(const std::string& file) {
    Put("in.txt", file);
    OpenChannel("I", 1, Path("in.txt"));
    Lines lines;
    for (;;) {
      std::string line;
      int error = FailureOf([&] { line = std::string(ReadLineView(1)); });
      if (error != 0) {
        EXPECT_EQ(error, ErrInputPastEnd);
        break;
      }
      lines.push_back(line);
    }
    EXPECT_TRUE(ChannelAtEnd(1));
    CloseChannel(1);
    return lines;
  }
  void ExpectLines(const std::string& file, const Lines& expected) {
    Lines model = ModelLines(file);
    ASSERT_EQ(model, expected) << "the model of the test disagrees";
    ExpectBothAgree(file, expected);
  }
  void ExpectBothAgree(const std::string& file, const Lines& expected) {
    Lines first = ReadWithEndTest(file);
    Lines second = ReadUntilTheEnd(file);
    CompareLines("ReadLine", first, expected);
    CompareLines("ReadLineView", second, expected);
  }
  static void CompareLines(const char* how, const Lines& got, const Lines& expected) {
    SCOPED_TRACE(how);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i], expected[i]) << "line " << i + 1 << ": " << Printable(got[i])
                                     << " instead of " << Printable(expected[i]);
    }
  }
};

TEST_F(LineReaderTest, LineEndsAndControlBytes) {
  struct Case {
    std::string file;
    Lines expected;
  } cases[] = {
      {"", {}},
      {"a\r\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\nb\r\n\x1a", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\nb\n", {"a\nb\n"}},
      {"a\n\r\nb\r\n", {"a\n\r\nb"}},
      {"a\r\rb", {"a", "", "b"}},
      {"ab\x1a"
       "cd\r\n",
       {"ab"}},
      {"a\0b\r\n"s, {"ab"}},
      {"\r\n", {""}},
      {"\r", {""}},
      {"\r\n\r\n", {"", ""}},
      {"\n\r", {"\n\r"}},
      {"\n", {"\n"}},
      {"\x1a", {}},
      {"\x1a\r\n", {}},
      {"\0"s, {""}},
      {"\0\0\r\n"s, {""}},
      {"a\n\n\n\rb\r", {"a\n\n\n\rb"}},
      {"a\n\r\rb", {"a\n\r", "b"}},  // only one CR joins the LFs
      {"a\n\0\rb"s, {"a\n", "b"}},   // a NUL between them ends the LF run
      {"a\n\x1a", {"a\n"}},
      {"a\r\x1a"
       "b",
       {"a"}},
      {"a\r\n\x1a\r\n", {"a"}},
      {"\r\n\nx\r", {"", "\nx"}},
      {"\xff\x80 \t x \r\n", {"\xff\x80 \t x "}},
      {"\x1b[1m\x7f\r\n", {"\x1b[1m\x7f"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.file));
    ExpectLines(c.file, c.expected);
  }
}

TEST_F(LineReaderTest, TheEndTestLooksAheadWithoutTaking) {
  Put("in.txt", "a\r\nb");
  OpenChannel("I", 1, Path("in.txt"));
  EXPECT_FALSE(ChannelAtEnd(1));
  EXPECT_FALSE(ChannelAtEnd(1));
  EXPECT_EQ(ReadLine(1).View(), "a");
  EXPECT_FALSE(ChannelAtEnd(1));
  EXPECT_EQ(ReadLine(1).View(), "b");
  EXPECT_TRUE(ChannelAtEnd(1));
  EXPECT_EQ(FailureOf([] { ReadLine(1); }), ErrInputPastEnd);
  EXPECT_EQ(FailureOf([] { ReadLineView(1); }), ErrInputPastEnd);
  EXPECT_TRUE(ChannelAtEnd(1));
  EXPECT_NE(Shown().find("\r\nEingabe nach Dateiende in "), std::string::npos);
}

TEST_F(LineReaderTest, NothingIsReadBehindByte26) {
  Put("in.txt",
      "ab\x1a"
      "cd\r\nef\r\n");
  OpenChannel("I", 1, Path("in.txt"));
  EXPECT_EQ(ReadLine(1).View(), "ab");
  EXPECT_TRUE(ChannelAtEnd(1));
  EXPECT_EQ(FailureOf([] { ReadLine(1); }), ErrInputPastEnd);
  EXPECT_EQ(ChannelLength(1), 11) << "the length is the file's, not the lines'";
}

TEST_F(LineReaderTest, TheLongestLine) {
  const std::string longest(32766, 'a');
  struct Case {
    const char* what;
    std::string file;
    int expected;
  } cases[] = {
      {"32766 and CR LF", longest + "\r\n", 0},
      {"32767 and CR LF", longest + "a\r\n", ErrIllegalFunctionCall},
      {"32766 at the end", longest, 0},
      {"32767 at the end", longest + "a", ErrIllegalFunctionCall},
      {"32766 and a NUL", longest + "\0\r\n"s, 0},
      {"32766 and byte 26",
       longest + "\x1a"
                 "a",
       0},
      {"32766 LFs", std::string(32766, '\n'), 0},
      {"32765 LFs and the CR behind them", std::string(32765, '\n') + "\r", 0},
      {"32766 LFs and the CR behind them", std::string(32766, '\n') + "\r", ErrIllegalFunctionCall},
      {"32767 LFs", std::string(32767, '\n'), ErrIllegalFunctionCall},
      {"32765 and LF CR", std::string(32765, 'a') + "\n\r", ErrIllegalFunctionCall},
      {"32766 behind a short line", "x\r\n" + longest + "\r\n", 0},
      {"32767 behind a short line", "x\r\n" + longest + "a\r", ErrIllegalFunctionCall},
      {"32767 with LFs inside", "a\n" + std::string(32765, 'b') + "\r\n", ErrIllegalFunctionCall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool view : {false, true}) {
      Put("in.txt", c.file);
      OpenChannel("I", 1, Path("in.txt"));
      std::size_t length = 0;
      int error = FailureOf([&] {
        while (!ChannelAtEnd(1)) length = view ? ReadLineView(1).size() : ReadLine(1).View().size();
      });
      EXPECT_EQ(error, c.expected) << (view ? "ReadLineView" : "ReadLine");
      if (c.expected == 0) {
        EXPECT_EQ(length, ModelLines(c.file).back().size());
      }
      CloseChannel(1);
    }
  }
}

TEST_F(LineReaderTest, ALineTheTextStoreCannotHold) {
  std::size_t previous = SetTextStoreCapacity(TextStoreUsed() + 100);
  Put("in.txt", std::string(200, 'a') + "\r\n");
  OpenChannel("I", 1, Path("in.txt"));
  int error = FailureOf([] { ReadLine(1); });
  SetTextStoreCapacity(previous);
  EXPECT_EQ(error, ErrOutOfStringSpace);
}

// The places where the reader must carry a line, or a line end, from one
// block into the next.
TEST_F(LineReaderTest, LinesAcrossTheBlockBoundary) {
  struct Case {
    const char* what;
    std::size_t before;  // filler bytes before the tail
    std::string tail;
    Lines tailLines;
  } cases[] = {
      {"CR last in the block, LF first in the next",
       Block - 6,
       "abcde\r\nnext\r\n",
       {"abcde", "next"}},
      {"CR last in the block, a letter next", Block - 6, "abcde\rxyz\r\n", {"abcde", "xyz"}},
      {"CR last in the file and the block", Block - 6, "abcde\r", {"abcde"}},
      {"CR last in the block, CR next", Block - 6, "abcde\r\rz", {"abcde", "", "z"}},
      {"CR last in the block, byte 26 next",
       Block - 6,
       "abcde\r\x1a"
       "z\r\n",
       {"abcde"}},
      {"CR LF the last two bytes of the block", Block - 7, "abcde\r\nnext\r\n", {"abcde", "next"}},
      {"CR LF the first two bytes of the next block",
       Block - 5,
       "abcde\r\nnext\r\n",
       {"abcde", "next"}},
      {"LF last in the block, LF CR next", Block - 6, "abcde\n\n\rz\r\n", {"abcde\n\n\rz"}},
      {"LF last in the block, CR next", Block - 6, "abcde\n\rz\r\n", {"abcde\n\rz"}},
      {"LF last in the block, CR CR next", Block - 6, "abcde\n\r\rz\r\n", {"abcde\n\r", "z"}},
      {"LF run over the boundary", Block - 8, "abc\n\n\n\n\n\n\nz\r\n", {"abc\n\n\n\n\n\n\nz"}},
      {"byte 26 first in the next block",
       Block - 5,
       "abcde\x1a"
       "more\r\n",
       {"abcde"}},
      {"byte 26 last in the block",
       Block - 6,
       "abcde\x1a"
       "more\r\n",
       {"abcde"}},
      {"NULs at the boundary", Block - 4, "abcd\0\0ef\r\n"s, {"abcdef"}},
      {"the block ends with a whole line", Block, "next\r\n", {"next"}},
      {"the file ends with the block", Block - 6, "abcde\r\n", {"abcde"}},
      {"a line of 2000 over the boundary",
       Block - 1000,
       std::string(2000, 'x') + "\r\ny",
       {std::string(2000, 'x'), "y"}},
      {"the longest line over the boundary",
       Block - 1000,
       std::string(32766, 'L') + "\r\n",
       {std::string(32766, 'L')}},
      {"a line without end over the boundary", Block - 3, "abcdef", {"abcdef"}},
      {"the second block ends with CR", 2 * Block - 6, "abcde\r\nz", {"abcde", "z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = Filler(c.before) + c.tail;
    Lines expected = ModelLines(Filler(c.before));
    expected.insert(expected.end(), c.tailLines.begin(), c.tailLines.end());
    ExpectLines(file, expected);
  }
}

// NULs between an LF and a CR end the LF run: the CR behind them ends the
// line. That must still hold where the block ends among these bytes, once
// the reader has closed up the NULs of the line so far: each tail is placed
// so that every one of its bytes is once the first of the second block, and
// read line by line and through TakeLines. The same tails also stand inside
// the first block, where the views of TakeLines hand them out.
TEST_F(LineReaderTest, NulsBetweenLfAndCrAtTheBlockEnd) {
  struct Case {
    std::string tail;
    Lines tailLines;  // what the model makes of the tail alone
  } cases[] = {
      {"P: v\n\0\r\nQ: w\r\n"s, {"P: v\n", "Q: w"}},
      {"P: v\n\0\0\r\nQ: w\r\n"s, {"P: v\n", "Q: w"}},
      {"P: v\n\0\0\0\rQ\r"s, {"P: v\n", "Q"}},
      {"P: v\n\0\r"s, {"P: v\n"}},    // the file ends with the CR
      {"P: v\n\0\r\n"s, {"P: v\n"}},  // and with its LF
      {"P: v\n\n\0\r\nQ\r\n"s, {"P: v\n\n", "Q"}},
      {"P\n\0\n\rQ\r\n"s, {"P\n\n\rQ"}},    // a NUL within the run, CR behind the run
      {"P\n\r\0\rQ\r\n"s, {"P\n\r", "Q"}},  // the CR of the run, then one that ends it
      {"\n\0\r\n\0\r\nQ\r\n"s, {"\n", "", "Q"}},
      {"P\n\0\x1a\r\n"s, {"P\n"}},
  };
  const std::string head = "a\n\0\rb\n\0\0\r\nc\n\r\0\r\n"s;
  ASSERT_EQ(ModelLines(head), (Lines{"a\n", "b\n", "c\n\r"})) << "the model of the test disagrees";
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.tail));
    ASSERT_EQ(ModelLines(c.tail), c.tailLines) << "the model of the test disagrees";
    for (std::size_t first = 0; first <= c.tail.size(); ++first) {
      SCOPED_TRACE("byte " + std::to_string(first) + " first in the second block");
      std::string file = head + Filler(Block - first - head.size()) + c.tail;
      Lines model = ModelLines(file);
      ExpectBothAgree(file, model);
      std::size_t views = 0;
      Lines taken = ReadWithTakeLines(
          file, [] { return false; }, views);
      CompareLines("TakeLines", taken, model);
    }
  }
}

TEST_F(LineReaderTest, LongLinesOverSeveralBlocks) {
  struct Case {
    const char* what;
    std::string file;
    Lines expected;
  } cases[] = {
      {"a letter among nine NULs, 20000 times",
       [] {
         std::string f;
         for (int i = 0; i < 20000; ++i) f += "a\0\0\0\0\0\0\0\0\0"s;
         return f + "\r\nend";
       }(),
       {std::string(20000, 'a'), "end"}},
      {"three blocks of NULs", std::string(3 * Block, '\0') + "x\r\n", {"x"}},
      {"three blocks of NULs around LFs",
       [] {
         std::string f(3 * Block, '\0');
         for (std::size_t i = 100; i < f.size(); i += 9000) f[i] = '\n';
         return "a" + f + "b\r\n";
       }(),
       {"a" + std::string((3 * Block - 100 + 8999) / 9000, '\n') + "b"}},
      // The next block starts with short lines at the same places where the
      // first one had its first short line: nothing of the old block may count.
      {"short lines at the start of two blocks",
       "ab\r\nc" + std::string(Block - 5, '\0') + "zz\r\n\r\rend\r\n",
       {"ab", "czz", "", "", "end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectLines(c.file, c.expected);
  }
}

// TakeLines hands out whole lines only: its views, split by the line rules,
// and the lines ReadLineView reads between them (also after a view is given
// back) must be the file's lines, at every place of the buffer.
TEST_F(LineReaderTest, TakeLinesHandsOutWholeLines) {
  for (unsigned seed = 11; seed <= 24; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    auto below = [&](unsigned n) { return static_cast<std::size_t>(random() % n); };
    std::string file = MixedFile(random, Block + below(Block), seed % 2 == 0 ? 40 : 400);
    if (seed == 13) file.insert(file.size() / 2, "\x1a");
    // A CR behind the LFs of a line, and a CR LF behind that, near the end
    // of the first block: neither ends a line.
    if (seed >= 14) file = Filler(Block - (seed - 10)) + "ab\n\r\ncd\n\rx\r\n" + file;
    std::size_t views = 0;
    Lines got = ReadWithTakeLines(
        file, [&] { return below(4) == 0; }, views);
    EXPECT_GT(views, seed == 13 ? 0u : 1u) << "the views end at the blocks and the byte 26";
    CompareLines("TakeLines", got, ModelLines(file));
  }
}

// Empty lines end in CR LF and begin right behind an LF: their CRs alone do
// not prove a line start. A buffer that ends in a run of them is still
// handed out whole, at the end of the file and at the end of a block, not
// a line per call with the run looked through again each time.
TEST_F(LineReaderTest, TakeLinesHandsOutRunsOfEmptyLinesAtOnce) {
  std::string empty;
  for (int i = 0; i < 10000; ++i) empty += "\r\n";
  const std::string files[] = {"x\r\n" + empty, Filler(Block - 8000) + empty + "y\r\n" + empty};
  for (const std::string& file : files) {
    std::size_t views = 0;
    Lines got = ReadWithTakeLines(
        file, [] { return false; }, views);
    EXPECT_LE(views, 4u);
    CompareLines("TakeLines", got, ModelLines(file));
  }
}

// The splitter of the crew's pieces against the model: from every line
// start the next line as ReadLineView gives it (lines with LFs, which stay
// in place, and lines with NULs, which are dropped); from every byte where
// a piece may be cut, the first line that begins there or behind it. Bytes
// drawn at random, and first those where NULs stand between an LF and a CR
// (the NULs end the LF run, so the CR ends the line).
TEST_F(LineReaderTest, PiecesSplitAsTheModel) {
  const std::string alphabet = "ab: \r\n\n\r\0";
  std::vector<std::string> cases = {
      "P\n\0\rQ\r\n"s,   "P\n\0\0\r\nQ\r\n"s, "\n\0\r\n\0\r\nQ\r\n"s,
      "P\n\0\n\rQ\r\n"s, "P\n\r\0\rQ\r\n"s,   "P\n\n\0\r\r\n\0\n\0\r"s,
  };
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 random(seed);
    std::string bytes;
    std::size_t length = 1 + random() % 60;
    for (std::size_t k = 0; k < length; ++k) bytes += alphabet[random() % alphabet.size()];
    cases.push_back(bytes);
  }
  for (std::string bytes : cases) {
    SCOPED_TRACE(Printable(bytes));
    bytes += "a\r\n";  // a view ends behind a whole line
    // The scanner reads up to 63 bytes behind the view.
    std::string padded = bytes + std::string(64, 'z');
    std::string_view view(padded.data(), bytes.size());
    std::vector<ModelSpan> spans = ModelSpans(bytes);
    for (std::size_t k = 0; k < spans.size(); ++k) {
      std::size_t at = spans[k].begin;
      std::string_view line;
      bool splittable = false;
      bool nul = false;
      ASSERT_TRUE(NextLineOfView(view, at, line, splittable, nul)) << "line " << k;
      EXPECT_TRUE(splittable);
      EXPECT_EQ(nul, spans[k].nul) << "line " << k;
      std::string cleaned;
      DropNuls(line, cleaned);
      EXPECT_EQ(cleaned, spans[k].line) << "line " << k;
      EXPECT_EQ(at, spans[k].behind) << "line " << k;
    }
    for (std::size_t from = 0; from < bytes.size(); ++from) {
      SCOPED_TRACE("cut at " + std::to_string(from));
      std::size_t k = 0;
      while (spans[k].behind <= from && spans[k].begin < from) ++k;
      bool splittable = false;
      std::size_t start = PieceStart(view, from, splittable);
      EXPECT_EQ(start, spans[k].begin == from ? from : spans[k].behind);
      EXPECT_TRUE(splittable);
    }
  }
}

// Generated files of every kind of line, read both ways and compared with
// the model line by line.
TEST_F(LineReaderTest, ReadLineAndReadLineViewAgreeOnMixedFiles) {
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::string file = MixedFile(random, Block - 100000 + random() % 300000, 12);
    if (seed % 2 == 0)
      file +=
          "\x1a"
          "hidden\r\n";
    Lines model = ModelLines(file);
    for (const std::string& line : model) ASSERT_LE(line.size(), 32766u);
    ExpectBothAgree(file, model);
  }
}

}  // namespace
}  // namespace spaltier

// The lines of an export as the line source reads them from a file,
// compared with lines split and converted here by other means.
#include "prep/line_source.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "prep/failure.h"

namespace spaltvor {
namespace {

// Runs byte strings through a LineSource over a temporary file and compares the result with
// literals. ReadAll drains the source and copies what it reported into a Read, which outlives both
// the source and the file. FailureOf takes the same path but keeps only the message of a Failure.
// With Encoding::Unknown the source settles the set itself, by the byte-order mark or as UTF-8.
// The expected lines are in code page 437.
struct Read {
  std::vector<std::string> lines;
  std::vector<std::size_t> lengths;
  Encoding encoding = Encoding::Unknown;
  bool mark = false;
  long long missing = 0;
};

Read ReadAll(const std::string& bytes, Encoding chosen = Encoding::Unknown) {
  std::FILE* file = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  Read read;
  {
    // The inner block ends the source before its file is closed. The '?' is what the expected
    // lines show for a character that code page 437 lacks.
    LineSource source(file, "t", chosen, '?', false);
    while (source.Next()) {
      read.lines.emplace_back(source.Text());
      read.lengths.push_back(source.Length());
    }
    // Asked after the last line, so that the missing count covers the whole file.
    read.encoding = source.TheEncoding();
    read.mark = source.HadMark();
    read.missing = source.Missing().count;
  }
  std::fclose(file);
  return read;
}

// Gives an empty string when nothing was thrown. The search for a non-empty message then finds
// nothing, so a fault that goes unnoticed fails its case.
std::string FailureOf(const std::string& bytes, Encoding chosen = Encoding::Unknown) {
  try {
    ReadAll(bytes, chosen);
  } catch (const Failure& failure) {
    return failure.message;
  }
  return "";
}

TEST(LineSource, LineEndsOfEveryKind) {
  using Lines = std::vector<std::string>;
  // In the mixed case CR LF ends "a", the lone CR ends an empty line, LF ends "b", and CR LF ends
  // another empty line. "c" ends with the file.
  struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"LF", "a\nb\n", {"a", "b"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"CR", "a\rb\r", {"a", "b"}},
      {"mixed, empty lines between", "a\r\n\rb\n\r\nc", {"a", "", "b", "", "c"}},
      {"no end on the last line", "a\nb", {"a", "b"}},
      {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
      {"empty file", "", {}},
      {"only a line end", "\r\n", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadAll(c.bytes).lines, c.lines);
  }
}

TEST(LineSource, MarksAndSets) {
  Read utf8 = ReadAll(
      "\xEF\xBB\xBF"
      "K\xC3\xB6ln\n");
  EXPECT_EQ(utf8.lines, std::vector<std::string>{"K\x94ln"});
  EXPECT_TRUE(utf8.mark);
  // The length is given because the text holds zero bytes, at the first of which a plain literal
  // would end.
  Read le = ReadAll(std::string("\xFF\xFEK\0\xF6\0l\0n\0\r\0\n\0", 14));
  EXPECT_EQ(le.lines, std::vector<std::string>{"K\x94ln"});
  EXPECT_EQ(le.encoding, Encoding::Utf16Le);
  // D83D DE00 is one character: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. The pair therefore gives
  // one '?' and counts once as missing.
  Read be = ReadAll(std::string("\xFE\xFF\0K\0\xF6\xD8\x3D\xDE\x00\0\r", 12));
  EXPECT_EQ(be.lines, std::vector<std::string>{"K\x94?"});  // U+1F600 by its surrogates
  EXPECT_EQ(be.missing, 1);
  Read latin = ReadAll("K\xF6ln\x80\n", Encoding::Cp1252);
  EXPECT_EQ(latin.lines, std::vector<std::string>{"K\x94ln?"});
  EXPECT_EQ(latin.missing, 1);
}

// Lines that straddle the reader's block of 1 MB: a character of three
// bytes and a CR LF cut by the block's end, a line longer than the cap.
TEST(LineSource, ThroughTheBlocksOfTheReader) {
  const std::size_t block = 1 << 20;
  // Shift 0 cuts the character after its second byte, shift 1 ends the block right behind it,
  // shift 2 cuts between CR and LF, and shift 3 ends the block behind the LF.
  for (std::size_t shift = 0; shift < 4; ++shift) {
    SCOPED_TRACE(shift);
    std::string first(block - 2 - shift, 'x');
    std::string bytes = first +
                        "\xE2\x94\x80"
                        "\r\n"
                        "y\r\n";  // U+2500, byte 0xC4
    Read read = ReadAll(bytes);
    ASSERT_EQ(read.lines.size(), 2u);
    // The length counts converted bytes, so the three bytes of U+2500 add one. It tells the full
    // length even though the text is cut at LineCap.
    EXPECT_EQ(read.lengths[0], first.size() + 1);
    EXPECT_EQ(read.lines[0].size(), LineCap);
    EXPECT_EQ(read.lines[1], "y");
  }
  std::string crAtEnd = std::string(block + 7, 'a') + "\r";
  std::string bytes = crAtEnd + "\nb";
  Read read = ReadAll(bytes);
  EXPECT_EQ(read.lines.size(), 2u);
  EXPECT_EQ(read.lengths[0], block + 7);
}

TEST(LineSource, FaultsEndTheRun) {
  struct Case {
    const char* what;
    std::string bytes;
    Encoding chosen;
    std::string message;
  } cases[] = {
      {"NUL", std::string("ab\ncd\0", 6), Encoding::Unknown, "t: ein Nullbyte"},
      {"NUL behind the first look", std::string(70000, 'a') + "\n" + std::string("\0", 1),
       Encoding::Unknown, "in Zeile 2 (Byte 70002)"},
      {"not UTF-8", "ab\n\xFC", Encoding::Unknown,
       "kein UTF-8 (--zeichensatz=latin1 oder cp1252 w\x84hlen) in Zeile 2 (Byte 4)"},
      {"cut sequence", "ab\xC3", Encoding::Unknown, "die Datei endet mitten in einem Zeichen"},
      {"overlong form", "\xC0\xAF", Encoding::Unknown, "kein UTF-8"},
      {"encoded surrogate", "\xED\xA0\x80", Encoding::Unknown, "kein UTF-8"},
      {"odd UTF-16",
       "\xFF\xFE"
       "a",
       Encoding::Unknown, "kein UTF-16: eine ungerade Zahl von Bytes"},
      {"lone surrogate", std::string("\xFF\xFE\x00\xDC", 4), Encoding::Unknown,
       "einzelnes Ersatzzeichen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(FailureOf(c.bytes, c.chosen).find(c.message), std::string::npos)
        << FailureOf(c.bytes, c.chosen);
  }
}

}  // namespace
}  // namespace spaltvor

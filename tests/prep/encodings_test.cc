// The character sets of spaltvor against known characters of each set.
#include "prep/encodings.h"

#include <gtest/gtest.h>

#include "values/cp437.h"

namespace spaltvor {
namespace {

// Checks the character conversions of spaltvor in both directions, code point to byte and byte to
// code point, and the lookup of a set by its name. The expected values are literals, except for
// the upper half of code page 437, which is held against the screen characters that spaltier uses.
// The tests share no state. A result of -1 means that the set has no byte for the character.
TEST(Cp437ByteOf, KnownCharactersAndTheOnesTheSetLacks) {
  struct Case {
    char32_t codePoint;
    int byte;
  } cases[] = {
      {U'A', 'A'},       {U'\t', 9},        {U'\n', 10},       {0x1A, -1},        {0x7F, 0x7F},
      {U'\u00FC', 0x81}, {U'\u00E4', 0x84}, {U'\u00DF', 0xE1}, {U'\u00C4', 0x8E}, {U'\u00A0', 0xFF},
      {U'\u00B0', 0xF8}, {U'\u2500', 0xC4}, {U'\u03A3', 0xE4}, {U'\u221E', 0xEC}, {U'\u00BD', 0xAB},
      {U'\u20AC', -1},   {U'\u201E', -1},   {U'\u2013', -1},   {U'\u00A9', -1},   {U'\u00C0', -1},
      {U'\u00B4', -1},   {0x1F600, -1},     {0xFEFF, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.codePoint));
    EXPECT_EQ(Cp437ByteOf(c.codePoint), c.byte);
  }
}

// The way runs from byte to screen character and back, so two upper bytes shown as the same
// character would fail here.
TEST(Cp437ByteOf, IsTheInverseOfTheScreenCharactersOfTheUpperHalf) {
  for (int byte = 128; byte < 256; ++byte) {
    EXPECT_EQ(Cp437ByteOf(spaltier::Cp437Character(static_cast<unsigned char>(byte))), byte);
  }
}

TEST(CodePointOfByte, OneByteSets) {
  EXPECT_EQ(CodePointOfByte(Encoding::Latin1, 0xFC), U'\u00FC');
  // Latin-1 maps 0x80 to the code point of the same number, while Cp1252 has the euro sign there.
  EXPECT_EQ(CodePointOfByte(Encoding::Latin1, 0x80), 0x80u);
  EXPECT_EQ(CodePointOfByte(Encoding::Cp1252, 0x80), U'\u20AC');
  EXPECT_EQ(CodePointOfByte(Encoding::Cp1252, 0x84), U'\u201E');
  EXPECT_EQ(CodePointOfByte(Encoding::Cp1252, 0x9F), U'\u0178');
  EXPECT_EQ(CodePointOfByte(Encoding::Cp1252, 0x81), 0x81u);  // undefined there
  EXPECT_EQ(CodePointOfByte(Encoding::Cp1252, 0xE4), U'\u00E4');
  EXPECT_EQ(CodePointOfByte(Encoding::Cp437, 0x81), U'\u00FC');
  EXPECT_EQ(CodePointOfByte(Encoding::Cp437, 0x01), 0x01u);
}

TEST(EncodingNamed, NamesInAnyCase) {
  EXPECT_EQ(EncodingNamed("UTF-8"), Encoding::Utf8);
  EXPECT_EQ(EncodingNamed("utf8"), Encoding::Utf8);
  EXPECT_EQ(EncodingNamed("UTF-16LE"), Encoding::Utf16Le);
  EXPECT_EQ(EncodingNamed("utf-16be"), Encoding::Utf16Be);
  EXPECT_EQ(EncodingNamed("ISO-8859-1"), Encoding::Latin1);
  EXPECT_EQ(EncodingNamed("Windows-1252"), Encoding::Cp1252);
  EXPECT_EQ(EncodingNamed("cp437"), Encoding::Cp437);
  // An unknown or empty name gives Unknown as a value and does not throw.
  EXPECT_EQ(EncodingNamed("ebcdic"), Encoding::Unknown);
  EXPECT_EQ(EncodingNamed(""), Encoding::Unknown);
}

}  // namespace
}  // namespace spaltvor

/*
 * Maps in both directions between single bytes and Unicode code points, and resolves the names
 * users give character sets. Decoding works by arithmetic and small tables. Encoding into code
 * page 437 goes through an index built once, during static initialization, by running the decoder
 * over the upper 128 bytes. Static initializers elsewhere must therefore not rely on that index.
 */
#include "prep/encodings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "values/cp437.h"

namespace spaltvor {
namespace {

// Windows-1252 at 0x80-0x9F; 0 where the set has no character.
constexpr char32_t Cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

struct Entry {
  char32_t codePoint;
  unsigned char byte;
};

// The upper half of code page 437 sorted by code point, for the search of a
// code point's byte.
struct UpperHalf {
  std::array<Entry, 128> entries{};
  std::array<short, 256> latin{};  // code points below 256: the byte, or -1
  UpperHalf() {
    // Zero would read as a real byte, so code points without one need -1 before the loop fills in
    // the rest.
    latin.fill(-1);
    for (int byte = 128; byte < 256; ++byte) {
      char32_t c = spaltier::Cp437Character(static_cast<unsigned char>(byte));
      entries[byte - 128] = {c, static_cast<unsigned char>(byte)};
      if (c < 256) latin[c] = static_cast<short>(byte);
    }
    // The binary search in Cp437ByteOf needs this order; byte order is not code point order.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.codePoint < b.codePoint; });
  }
};

const UpperHalf TheUpperHalf;

const UpperHalf& Upper() { return TheUpperHalf; }

}  // namespace

Encoding EncodingNamed(std::string_view name) {
  std::string folded;
  for (char c : name) {
    // Separators are dropped wherever they stand, so "UTF_16-LE" folds to "utf16le". A bare
    // "utf16" names no byte order and ends as Unknown.
    if (c != '-' && c != '_')
      folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (folded == "utf8") return Encoding::Utf8;
  if (folded == "utf16le") return Encoding::Utf16Le;
  if (folded == "utf16be") return Encoding::Utf16Be;
  if (folded == "latin1" || folded == "iso88591") return Encoding::Latin1;
  if (folded == "cp1252" || folded == "windows1252") return Encoding::Cp1252;
  if (folded == "cp437" || folded == "ibm437") return Encoding::Cp437;
  return Encoding::Unknown;
}

std::string_view EncodingName(Encoding encoding) {
  switch (encoding) {
    case Encoding::Utf8:
      return "UTF-8";
    case Encoding::Utf16Le:
      return "UTF-16 LE";
    case Encoding::Utf16Be:
      return "UTF-16 BE";
    case Encoding::Latin1:
      return "Latin-1";
    case Encoding::Cp1252:
      return "Windows-1252";
    case Encoding::Cp437:
      return "Codepage 437";
    case Encoding::Unknown:
      break;
  }
  return "unbekannt";
}

char32_t CodePointOfByte(Encoding encoding, unsigned char byte) {
  if (byte < 128) return byte;
  if (encoding == Encoding::Cp437) return spaltier::Cp437Character(byte);
  // The bound of 0xA0 keeps the index within the 32 entries. A 0 entry falls through: 0x80 gives
  // U+20AC, but 0x81 gives U+0081.
  if (encoding == Encoding::Cp1252 && byte < 0xA0 && Cp1252High[byte - 0x80] != 0) {
    return Cp1252High[byte - 0x80];
  }
  return byte;
}

int Cp437ByteOf(char32_t c) {
  if (c < 128) return c == 26 ? -1 : static_cast<int>(c);
  const UpperHalf& upper = Upper();
  if (c < 256) return upper.latin[c];
  auto found = std::lower_bound(upper.entries.begin(), upper.entries.end(), c,
                                [](const Entry& e, char32_t x) { return e.codePoint < x; });
  // lower_bound stops at the first entry not below c, which may be a different character or the
  // end, so equality decides.
  if (found != upper.entries.end() && found->codePoint == c) return found->byte;
  return -1;
}

}  // namespace spaltvor

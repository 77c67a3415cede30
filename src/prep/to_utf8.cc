/*
 * Decides whether a CSV table is UTF-8 and copies it as UTF-8, both in blocks, so the size of the
 * table does not matter. CsvEncodingOf may read to the end of the stream, and CopyAsUtf8 starts
 * wherever the stream stands, so the position must be set back between the two.
 */
#include "prep/to_utf8.h"

#include <string>
#include <vector>

#include "prep/failure.h"
#include "values/cp437.h"

namespace spaltvor {
namespace {
constexpr std::size_t BlockSize = 1 << 20;
}

Encoding CsvEncodingOf(std::FILE* file) {
  std::vector<unsigned char> block(BlockSize);
  bool multiByte = false;
  // Kept outside the read loop, so a character split between two blocks is still followed.
  int expected = 0;  // continuation bytes still due
  for (;;) {
    std::size_t got = std::fread(block.data(), 1, block.size(), file);
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i) {
      unsigned char b = block[i];
      if (expected > 0) {
        if ((b & 0xC0) != 0x80) return Encoding::Cp437;
        --expected;
      } else if (b >= 0x80) {
        // C0 and C1 could only begin overlong forms, and bytes above F4 would lie beyond U+10FFFF,
        // so neither can begin a character.
        if (b >= 0xC2 && b <= 0xDF) {
          expected = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
          expected = 2;
        } else if (b >= 0xF0 && b <= 0xF4) {
          expected = 3;
        } else {
          return Encoding::Cp437;
        }
        multiByte = true;
      }
    }
  }
  // Plain ASCII and a table that ends inside a character both count as code page 437.
  return multiByte && expected == 0 ? Encoding::Utf8 : Encoding::Cp437;
}

void CopyAsUtf8(std::FILE* file, Encoding from, Output& out) {
  std::string upper[128];
  for (int byte = 128; byte < 256; ++byte) {
    spaltier::AppendUtf8(upper[byte - 128],
                         CodePointOfByte(from, static_cast<unsigned char>(byte)));
  }
  out.Write("\xEF\xBB\xBF");
  std::vector<unsigned char> block(BlockSize);
  std::string converted;
  bool first = true;
  for (;;) {
    std::size_t got = std::fread(block.data(), 1, block.size(), file);
    if (got == 0) {
      if (std::ferror(file)) Fail("Lesefehler");
      break;
    }
    std::size_t start = 0;
    if (first && from == Encoding::Utf8 && got >= 3 && block[0] == 0xEF && block[1] == 0xBB &&
        block[2] == 0xBF) {
      start = 3;
    }
    first = false;
    if (from == Encoding::Utf8) {
      out.Write(std::string_view(reinterpret_cast<const char*>(block.data()) + start, got - start));
      continue;
    }
    converted.clear();
    // First byte not yet copied. For 66 81 72 in code page 437, the 81 at index 1 appends 66, then
    // C3 BC, and sets run to 2; the append after the loop adds 72.
    std::size_t run = start;
    for (std::size_t i = start; i < got; ++i) {
      if (block[i] < 128) continue;
      converted.append(reinterpret_cast<const char*>(block.data()) + run, i - run);
      converted += upper[block[i] - 128];
      run = i + 1;
    }
    converted.append(reinterpret_cast<const char*>(block.data()) + run, got - run);
    out.Write(converted);
  }
}

}  // namespace spaltvor

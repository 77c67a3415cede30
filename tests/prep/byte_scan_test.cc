// The search for the first byte that is not plain text, against the rule
// written out byte by byte: every byte value at every place of a block of
// plain text, and the end when there is none.
#include "prep/byte_scan.h"

#include <gtest/gtest.h>

#include <vector>

namespace spaltvor {
namespace {

bool Plain(unsigned char byte) { return byte == '\t' || (byte >= 0x20 && byte <= 0x7E); }

TEST(FindNotPlain, EveryByteAtEveryPlace) {
  for (int value = 0; value < 256; ++value) {
    for (std::size_t place = 0; place < 40; ++place) {
      std::vector<unsigned char> bytes(40, 'a');
      bytes[place] = static_cast<unsigned char>(value);
      const unsigned char* found = FindNotPlain(bytes.data(), bytes.data() + bytes.size());
      std::size_t expected = Plain(static_cast<unsigned char>(value)) ? bytes.size() : place;
      ASSERT_EQ(static_cast<std::size_t>(found - bytes.data()), expected)
          << "byte " << value << " at " << place;
    }
  }
}

}  // namespace
}  // namespace spaltvor

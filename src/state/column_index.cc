#include "state/column_index.h"

#include <cstring>

namespace spaltier {

namespace {

std::uint64_t Load64(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

std::uint32_t Load32(const char* at) {
  std::uint32_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

std::uint64_t Byte(const char* at) { return static_cast<unsigned char>(*at); }

}  // namespace

// Labels are looked up for every field line, in both passes: the key takes
// a few loads and the lookup one multiplication, with no loop and no library
// call for the labels of up to 16 bytes.
ColumnIndex::Key ColumnIndex::KeyOf(std::string_view bytes) {
  const char* at = bytes.data();
  std::size_t n = bytes.size();
  Key key;
  key.length = n;
  if (n >= 8) {
    // Bytes 0 to 7 and n - 8 to n - 1: all of them when n is at most 16.
    key.first = Load64(at);
    key.second = Load64(at + n - 8);
  } else if (n >= 4) {
    key.first = Load32(at) | std::uint64_t{Load32(at + n - 4)} << 32;
  } else if (n > 0) {
    key.first = Byte(at) | Byte(at + n / 2) << 8 | Byte(at + n - 1) << 16;
  }
  return key;
}

std::size_t ColumnIndex::Hash(const Key& key) {
  std::uint64_t hash =
      (key.first ^ (key.second * 0xc2b2ae3d27d4eb4full) ^ key.length) * 0x9e3779b97f4a7c15ull;
  return static_cast<std::size_t>(hash >> (64 - HashBits));
}

int ColumnIndex::Find(const std::vector<Text>& names, std::string_view label) const {
  Key key = KeyOf(label);
  for (std::size_t at = Hash(key);; at = (at + 1) & (Size - 1)) {
    const Slot& slot = slots_[at];
    if (slot.position == 0) return 0;
    if (slot.key == key && (key.length <= WholeKey ||
                            names[static_cast<std::size_t>(slot.position - 1)].View() == label)) {
      return slot.position;
    }
  }
}

void ColumnIndex::Add(const std::vector<Text>& names, int position) {
  Key key = KeyOf(names[static_cast<std::size_t>(position - 1)].View());
  std::size_t at = Hash(key);
  while (slots_[at].position != 0) at = (at + 1) & (Size - 1);
  slots_[at] = Slot{key, position};
}

void ColumnIndex::Rebuild(const std::vector<Text>& names, int count) {
  slots_.fill(Slot{});
  for (int position = 1; position <= count; ++position) Add(names, position);
}

}  // namespace spaltier

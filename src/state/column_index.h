// A lookup of column names by their bytes.
//
// Names are distinct, so the position it finds is the one a scan of the names
// from position 1 would find first. It holds positions, not names: the names
// stay in the ColumnTable, which passes them in. Rebuild it after the names
// change places.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "values/texts.h"

namespace spaltier {

class ColumnIndex {
 public:
  ColumnIndex() { slots_.fill(Slot{}); }
  // The position (from 1) of the name equal to label, or 0.
  int Find(const std::vector<Text>& names, std::string_view label) const;
  // Records that names[position - 1] stands at position.
  void Add(const std::vector<Text>& names, int position);
  void Rebuild(const std::vector<Text>& names, int count);

 private:
  // Two words of a name's bytes and its length: for names of up to 16 bytes
  // they are the name (the words may overlap), so the lookup of most labels
  // compares them and never looks at the names.
  struct Key {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::uint64_t length = 0;
    bool operator==(const Key&) const = default;
  };
  struct Slot {
    Key key;
    int position = 0;  // 0: empty
  };
  static constexpr std::size_t Size = 1024;  // a power of two, over twice 400
  static constexpr int HashBits = 10;
  static_assert(std::size_t{1} << HashBits == Size);
  static constexpr std::size_t WholeKey = 16;  // names up to this long are their key
  static Key KeyOf(std::string_view bytes);
  static std::size_t Hash(const Key& key);
  std::array<Slot, Size> slots_;
};

}  // namespace spaltier

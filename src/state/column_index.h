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

#include "text/texts.h"

namespace spaltier {

class ColumnIndex {
 public:
  ColumnIndex() { slots_.fill(Empty); }
  // The position (from 1) of the name equal to label, or 0.
  int Find(const std::vector<Text>& names, std::string_view label) const;
  // Records that names[position - 1] stands at position.
  void Add(const std::vector<Text>& names, int position);
  void Rebuild(const std::vector<Text>& names, int count);

 private:
  static constexpr std::size_t Size = 1024;  // a power of two, over twice 400
  static constexpr std::uint16_t Empty = 0;
  static std::size_t Hash(std::string_view bytes);
  std::array<std::uint16_t, Size> slots_;
};

}  // namespace spaltier

#include "columns/column_index.h"

namespace spaltier {

std::size_t ColumnIndex::Hash(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  return static_cast<std::size_t>(hash ^ (hash >> 29));
}

int ColumnIndex::Find(const std::vector<Text>& names, std::string_view label) const {
  for (std::size_t at = Hash(label) & (Size - 1);; at = (at + 1) & (Size - 1)) {
    std::uint16_t position = slots_[at];
    if (position == Empty) return 0;
    if (names[position - 1].View() == label) return position;
  }
}

void ColumnIndex::Add(const std::vector<Text>& names, int position) {
  std::size_t at = Hash(names[static_cast<std::size_t>(position - 1)].View()) & (Size - 1);
  while (slots_[at] != Empty) at = (at + 1) & (Size - 1);
  slots_[at] = static_cast<std::uint16_t>(position);
}

void ColumnIndex::Rebuild(const std::vector<Text>& names, int count) {
  slots_.fill(Empty);
  for (int position = 1; position <= count; ++position) Add(names, position);
}

}  // namespace spaltier

#include "columns/column_index.h"

#include <cstring>

namespace spaltier {

namespace {

constexpr std::uint64_t Mix = 0x9e3779b97f4a7c15ull;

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

std::uint64_t Step(std::uint64_t hash, std::uint64_t word) {
  hash = (hash ^ word) * Mix;
  return hash ^ (hash >> 32);
}

}  // namespace

// Eight bytes a step: labels are looked up for every field line.
std::size_t ColumnIndex::Hash(std::string_view bytes) {
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  std::uint64_t hash = Step(0, left);
  for (; left >= 8; at += 8, left -= 8) hash = Step(hash, Load64(at));
  if (left >= 4) {
    hash = Step(hash, Load32(at) | std::uint64_t{Load32(at + left - 4)} << 32);
  } else if (left > 0) {
    auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(at[i])}; };
    hash = Step(hash, byte(0) | byte(left / 2) << 8 | byte(left - 1) << 16);
  }
  return static_cast<std::size_t>(Step(hash, 0));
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

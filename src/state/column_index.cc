#include "state/column_index.h"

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

// The last eight bytes of a text of at least eight.
std::uint64_t LastWord(std::string_view bytes) { return Load64(bytes.data() + bytes.size() - 8); }

// a == b. Labels are mostly short: up to 16 bytes they are compared as two
// words (which may overlap) without a library call, which costs more than
// the compare.
bool SameBytes(std::string_view a, std::string_view b) {
  std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* x = a.data();
  const char* y = b.data();
  if (n >= 8 && n <= 16) return Load64(x) == Load64(y) && LastWord(a) == LastWord(b);
  if (n >= 4 && n < 8) return Load32(x) == Load32(y) && Load32(x + n - 4) == Load32(y + n - 4);
  if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) {
      if (x[i] != y[i]) return false;
    }
    return true;
  }
  return a == b;
}

}  // namespace

// Eight bytes a step, the last step on the last eight bytes (overlapping the
// one before), so a label of 9 to 16 bytes takes two steps: labels are
// looked up for every field line.
std::size_t ColumnIndex::Hash(std::string_view bytes) {
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  std::uint64_t hash = bytes.size();
  if (left >= 8) {
    for (; left > 8; at += 8, left -= 8) hash = Step(hash, Load64(at));
    return static_cast<std::size_t>(Step(hash, LastWord(bytes)));
  }
  if (left >= 4) {
    return static_cast<std::size_t>(
        Step(hash, Load32(at) | std::uint64_t{Load32(at + left - 4)} << 32));
  }
  auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(at[i])}; };
  std::uint64_t word = left == 0 ? 0 : byte(0) | byte(left / 2) << 8 | byte(left - 1) << 16;
  return static_cast<std::size_t>(Step(hash, word));
}

int ColumnIndex::Find(const std::vector<Text>& names, std::string_view label) const {
  for (std::size_t at = Hash(label) & (Size - 1);; at = (at + 1) & (Size - 1)) {
    std::uint16_t position = slots_[at];
    if (position == Empty) return 0;
    if (SameBytes(names[position - 1].View(), label)) return position;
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

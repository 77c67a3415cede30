/*
 * Implements Text and the searches, cuts and joins built on it. The texts share one counter,
 * storeUsed, which holds the sum of their lengths: a text claims room before its bytes change and
 * gives it back when it shrinks, is cleared or is destroyed. The free functions cut or search
 * views, which claim nothing, and a result is counted once it is made into a Text. A broken limit
 * or a bad argument goes to FailRun.
 */
#include "values/texts.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "channels/stops.h"
#include "values/scan.h"

namespace spaltier {
namespace {

// Every byte value once, for one-byte texts.
constexpr auto AllBytes = [] {
  std::array<char, 256> bytes{};
  for (int i = 0; i < 256; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(i);
  return bytes;
}();

// Counts the lengths of the texts, not the memory their strings reserve.
std::size_t storeUsed = 0;
std::size_t storeCapacity = TextStoreCapacity;

// Claims room for a text growing from oldLength to newLength bytes.
void Claim(std::size_t oldLength, std::size_t newLength) {
  // Length comes before room, so an overlong text is reported as a bad call even when the store is
  // full too. Both checks stand before the counter moves. A text that shrinks or keeps its length
  // needs no room and passes even when the store is over its capacity.
  if (!FitsInText(newLength)) FailRun(ErrIllegalFunctionCall);
  if (newLength > oldLength) {
    std::size_t more = newLength - oldLength;
    if (!TextStoreCanHold(more)) FailRun(ErrOutOfStringSpace);
    storeUsed += more;
  } else {
    storeUsed -= oldLength - newLength;
  }
}

// The bytes from at are those of b; a loop, as b is short (the rest of a
// delimiter) and a library call would cost more than the compare.
bool SameBytes(const char* at, std::string_view b) {
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (at[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

std::size_t TextStoreUsed() { return storeUsed; }

// The capacity can be set below what is in use; without the comparison the unsigned subtraction
// would wrap to a huge room.
std::size_t TextStoreRoom() { return storeUsed < storeCapacity ? storeCapacity - storeUsed : 0; }

bool TextStoreCanHold(std::size_t bytes) { return bytes <= TextStoreRoom(); }

std::size_t SetTextStoreCapacity(std::size_t capacity) {
  std::size_t previous = storeCapacity;
  storeCapacity = capacity;
  return previous;
}

Text::Text(std::string_view bytes) {
  Claim(0, bytes.size());
  bytes_.assign(bytes);
}

Text::Text(const Text& other) {
  Claim(0, other.bytes_.size());
  bytes_ = other.bytes_;
}

// The bytes only change owner, so the counter stays. The source must be emptied: a moved-from
// string may still hold bytes, and its destructor would subtract them a second time.
Text::Text(Text&& other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }

Text& Text::operator=(const Text& other) {
  if (this != &other) Assign(other.bytes_);
  return *this;
}

Text& Text::operator=(Text&& other) noexcept {
  if (this != &other) {
    // Only the old bytes of this text are given back; those moved in were counted when the source
    // claimed them.
    storeUsed -= bytes_.size();
    bytes_ = std::move(other.bytes_);
    other.bytes_.clear();
  }
  return *this;
}

Text::~Text() { storeUsed -= bytes_.size(); }

void Text::Assign(std::string_view bytes) {
  // Claims just the difference: going from 10 to 12 bytes needs room for 2.
  Claim(bytes_.size(), bytes.size());
  bytes_.assign(bytes.data(), bytes.size());
}

void Text::Append(std::string_view bytes) {
  Claim(bytes_.size(), bytes_.size() + bytes.size());
  bytes_.append(bytes.data(), bytes.size());
}

void Text::Clear() {
  storeUsed -= bytes_.size();
  bytes_.clear();
}

unsigned char Text::At(int position) const {
  if (position < 1 || position > Length()) FailRun(ErrIllegalFunctionCall);
  return static_cast<unsigned char>(bytes_[static_cast<std::size_t>(position - 1)]);
}

void Text::Replace(int position, int count, std::string_view replacement) {
  // Position is checked first, so the last subtraction cannot go negative. With 5 bytes and
  // position 4, count may be at most 2; position 6 with count 0 appends.
  if (position < 1 || count < 0 || position > Length() + 1 || count > Length() + 1 - position) {
    FailRun(ErrIllegalFunctionCall);
  }
  std::size_t newLength = bytes_.size() - static_cast<std::size_t>(count) + replacement.size();
  Claim(bytes_.size(), newLength);
  bytes_.replace(static_cast<std::size_t>(position - 1), static_cast<std::size_t>(count),
                 replacement.data(), replacement.size());
}

Text JoinText(const Text& a, const Text& b) {
  // Checked before a is copied, so an overlong join fails for its length and not for the room its
  // first half would take.
  if (!FitsInText(static_cast<std::size_t>(a.Length() + b.Length()))) {
    FailRun(ErrIllegalFunctionCall);
  }
  Text joined = a;
  joined.Append(b.View());
  return joined;
}

Order CompareView(std::string_view a, std::string_view b) {
  // string_view compares as unsigned bytes (char_traits<char>::compare uses memcmp).
  int c = a.compare(b);
  return c < 0 ? Order::Less : (c == 0 ? Order::Equal : Order::Greater);
}

Order CompareText(const Text& a, const Text& b) { return CompareView(a.View(), b.View()); }

Text CharText(int code) {
  if (code < 0 || code > 255) FailRun(ErrIllegalFunctionCall);
  Text one;
  one.Append(std::string_view(&AllBytes[code], 1));
  return one;
}

int TextLength(const Text& t) { return t.Length(); }

int FindView(std::string_view t, std::string_view pattern) {
  // The order decides the empty cases: an empty text gives 0 even for an empty pattern. The size
  // check keeps the subtraction for last from wrapping.
  if (t.empty()) return 0;
  if (pattern.empty()) return 1;
  if (pattern.size() > t.size()) return 0;
  // Both passes search every line for the label delimiter, most often a
  // short text early in a short line: the candidates are the places where
  // the first and the last byte of the pattern both match, 16 at a time,
  // and only they have the bytes between compared.
  const char* at = t.data();
  const std::size_t m = pattern.size();
  const std::size_t last = t.size() - m;  // the last place a match can start
  const char first = pattern.front();
  const char closing = pattern.back();
  // One or two bytes are fully covered by first and closing, so middle is empty and SameBytes
  // agrees at once.
  std::string_view middle = m > 2 ? pattern.substr(1, m - 2) : std::string_view();
  std::size_t i = 0;
#if SPALTIER_SSE2_SCAN
  const __m128i firsts = _mm_set1_epi8(first);
  const __m128i closings = _mm_set1_epi8(closing);
  // The places from, from + 1, ..., from + 15 at once; the bits of those
  // before skip are known not to match.
  auto places = [&](std::size_t from, unsigned skip) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + from));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + from + m - 1));
    // Bit k stands for place from + k. The loop takes the lowest bit first and then clears it, so
    // the leftmost match wins.
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, firsts), _mm_cmpeq_epi8(b, closings))));
    for (mask &= ~0u << skip; mask != 0; mask &= mask - 1) {
      std::size_t place = from + static_cast<std::size_t>(__builtin_ctz(mask));
      if (SameBytes(at + place + 1, middle)) return static_cast<int>(place) + 1;
    }
    return 0;
  };
  if (last >= 15) {
    // The second load ends at byte i + 15 + m - 1, which this condition keeps inside t.
    for (; i + 15 <= last; i += 16) {
      if (int found = places(i, 0)) return found;
    }
    if (i > last) return 0;
    // The last places, in a block that overlaps the one before.
    return places(last - 15, static_cast<unsigned>(i - (last - 15)));
  }
#endif
  for (; i <= last; ++i) {
    if (at[i] == first && at[i + m - 1] == closing && SameBytes(at + i + 1, middle)) {
      return static_cast<int>(i) + 1;
    }
  }
  return 0;
}

bool HoldsByte(std::string_view t, char byte) {
  const char* at = t.data();
  std::size_t n = t.size();
#if SPALTIER_SSE2_SCAN
  if (n >= 16) {
    const __m128i wanted = _mm_set1_epi8(byte);
    auto any = [&](std::size_t from) {
      __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + from));
      return _mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)) != 0;
    };
    for (std::size_t i = 0; i + 16 <= n; i += 16) {
      if (any(i)) return true;
    }
    // The tail is read as a full block that may overlap the one before: for n = 20 it covers bytes
    // 4 to 19. Seeing a byte twice does not matter for a yes or no.
    return any(n - 16);
  }
#endif
  for (std::size_t i = 0; i < n; ++i) {
    if (at[i] == byte) return true;
  }
  return false;
}

int FindText(const Text& t, const Text& pattern) { return FindView(t.View(), pattern.View()); }

Text LeftText(const Text& t, int n) {
  if (n < 0) FailRun(ErrIllegalFunctionCall);
  return Text(t.View().substr(0, static_cast<std::size_t>(n)));
}

Text RightText(const Text& t, int n) {
  if (n < 0) FailRun(ErrIllegalFunctionCall);
  // Also keeps the difference below from going negative, which as a size would lie far past the
  // end.
  if (n >= t.Length()) return t;
  return Text(t.View().substr(static_cast<std::size_t>(t.Length() - n)));
}

std::string_view MidView(std::string_view t, int start, int n) {
  if (n < 0 || start < 1) FailRun(ErrIllegalFunctionCall);
  // A start behind the end gives an empty view, where substr could throw. A count that reaches too
  // far is cut: start 3, n 5 in "abc" gives "c".
  if (static_cast<std::size_t>(start) > t.size()) return {};
  return t.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(n));
}

Text MidText(const Text& t, int start, int n) { return Text(MidView(t.View(), start, n)); }

Text LowerText(const Text& t) {
  std::string bytes(t.View());
  for (char& c : bytes) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return Text(bytes);
}

Text TrimLeft(const Text& t) {
  std::string_view v = t.View();
  std::size_t first = v.find_first_not_of(' ');
  return Text(first == std::string_view::npos ? std::string_view() : v.substr(first));
}

Text TrimRight(const Text& t) {
  std::string_view v = t.View();
  std::size_t last = v.find_last_not_of(' ');
  return Text(last == std::string_view::npos ? std::string_view() : v.substr(0, last + 1));
}

std::string_view TrimView(std::string_view t) {
  // The result points into t's bytes and claims no room. Once a last non-blank is found a first
  // one exists too, so first needs no check.
  std::size_t last = t.find_last_not_of(' ');
  if (last == std::string_view::npos) return {};
  std::size_t first = t.find_first_not_of(' ');
  return t.substr(first, last + 1 - first);
}

}  // namespace spaltier

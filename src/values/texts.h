// Byte texts and the text store.
//
// A Text is a value of 0 to MaxTextLength bytes; every byte 0-255 may occur.
// Positions count from 1, a search that finds nothing gives 0. All texts that
// exist at one time share one text store of TextStoreCapacity bytes: creating
// or growing a text that does not fit ends the run with "Platz für
// Zeichenkette nicht ausreichend", a text longer than MaxTextLength ends it
// with "Unzulässiger Funktionsaufruf". Destroying a text gives its room back.
//
// The operations take and return texts by value and never change an argument.
// Functions named ...View work on std::string_view for the hot paths; they
// follow exactly the same rules as their Text counterparts.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace spaltier {

inline constexpr int MaxTextLength = 32767;

// Far above what a table of 400 columns of the longest values needs.
inline constexpr std::size_t TextStoreCapacity = std::size_t{64} << 20;

class Text {
 public:
  Text() = default;
  Text(std::string_view bytes);  // NOLINT: texts are built from literals everywhere
  Text(const char* bytes) : Text(std::string_view(bytes)) {}
  Text(const Text& other);
  Text(Text&& other) noexcept;
  Text& operator=(const Text& other);
  Text& operator=(Text&& other) noexcept;
  ~Text();

  std::string_view View() const { return bytes_; }
  int Length() const { return static_cast<int>(bytes_.size()); }
  bool Empty() const { return bytes_.empty(); }
  // The byte at position (from 1); "Unzulässiger Funktionsaufruf" outside
  // 1 to Length().
  unsigned char At(int position) const;

  // In-place forms for the hot paths; same limits as building a new text.
  void Assign(std::string_view bytes);
  void Append(std::string_view bytes);
  void Clear();
  // Replaces count bytes from position (from 1) by the replacement; a
  // position outside 1 to Length() + 1, or a count that is negative or
  // reaches past the end, ends the run with "Unzulässiger Funktionsaufruf".
  void Replace(int position, int count, std::string_view replacement);

  friend bool operator==(const Text& a, const Text& b) { return a.bytes_ == b.bytes_; }

 private:
  std::string bytes_;
};

// A text of that many bytes is within MaxTextLength.
constexpr bool FitsInText(std::size_t length) {
  return length <= static_cast<std::size_t>(MaxTextLength);
}

// The text store's accounting: bytes held by all live texts.
std::size_t TextStoreUsed();
// The bytes new texts may still take.
std::size_t TextStoreRoom();
// Texts of that many bytes in all, created now, would fit the store.
bool TextStoreCanHold(std::size_t bytes);
// Sets a smaller or larger capacity (tests); returns the previous one.
std::size_t SetTextStoreCapacity(std::size_t capacity);

enum class Order { Less, Equal, Greater };

Text JoinText(const Text& a, const Text& b);
Order CompareText(const Text& a, const Text& b);
Order CompareView(std::string_view a, std::string_view b);
Text CharText(int code);
int TextLength(const Text& t);
int FindText(const Text& t, const Text& pattern);
int FindView(std::string_view t, std::string_view pattern);
// t holds the byte at least once.
bool HoldsByte(std::string_view t, char byte);
Text LeftText(const Text& t, int n);
Text RightText(const Text& t, int n);
Text MidText(const Text& t, int start, int n);
std::string_view MidView(std::string_view t, int start, int n);
Text LowerText(const Text& t);
Text TrimLeft(const Text& t);
Text TrimRight(const Text& t);
std::string_view TrimView(std::string_view t);  // TrimRight, then TrimLeft

}  // namespace spaltier

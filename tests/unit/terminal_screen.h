// A terminal for the console's tests: the bytes that the console writes in
// screen mode, played on a grid of cells as a terminal of the common kind
// (VT100, xterm) shows them. A character written in the last column leaves
// the cursor there with a wrap pending: the next character first goes to
// column 1 of the next row, while a cursor move or CR drops the wrap. Knows
// what the console and the scrolling region use: CR, LF, BEL, and CSI with
// A, B, C, D (moves), G (column), H (row and column), J (2: erase all) and r
// (the scrolling region, which puts the cursor home).
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace spaltier::testing {

class TerminalScreen {
 public:
  TerminalScreen(int rows, int columns)
      : rows_(rows), columns_(columns), bottom_(rows), cells_(Blank()) {}

  void Play(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) at = PlayOne(bytes, at);
  }

  // Row r (from 1) without its trailing blanks.
  std::string Row(int r) const {
    std::string shown;
    for (const std::string& cell : cells_[static_cast<std::size_t>(r - 1)]) shown += cell;
    return shown.substr(0, shown.find_last_not_of(' ') + 1);
  }
  std::string Cell(int r, int c) const {
    return cells_[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
  }
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }
  // What a resize may leave that the program cannot know: a character in
  // every cell, the cursor at r, c, the whole screen scrolling.
  void Scramble(int r, int c) {
    for (auto& line : cells_) std::fill(line.begin(), line.end(), std::string("#"));
    row_ = r;
    column_ = c;
    wrapPending_ = false;
    top_ = 1;
    bottom_ = rows_;
  }

 private:
  using Grid = std::vector<std::vector<std::string>>;

  Grid Blank() const {
    return Grid(static_cast<std::size_t>(rows_),
                std::vector<std::string>(static_cast<std::size_t>(columns_), " "));
  }

  void LineFeed() {
    if (row_ == bottom_) {
      auto first = cells_.begin() + (top_ - 1);
      auto last = cells_.begin() + bottom_;
      std::rotate(first, first + 1, last);
      (last - 1)->assign(static_cast<std::size_t>(columns_), " ");
    } else if (row_ < rows_) {
      ++row_;
    }
  }

  void Put(std::string glyph) {
    if (wrapPending_) {
      column_ = 1;
      LineFeed();
      wrapPending_ = false;
    }
    cells_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(column_ - 1)] =
        std::move(glyph);
    if (column_ == columns_) {
      wrapPending_ = true;
    } else {
      ++column_;
    }
  }

  // One control sequence after CSI: its numbers and its final byte.
  void Csi(const std::vector<int>& numbers, char final) {
    int first = numbers.empty() || numbers[0] == 0 ? 1 : numbers[0];
    wrapPending_ = false;
    bool inRegion = row_ >= top_ && row_ <= bottom_;
    switch (final) {
      case 'A':
        row_ = std::max(row_ - first, inRegion ? top_ : 1);
        break;
      case 'B':
        row_ = std::min(row_ + first, inRegion ? bottom_ : rows_);
        break;
      case 'C':
        column_ = std::min(column_ + first, columns_);
        break;
      case 'D':
        column_ = std::max(column_ - first, 1);
        break;
      case 'G':
        column_ = std::min(first, columns_);
        break;
      case 'H':
        row_ = std::min(first, rows_);
        column_ = std::min(numbers.size() > 1 && numbers[1] > 0 ? numbers[1] : 1, columns_);
        break;
      case 'J':
        if (!numbers.empty() && numbers[0] == 2) cells_ = Blank();
        break;
      case 'r':
        top_ = first;
        bottom_ = numbers.size() > 1 && numbers[1] > 0 ? std::min(numbers[1], rows_) : rows_;
        row_ = column_ = 1;
        break;
      default:
        break;
    }
  }

  // The numbers (separated by ";") and the final byte of a sequence that
  // begins with CSI, from just behind it.
  std::size_t PlayCsi(std::string_view bytes, std::size_t at) {
    std::vector<int> numbers;
    bool any = false;
    for (; at < bytes.size(); ++at) {
      char c = bytes[at];
      if (c == ';') {
        if (!any) numbers.push_back(0);
        any = false;
      } else if (std::isdigit(static_cast<unsigned char>(c))) {
        if (!any) numbers.push_back(0);
        numbers.back() = numbers.back() * 10 + (c - '0');
        any = true;
      } else {
        break;
      }
    }
    Csi(numbers, at < bytes.size() ? bytes[at] : '\0');
    return at + 1;
  }

  std::size_t PlayOne(std::string_view bytes, std::size_t at) {
    unsigned char byte = static_cast<unsigned char>(bytes[at]);
    if (byte == '\r') {
      column_ = 1;
      wrapPending_ = false;
      return at + 1;
    }
    if (byte == '\n') {
      LineFeed();
      return at + 1;
    }
    if (byte == '\a') return at + 1;
    if (byte == 0x1b && at + 1 < bytes.size() && bytes[at + 1] == '[')
      return PlayCsi(bytes, at + 2);
    // A character of UTF-8: its lead byte and the bytes that continue it.
    std::size_t end = at + 1;
    while (end < bytes.size() && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) ++end;
    Put(std::string(bytes.substr(at, end - at)));
    return end;
  }

  int rows_, columns_;
  int row_ = 1, column_ = 1;
  bool wrapPending_ = false;
  int top_ = 1, bottom_;
  Grid cells_;
};

}  // namespace spaltier::testing

// The lines of an export, read in blocks of 1 MB and handed out one by one
// as bytes of code page 437, without their line ends. A line ends with LF,
// CR LF or CR, mixed as they come; the last line needs no end. The set is
// told by a byte-order mark (UTF-8, UTF-16 LE or BE), or chosen; without
// either it is UTF-8.
//
// A character that code page 437 lacks is counted, the first ones kept with
// their line numbers, and written as the stand-in byte; a strict source ends
// the run there instead. A NUL character (a binary file, or UTF-16 without
// its mark), a byte sequence that is not of the set and a read error end the
// run with a message. A line keeps at most LineCap bytes; Length() still
// counts all of them. Memory stays the same whatever the size of the file.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "prep/encodings.h"

namespace spaltvor {

// What a line holds at most; longer lines are cut here and counted whole.
inline constexpr std::size_t LineCap = 40000;
// How many characters that code page 437 lacks are kept with their lines.
inline constexpr std::size_t FirstFindings = 10;

struct MissingCharacter {
  long line;
  char32_t codePoint;
};

struct MissingCharacters {
  long long count = 0;
  std::vector<MissingCharacter> first;  // the first FirstFindings
};

class LineSource {
 public:
  // chosen: the set the user named, or Unknown (by the mark, else UTF-8).
  LineSource(std::FILE* file, std::string shownName, Encoding chosen, unsigned char standIn,
             bool strict);
  LineSource(const LineSource&) = delete;
  LineSource& operator=(const LineSource&) = delete;

  // Reads the next line; false once none is left.
  bool Next();
  // The line's bytes, valid until the next call of Next.
  std::string_view Text() const { return text_; }
  std::size_t Length() const { return length_; }
  long Number() const { return number_; }

  Encoding TheEncoding() const { return encoding_; }
  bool HadMark() const { return hadMark_; }
  const MissingCharacters& Missing() const { return missing_; }

 private:
  bool Ensure(std::size_t bytes);
  char32_t NextCodePoint();
  bool LineFeedFollows();
  void Put(unsigned char byte) {
    if (line_.size() < LineCap) line_ += static_cast<char>(byte);
    ++length_;
  }
  [[noreturn]] void FailAt(const char* what);

  std::FILE* file_;
  std::string shownName_;
  unsigned char standIn_;
  bool strict_;
  Encoding encoding_ = Encoding::Utf8;
  bool hadMark_ = false;
  std::vector<unsigned char> buffer_;
  std::size_t pos_ = 0, end_ = 0;
  long long offset_ = 0;  // bytes of the file before buffer_[0]
  bool atEnd_ = false;    // the file has no more bytes beyond end_
  bool done_ = false;
  std::string line_;       // the line read the long way
  std::string_view text_;  // the line: line_, or where it stands in buffer_
  std::size_t length_ = 0;
  long number_ = 0;
  MissingCharacters missing_;
};

}  // namespace spaltvor

// The text table (or the UTF-8 copy) as it is written: bytes gathered in a
// block of 1 MB and written to a stdio stream when the block is full and at
// Flush. A line is made in the block itself, so that it can be looked at and
// cut before it is ended; the block is written out only between lines. A
// failed write ends the run with a message that names the file.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace spaltvor {

class Output {
 public:
  Output(std::FILE* file, std::string shownName);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  // Bytes between lines (written out when the block is full).
  void Write(std::string_view bytes);
  // The line and CR LF.
  void Line(std::string_view line);

  // Bytes added to the line being made; its bytes so far; the line ended
  // with CR LF.
  void Add(std::string_view bytes) { block_.append(bytes); }
  std::string_view LineSoFar() const { return std::string_view(block_).substr(lineStart_); }
  void EndLine();

  // Everything gathered written out; fails the run when the system refuses.
  void Flush();

 private:
  std::FILE* file_;
  std::string shownName_;
  std::string block_;
  std::size_t lineStart_ = 0;  // where the line being made begins
};

}  // namespace spaltvor

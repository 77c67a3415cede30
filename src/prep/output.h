// The text table (or the UTF-8 copy) as it is written: bytes gathered in a
// block of 1 MB and written to a stdio stream when the block is full and at
// Flush. A failed write ends the run with a message that names the file.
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
  void Write(std::string_view bytes);
  // The line and CR LF.
  void Line(std::string_view line);
  // Everything gathered written out; fails the run when the system refuses.
  void Flush();

 private:
  std::FILE* file_;
  std::string shownName_;
  std::string block_;
};

}  // namespace spaltvor

/*
 * Gathers output in one string and hands it to stdio in large pieces. lineStart_ marks where the
 * line in the making begins; Write and EndLine move it to the end before they may flush, so a full
 * block goes out between lines.
 */
#include "prep/output.h"

#include "prep/failure.h"

namespace spaltvor {
namespace {
constexpr std::size_t BlockSize = 1 << 20;
}

Output::Output(std::FILE* file, std::string shownName)
    : file_(file), shownName_(std::move(shownName)) {
  // The extra 64 KB let the line that fills the block fit without a new allocation, up to that
  // length.
  block_.reserve(BlockSize + 64 * 1024);
}

void Output::Write(std::string_view bytes) {
  block_.append(bytes);
  lineStart_ = block_.size();
  if (block_.size() >= BlockSize) Flush();
}

void Output::Line(std::string_view line) {
  block_.append(line);
  EndLine();
}

void Output::EndLine() {
  block_.append("\r\n");
  lineStart_ = block_.size();
  if (block_.size() >= BlockSize) Flush();
}

void Output::Flush() {
  if (!block_.empty() && std::fwrite(block_.data(), 1, block_.size(), file_) != block_.size()) {
    Fail("Schreibfehler bei " + shownName_ + " (Datentr\x84ger voll?)");
  }
  block_.clear();
  lineStart_ = 0;
  if (std::fflush(file_) != 0) Fail("Schreibfehler bei " + shownName_ + " (Datentr\x84ger voll?)");
}

}  // namespace spaltvor

#include "prep/detect.h"

#include <vector>

namespace spaltvor {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool IsKeyValue(std::string_view s) {
  s = Trim(s);
  std::size_t equals = s.find('=');
  if (equals == std::string_view::npos || equals == 0) return false;
  std::string_view key = Trim(s.substr(0, equals));
  if (key.empty()) return false;
  for (char c : key) {
    bool word = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '_' || c == '.' || c == '-';
    if (!word) return false;
  }
  return true;
}

bool IsFieldLine(std::string_view s) {
  if (s.empty() || IsSpace(s.front())) return false;
  std::size_t colon = s.find(':');
  return colon != std::string_view::npos && !Trim(s.substr(0, colon)).empty();
}

bool HoldsLetterOrDigit(std::string_view s) {
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 128) {
      return true;
    }
  }
  return false;
}

}  // namespace

Kind KindOf(const std::vector<HeldLine>& window) {
  if (window.empty()) return Kind::Fields;
  std::string_view first = window[0].text;
  bool firstIsData = Trim(first).empty() || IsKeyValue(first) || IsFieldLine(first);
  if (!firstIsData && window.size() > 1) {
    std::string_view second = window[1].text;
    if (second.size() >= 2 * first.size() && second.starts_with(first) && second.ends_with(first)) {
      return Kind::Table;
    }
  }
  long fields = 0, keyValues = 0, repeats = 0;
  bool emptyLine = false;
  for (std::size_t i = firstIsData ? 0 : 1; i < window.size(); ++i) {
    std::string_view line = window[i].text;
    if (!firstIsData && line == first) ++repeats;
    if (Trim(line).empty()) {
      emptyLine = true;
    } else if (Trim(line).front() == '#') {
      continue;
    } else if (IsKeyValue(line)) {
      ++keyValues;
    } else if (IsFieldLine(line)) {
      ++fields;
    }
  }
  if (!firstIsData) {
    bool comment = first.front() == '#';
    if (repeats > 0 && !(comment && keyValues > fields)) return Kind::Table;
    if (!HoldsLetterOrDigit(first) && !emptyLine && fields >= keyValues) return Kind::Table;
  }
  return keyValues > fields ? Kind::KeyValue : Kind::Fields;
}

std::string MarkerBeyond(std::size_t longestStars) {
  return std::string(longestStars < 4 ? 4 : longestStars + 1, '*');
}

std::size_t LongestLeadingStars(std::FILE* file, Encoding encoding) {
  bool wide = encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be;
  bool little = encoding == Encoding::Utf16Le;
  std::vector<unsigned char> block(1 << 20);
  std::size_t best = 0, run = 0;
  bool lead = true;
  int pending = -1;  // the first byte of a unit split between two blocks
  for (;;) {
    std::size_t got = std::fread(block.data(), 1, block.size(), file);
    if (got == 0) break;
    std::size_t i = 0;
    auto step = [&](unsigned unit) {
      if (unit == '\n' || unit == '\r') {
        lead = true;
        run = 0;
      } else if (lead) {
        if (unit == '*') {
          if (++run > best) best = run;
        } else if (!((unit == ' ' || unit == '\t') && run == 0)) {
          lead = false;
        }
      }
    };
    if (!wide) {
      for (; i < got; ++i) step(block[i]);
      continue;
    }
    if (pending >= 0) {
      unsigned a = static_cast<unsigned>(pending), b = block[0];
      step(little ? a | (b << 8) : (a << 8) | b);
      pending = -1;
      i = 1;
    }
    for (; i + 1 < got; i += 2) {
      step(little ? block[i] | (block[i + 1] << 8) : (block[i] << 8) | block[i + 1]);
    }
    if (i < got) pending = block[i];
  }
  return best;
}

}  // namespace spaltvor

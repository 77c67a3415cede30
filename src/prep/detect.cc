#include "prep/detect.h"

#include <cstring>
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

namespace {

// The run of stars at the start of a line, followed byte by byte from i
// while the line's start lasts (blanks and tabs, then stars); where it ends.
struct LeadState {
  std::size_t best = 0, run = 0;
  bool lead = true;  // still at the start of a line
};

std::size_t FollowLead(LeadState& s, const unsigned char* b, std::size_t i, std::size_t n) {
  for (; i < n; ++i) {
    unsigned char c = b[i];
    if (c == '\n' || c == '\r') {
      s.lead = true;
      s.run = 0;
    } else if (!s.lead) {
      return i;
    } else if (c == '*') {
      if (++s.run > s.best) s.best = s.run;
    } else if (!((c == ' ' || c == '\t') && s.run == 0)) {
      s.lead = false;
      return i + 1;
    }
  }
  return n;
}

}  // namespace

std::size_t LongestLeadingStars(std::FILE* file, Encoding encoding) {
  bool wide = encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be;
  bool little = encoding == Encoding::Utf16Le;
  std::vector<unsigned char> block(1 << 20);
  LeadState s;
  int pending = -1;  // the first byte of a unit split between two blocks
  std::vector<unsigned char> units;
  for (;;) {
    std::size_t got = std::fread(block.data(), 1, block.size(), file);
    if (got == 0) break;
    const unsigned char* b = block.data();
    std::size_t n = got;
    if (wide) {
      // Each unit as one byte: the characters that count are ASCII, any
      // other unit is a character that ends the start of a line.
      units.clear();
      std::size_t i = 0;
      auto add = [&](unsigned unit) {
        units.push_back(unit < 128 ? static_cast<unsigned char>(unit) : 'x');
      };
      if (pending >= 0) {
        unsigned a = static_cast<unsigned>(pending), c = block[0];
        add(little ? a | (c << 8) : (a << 8) | c);
        pending = -1;
        i = 1;
      }
      for (; i + 1 < got; i += 2) {
        add(little ? block[i] | (block[i + 1] << 8) : (block[i] << 8) | block[i + 1]);
      }
      if (i < got) pending = block[i];
      b = units.data();
      n = units.size();
    }
    // A star at the start of a line: behind a line end and blanks or tabs.
    // Stars are few, so the search goes from star to star.
    std::size_t i = s.lead ? FollowLead(s, b, 0, n) : 0;
    bool ranOut = i == n && s.lead;
    while (i < n) {
      const void* star = std::memchr(b + i, '*', n - i);
      if (!star) break;
      std::size_t k = static_cast<std::size_t>(static_cast<const unsigned char*>(star) - b);
      std::size_t j = k;
      while (j > i && (b[j - 1] == ' ' || b[j - 1] == '\t')) --j;
      if (j > i && (b[j - 1] == '\n' || b[j - 1] == '\r')) {
        s.lead = true;
        s.run = 0;
        i = FollowLead(s, b, j, n);
        ranOut = i == n && s.lead;
      } else {
        i = k + 1;
      }
    }
    if (!ranOut) {
      // The start of the last line, when the block ends in it.
      std::size_t j = n;
      while (j > i && (b[j - 1] == ' ' || b[j - 1] == '\t' || b[j - 1] == '*')) --j;
      s.lead = false;
      if (j > i && (b[j - 1] == '\n' || b[j - 1] == '\r')) {
        s.lead = true;
        s.run = 0;
        FollowLead(s, b, j, n);
      }
    }
  }
  return s.best;
}

}  // namespace spaltvor

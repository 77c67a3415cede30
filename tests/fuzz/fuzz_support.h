// Shared pieces of the fuzzing harnesses: a scratch directory of their own,
// the console captured, a finding reported, and a plain model of the line
// rules to hold the line reader against.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "channels/console.h"

namespace spaltier::fuzz {

// What the console showed. Every harness starts (fuzz_support.cc) in a fresh
// directory under the system's temporary directory, with the console
// captured here in stream mode.
extern std::string captured;

inline void Put(const char* name, std::string_view bytes) {
  std::ofstream file(name, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Get(const char* name) {
  std::ifstream file(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A finding: the harness stops the fuzzer, which keeps the input.
[[noreturn]] inline void Finding(const char* what) {
  std::fprintf(stderr, "spaltier fuzzing finding: %s\n", what);
  std::abort();
}

// The lines of a file by the line rules, read one byte at a time: CR or CR LF
// ends a line; an LF, the LFs right behind it and one CR right behind those
// belong to the line; NUL is dropped; byte 26 ends the file. tooLong is set
// (and the lines stop) where a line would pass 32766 bytes; nothing is set
// for an empty file, which has no first line to read.
struct ModelLines {
  std::vector<std::string> lines;
  bool tooLong = false;
};

inline ModelLines ModelOfLines(std::string_view bytes) {
  constexpr std::size_t Longest = 32766;
  std::string_view data = bytes.substr(0, bytes.find('\x1a'));
  ModelLines model;
  std::size_t at = 0;
  while (at < data.size()) {
    std::string line;
    auto add = [&](char c) {
      if (line.size() >= Longest) {
        model.tooLong = true;
        return false;
      }
      line += c;
      return true;
    };
    while (at < data.size()) {
      char c = data[at++];
      if (c == '\r') {
        if (at < data.size() && data[at] == '\n') ++at;
        break;
      }
      if (c == '\n') {
        if (!add(c)) return model;
        while (at < data.size() && data[at] == '\n') {
          if (!add(data[at++])) return model;
        }
        if (at < data.size() && data[at] == '\r' && !add(data[at++])) return model;
        continue;
      }
      if (c != '\0' && !add(c)) return model;
    }
    model.lines.push_back(line);
  }
  return model;
}

}  // namespace spaltier::fuzz

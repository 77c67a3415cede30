// Shared pieces of the text-layer tests: the console captured into a string,
// the error number of a failing call, and a fresh directory of real files.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "channels/channels.h"
#include "channels/console.h"
#include "channels/stops.h"

namespace spaltier::testing {

// Runs call; gives the error number of the run's ending, or 0 when it
// returned normally.
template <typename Call>
int FailureOf(Call call) {
  try {
    call();
  } catch (const RunEnded& ended) {
    return ended.errorNumber;
  }
  return 0;
}

// Closes every channel; a failure while closing is part of the test before.
inline void CloseAllQuietly() {
  for (int attempt = 0; attempt < 300; ++attempt) {
    try {
      CloseAllChannels();
      return;
    } catch (const RunEnded&) {
    }
  }
}

// A test whose console goes into `captured` (stream mode unless it switches),
// and whose channels are all closed at its end.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { CaptureConsole(ConsoleMode::Stream, "", &captured); }
  void TearDown() override {
    CloseAllQuietly();
    FlushConsole();
    CaptureConsole(ConsoleMode::Stream, "", &captured);
  }
  // What the console wrote since the last call.
  std::string Shown() {
    FlushConsole();
    std::string shown = captured;
    captured.clear();
    return shown;
  }

  std::string captured;
};

// ConsoleTest with a fresh temporary directory for real files.
class FileTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    char pattern[] = "/tmp/spaltier-unit-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    ConsoleTest::TearDown();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  std::string Path(std::string_view name) const { return dir + "/" + std::string(name); }

  void Put(std::string_view name, std::string_view bytes) const {
    std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  std::string Get(std::string_view name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  bool Exists(std::string_view name) const { return std::filesystem::exists(Path(name)); }

  std::string dir;
};

}  // namespace spaltier::testing

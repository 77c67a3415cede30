// Whole runs of the program on the fake platform, as main runs them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channels/stops.h"
#include "fake_platform.h"

namespace spaltier::faults {

// Exit statuses.
inline constexpr int Normal = 0;
inline constexpr int Failed = 1;  // a stop, an error report, a start-up failure
inline constexpr int Broken = 130;

struct FakeRun {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs the program as main does, with the arguments, on the files of the
// fake platform.
FakeRun RunOnFake(const std::vector<std::string>& arguments);

// Lines joined, each ended by CR LF.
std::string Lines(const std::vector<std::string>& lines);
// The error report line of a message as standard output shows it.
bool EndsWithReport(const std::string& out, const std::string& message);

// A test on a fresh fake platform.
class FakeTest : public ::testing::Test {
 protected:
  void SetUp() override { fake::Reset(); }
  void TearDown() override { fake::Reset(); }
};

}  // namespace spaltier::faults

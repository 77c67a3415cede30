// Whole runs of the program on the fake platform, as main runs them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"
#include "text/stops.h"

namespace spaltier::faults {

struct FakeRun {
  RunEnding ending = RunEnding::Normal;
  std::string out;  // standard output
};

// Runs the program with the arguments on the files of the fake platform.
FakeRun RunOnFake(const std::vector<std::string>& arguments);

// Lines joined, each ended by CR LF.
std::string Lines(const std::vector<std::string>& lines);
// The error report line of a message as standard output shows it.
bool EndsWithReport(const std::string& out, const std::string& message);
const char* EndingName(RunEnding ending);

// A test on a fresh fake platform.
class FakeTest : public ::testing::Test {
 protected:
  void SetUp() override { fake::Reset(); }
  void TearDown() override { fake::Reset(); }
};

}  // namespace spaltier::faults

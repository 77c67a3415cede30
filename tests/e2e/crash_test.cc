// A crash ends the process at once, as the system ends a program that
// crashes, and shows nothing: no report of the program's, and none of the
// system's own crash handling (a debugger's account, a dialog box).
#include <gtest/gtest.h>

#include <csignal>

#include "harness.h"

namespace e2e {
namespace {

struct CrashCase {
  const char* crash;  // what the test build is told (RunOptions::crash)
  int signal;         // the signal that ends it on POSIX
  // The exit status on Windows: the exception's code (an illegal
  // instruction, 0xC000001D), or 3 for an abort as the C runtime ends it.
  // A POSIX parent sees its lowest byte.
  int windowsStatus;
};

TEST(Crash, EndsAtOnceAsTheSystemEndsACrashAndShowsNothing) {
  if (UnderWindows() && TestBuildPath().empty()) {
    FAIL() << "SPALTIER_E2E_TEST_BUILD names no Windows test build";
  }
  const CrashCase cases[] = {
      {"trap", SIGILL, 0xC000001D & 0xFF},
      {"abort", SIGABRT, 3},
  };
  for (const CrashCase& c : cases) {
    SCOPED_TRACE(c.crash);
    Scratch scratch;
    RunOptions options;
    options.crash = c.crash;
    RunResult result = scratch.Run({"t.txt"}, options);
    if (UnderWindows()) {
      EXPECT_EQ(result.status, c.windowsStatus) << Describe(scratch, result);
    } else {
      EXPECT_EQ(result.signal, c.signal) << Describe(scratch, result);
    }
    // The line shown before the crash, and nothing behind it.
    EXPECT_EQ(result.out, "crash\r\n") << Describe(scratch, result);
    EXPECT_EQ(result.err, "") << Describe(scratch, result);
  }
}

}  // namespace
}  // namespace e2e

// The POSIX platform layer's stops: SIGTSTP sent over and over for a while
// reaches a process with busy threads on every thread, some of it while the
// handler is still stopping the process. Each burst stops it once, and the
// handler is in place again after each SIGCONT. The process is a child of
// the test, in a process group of its own (so that it can be stopped); the
// test reads the signals it catches from /proc.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>

#include "platform/platform.h"

namespace spaltier::platform {
namespace {

void Ignore() {}
void IgnoreTermination(int) {}

[[noreturn]] void RunBusyChild() {
  setpgid(0, 0);
  InstallSignalHandlers(Ignore, IgnoreTermination);
  static std::atomic<unsigned> spins{0};
  for (int i = 0; i < 3; ++i) {
    StartDetachedThread([] {
      for (;;) spins.fetch_add(1, std::memory_order_relaxed);
    });
  }
  for (;;) spins.fetch_add(1, std::memory_order_relaxed);
}

// The child catches SIGTSTP: its bit in SigCgt of /proc/PID/status.
bool CatchesStops(pid_t child) {
  std::ifstream status("/proc/" + std::to_string(child) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) {
      unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
      return (mask >> (SIGTSTP - 1)) & 1;
    }
  }
  return false;
}

// Waits up to milliseconds for the child to change to the state that
// options ask for (WUNTRACED: stopped, WCONTINUED: continued).
bool WaitForChange(pid_t child, int options, int milliseconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  do {
    int status = 0;
    pid_t changed = waitpid(child, &status, options | WNOHANG);
    if (changed == child) {
      if ((options & WUNTRACED) && WIFSTOPPED(status)) return true;
      if ((options & WCONTINUED) && WIFCONTINUED(status)) return true;
    }
    timespec pause{0, 100000};
    nanosleep(&pause, nullptr);
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

// Ends the child however the test ends.
struct Child {
  pid_t pid;
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

TEST(StopsPosix, EachBurstOfStopsStopsOnceAndKeepsTheHandler) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) RunBusyChild();
  Child ended{child};
  // Caught once the handlers are installed.
  for (int i = 0; i < 5000 && !CatchesStops(child); ++i) usleep(1000);
  ASSERT_TRUE(CatchesStops(child));
  const int lengths[] = {20, 100, 500, 2000};  // microseconds of signals
  for (int round = 0; round < 200; ++round) {
    int length = lengths[round % 4];
    SCOPED_TRACE("round " + std::to_string(round) + ", a burst of " + std::to_string(length) +
                 " microseconds");
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(length);
    // At least one, however late this thread runs again.
    do {
      kill(child, SIGTSTP);
    } while (std::chrono::steady_clock::now() < until);
    ASSERT_TRUE(WaitForChange(child, WUNTRACED, 5000)) << "not stopped";
    kill(child, SIGCONT);
    ASSERT_TRUE(WaitForChange(child, WCONTINUED, 5000)) << "not continued";
    ASSERT_FALSE(WaitForChange(child, WUNTRACED, 10)) << "stopped again by itself";
    // The handler puts itself back once its thread runs again, which a
    // busy machine may delay: a lost handler stays lost.
    for (int i = 0; i < 2000 && !CatchesStops(child); ++i) usleep(1000);
    ASSERT_TRUE(CatchesStops(child)) << "the handler of SIGTSTP is lost";
  }
}

}  // namespace
}  // namespace spaltier::platform

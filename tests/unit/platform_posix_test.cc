// The POSIX platform layer's locks when the system refuses one: for being
// held elsewhere (Fault::Locked) or for any other reason (the fault of that
// reason). An open whose lock fails is no open: nothing stays open. The
// system's flock is replaced here by one that can be told to fail. And the
// signals' handlers, in processes of their own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace {

std::atomic<int> flockFailsWith{0};  // 0: the system's flock

}  // namespace

extern "C" int flock(int handle, int operation) {
  if (int error = flockFailsWith.load()) {
    errno = error;
    return -1;
  }
  return static_cast<int>(syscall(SYS_flock, handle, operation));
}

namespace spaltier::platform {
namespace {

// The number the next open would get: every handle below it is in use.
int NextFreeHandle() {
  int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
  close(probe);
  return probe;
}

TEST(PlatformPosix, AnOpenWhoseLockFailsFailsWithTheLocksFault) {
  std::string name = testing::TempDir() + "spaltier-lock-test.txt";
  std::FILE* file = std::fopen(name.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("****\r\n", file);
  std::fclose(file);
  struct Case {
    const char* what;
    int error;
    Fault fault;
  } cases[] = {
      {"held by another program", EWOULDBLOCK, Fault::Locked},
      {"no locks left in the system", ENOLCK, Fault::Other},
      {"no room for the lock's record", ENOMEM, Fault::NoMemory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (Access access : {Access::Read, Access::Write, Access::ReadWrite}) {
      SCOPED_TRACE(static_cast<int>(access));
      int before = NextFreeHandle();
      flockFailsWith = c.error;
      OpenResult opened = OpenFileFor(name, access);
      flockFailsWith = 0;
      EXPECT_EQ(opened.handle, -1);
      EXPECT_EQ(opened.fault, c.fault);
      EXPECT_EQ(NextFreeHandle(), before) << "the file stayed open";
      if (opened.handle >= 0) CloseFile(opened.handle);
    }
    // A lock taken on an open file fails the same way.
    OpenResult opened = OpenFileFor(name, Access::Read);
    ASSERT_EQ(opened.fault, Fault::None);
    flockFailsWith = c.error;
    EXPECT_EQ(LockFile(opened.handle, true), c.fault);
    flockFailsWith = 0;
    CloseFile(opened.handle);
  }
  std::remove(name.c_str());
}

// How a process of its own ends that gets the signals one after the other,
// each handled before the next is sent: "exit 0" when it outlives them all,
// else the signal that ended it.
std::string EndingAfter(std::initializer_list<int> signals) {
  pid_t child = fork();
  if (child == 0) {
    InstallSignalHandlers([] {}, [](int) {});
    for (int signalNumber : signals) pthread_kill(pthread_self(), signalNumber);
    _exit(0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return "no process";
  if (WIFSIGNALED(status)) return strsignal(WTERMSIG(status));
  return "exit " + std::to_string(WEXITSTATUS(status));
}

TEST(PlatformPosix, OnlyASecondSigtermEndsTheProcessAtOnce) {
  // The first terminating signal leaves the ending to the run; a user who
  // asks again ends the process at once, by the first signal. A hang-up is
  // one event however often it comes, and a SIGTERM after it is a first
  // request.
  struct Case {
    std::initializer_list<int> signals;
    std::string ending;
  } cases[] = {
      {{SIGTERM}, "exit 0"},
      {{SIGTERM, SIGTERM}, strsignal(SIGTERM)},
      {{SIGHUP, SIGHUP, SIGHUP}, "exit 0"},
      {{SIGTERM, SIGHUP}, "exit 0"},
      {{SIGHUP, SIGTERM}, "exit 0"},
      {{SIGHUP, SIGTERM, SIGTERM}, strsignal(SIGHUP)},
  };
  for (const Case& c : cases) {
    std::string sent;
    for (int signalNumber : c.signals) sent += std::string(" ") + strsignal(signalNumber);
    SCOPED_TRACE(sent);
    EXPECT_EQ(EndingAfter(c.signals), c.ending);
  }
}

TEST(PlatformPosix, OfTwoTerminationSignalsAtOnceOneIsTheSecondRequest) {
  // Two SIGTERMs at the same moment, each handled on a thread of its own:
  // one of them is the second request, which ends the process at once by
  // the signal. Each round is a process of its own, since the first signal
  // stays recorded; a process that outlives both handlers took both as the
  // first.
  constexpr int Rounds = 300;
  int missed = 0;
  for (int round = 0; round < Rounds; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      InstallSignalHandlers([] {}, [](int) {});
      std::atomic<int> ready{0};
      std::atomic<bool> go{false};
      auto signalItself = [&] {
        ready.fetch_add(1);
        while (!go.load()) {
        }
        pthread_kill(pthread_self(), SIGTERM);
      };
      std::thread first(signalItself);
      std::thread second(signalItself);
      while (ready.load() != 2) {
      }
      go = true;
      first.join();
      second.join();
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGTERM) ++missed;
  }
  EXPECT_EQ(missed, 0) << "of " << Rounds << " rounds, the process outlived both signals";
}

TEST(PlatformPosix, AStopOrAContinueWhileTheKeyReaderStopsLeavesTheTerminalInItsOwnMode) {
  // Each round a process of its own leads a session on a new pseudo-terminal
  // (standard input and output) and takes the keyboard. A thread of it is
  // continued again and again, as after a stop that no handler saw, while
  // the run ends and gives the keyboard back: each continue that finds the
  // terminal in another mode than the key reader's takes it again, on that
  // thread. However the two meet, the terminal is left in its own mode.
  constexpr int Rounds = 200;
  int raw = 0;
  int failed = 0;
  for (int round = 0; round < Rounds; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setsid();
      int master = posix_openpt(O_RDWR | O_NOCTTY);
      if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) _exit(2);
      int terminal = open(ptsname(master), O_RDWR);
      if (terminal < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) _exit(2);
      dup2(terminal, STDIN_FILENO);
      dup2(terminal, STDOUT_FILENO);
      termios own{};
      tcgetattr(STDIN_FILENO, &own);
      InstallSignalHandlers([] {}, [](int) {});
      if (!StartKeyReader([](int) {})) _exit(2);
      std::atomic<bool> ended{false};
      std::thread stopper([&] {
        while (!ended.load()) pthread_kill(pthread_self(), SIGCONT);
      });
      // The run ends at a different moment of the stops each round.
      std::this_thread::sleep_for(std::chrono::microseconds(round * 5));
      StopKeyReader();
      ended = true;
      stopper.join();
      termios after{};
      tcgetattr(STDIN_FILENO, &after);
      bool same = after.c_lflag == own.c_lflag && after.c_iflag == own.c_iflag;
      _exit(same ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 1) {
      ++raw;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ++failed;
    }
  }
  EXPECT_EQ(failed, 0) << "rounds that could not set up their terminal or ended otherwise";
  EXPECT_EQ(raw, 0) << "of " << Rounds << " rounds, the terminal was left in the key mode";
}

}  // namespace
}  // namespace spaltier::platform

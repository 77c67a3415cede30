// The POSIX platform layer's locks when the system refuses one: for being
// held elsewhere (Fault::Locked) or for any other reason (the fault of that
// reason). An open whose lock fails is no open: nothing stays open. The
// system's flock is replaced here by one that can be told to fail.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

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

}  // namespace
}  // namespace spaltier::platform

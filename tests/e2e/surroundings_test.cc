// The run in its surroundings: closed standard descriptors, other programs'
// locks on its files, file systems that are read-only or out of directory
// entries, and the user's file mode creation mask.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "harness.h"

namespace e2e {
namespace {

const std::string Table = Lines({"****", "Name: Meier", "Ort: Bonn", "****", "Name: Schulz"});
const std::string Csv = Lines({"\"Name\";\"Ort\"", "\"Meier\";\"Bonn\"", "\"Schulz\";\"\""});

std::string ReportPattern(std::string_view message) {
  return "\r\n" + Literal(message) + LocationPattern + "\r\n";
}

TEST(Surroundings, ClosedStandardDescriptorsTakeNoFilesPlace) {
  // A file opened on the number of standard output would receive the
  // console's bytes: here the semicolon warnings of a few thousand values,
  // which the console writes out while spaltier.out is open.
  std::string table, csv = Lines({"\"Name\""});
  for (int i = 0; i < 3000; ++i) {
    table += Lines({"****", "Name: a;" + std::to_string(i)});
    csv += Lines({"\"a;" + std::to_string(i) + "\""});
  }
  const std::vector<int> cases[] = {{0}, {1}, {2}, {0, 1, 2}};
  for (const std::vector<int>& closed : cases) {
    SCOPED_TRACE(::testing::PrintToString(closed));
    Scratch scratch;
    scratch.Write("t.txt", table);
    RunOptions options;
    options.closed = closed;
    RunResult result = scratch.Run({"t.txt"}, options);
    EXPECT_EQ(result.status, 0) << Describe(scratch, result);
    EXPECT_TRUE(scratch.Read("spaltier.out") == csv) << "spaltier.out is not the CSV table";
    EXPECT_TRUE(scratch.Read("spaltier.inp") == table) << "spaltier.inp is not the table";
    EXPECT_EQ(scratch.Read("spaltier.log").find('\0'), std::string::npos);
  }
}

TEST(Surroundings, AnotherProgramsLockOnTheFilesRead) {
  // A reader's shared lock lets the run read (a random-mode open narrows to
  // read access); a writer's exclusive lock denies it.
  struct Case {
    const char* what;
    const char* file;
    int lock;
    const char* message;  // nullptr: the run converts
  };
  const Case cases[] = {
      {"reader on spaltier.inp", "spaltier.inp", LOCK_SH, nullptr},
      {"reader on spaltier.snd", "spaltier.snd", LOCK_SH, nullptr},
      {"writer on spaltier.inp", "spaltier.inp", LOCK_EX, "Zugriff nicht gestattet"},
      {"writer on spaltier.snd", "spaltier.snd", LOCK_EX, "Zugriff nicht gestattet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    scratch.Write("spaltier.inp", Table);
    scratch.Write("spaltier.snd", Lines({"Bonn Köln"}));
    int held = open(scratch.File(c.file).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(held, c.lock | LOCK_NB), 0);
    RunResult result = scratch.Run({});
    close(held);
    if (c.message == nullptr) {
      EXPECT_EQ(result.status, 0) << Describe(scratch, result);
      EXPECT_EQ(scratch.Read("spaltier.out"),
                Lines({"\"Name\";\"Ort\"", "\"Meier\";\"Köln\"", "\"Schulz\";\"\""}));
    } else {
      EXPECT_EQ(result.status, 1) << Describe(scratch, result);
      EXPECT_TRUE(Matches(result.out, "[^]*" + ReportPattern(c.message)))
          << Describe(scratch, result);
      EXPECT_FALSE(scratch.Exists("spaltier.out"));
    }
  }
}

// A small file system of its own mounted on the scratch folder (root only),
// filled with what the case needs before it is made read-only or full.
class OwnFileSystem {
 public:
  explicit OwnFileSystem(const Scratch& scratch, const char* options) : path_(scratch.Path()) {
    if (geteuid() != 0) {
      why_ = "needs root to mount a small tmpfs";
    } else if (mount("tmpfs", path_.c_str(), "tmpfs", 0, options) != 0) {
      why_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
    } else {
      mounted_ = true;
    }
  }
  ~OwnFileSystem() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }
  bool MakeReadOnly() {
    return mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  // Creates files until no directory entry is left; false if that never came.
  bool UseUpEntries() {
    for (int i = 0; i < 10000; ++i) {
      std::string name = path_ + "/.filler" + std::to_string(i);
      int handle = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (handle < 0) return errno == ENOSPC;
      close(handle);
    }
    return false;
  }

 private:
  std::string path_;
  std::string why_;
  bool mounted_ = false;
};

TEST(Surroundings, FileSystemMessages) {
  // The same condition gives the same message wherever the run meets it: a
  // write-protected medium "Zugriff nicht gestattet", no directory entry
  // left for a new file "Zu viele Dateien".
  struct Case {
    const char* what;
    bool readOnly;        // otherwise: no directory entry left
    bool oldWorkingCopy;  // a spaltier.inp of an earlier run
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {"read-only: removing the old working copy",
       true,
       true,
       {"t.txt"},
       "Zugriff nicht gestattet"},
      {"read-only: the working copy itself", true, true, {}, "Zugriff nicht gestattet"},
      {"full: the copy of a named table", false, false, {"t.txt"}, "Zu viele Dateien"},
      {"full: creating the working copy", false, false, {}, "Zu viele Dateien"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    OwnFileSystem own(scratch, "size=1m,nr_inodes=64");
    if (!own.Mounted()) GTEST_SKIP() << own.Why();
    scratch.Write("t.txt", Table);
    if (c.oldWorkingCopy) scratch.Write("spaltier.inp", Table);
    ASSERT_TRUE(c.readOnly ? own.MakeReadOnly() : own.UseUpEntries());
    RunResult result = scratch.Run(c.arguments);
    EXPECT_EQ(result.status, 1) << Describe(scratch, result);
    EXPECT_TRUE(Matches(result.out, "[^]*" + ReportPattern(c.message)))
        << Describe(scratch, result);
    EXPECT_FALSE(scratch.Exists("spaltier.out"));
  }
}

TEST(Surroundings, NewFilesFollowTheUsersMask) {
  for (int mask : {022, 077, 002}) {
    SCOPED_TRACE(mask);
    Scratch scratch;
    scratch.Write("t.txt", Table);
    RunOptions options;
    options.umask = mask;
    RunResult result = scratch.Run({"t.txt"}, options);
    ASSERT_EQ(result.status, 0) << Describe(scratch, result);
    for (const char* name : {"spaltier.inp", "spaltier.snd", "spaltier.out", "spaltier.log"}) {
      struct stat info;
      ASSERT_EQ(stat(scratch.File(name).c_str(), &info), 0) << name;
      EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << name;
    }
  }
}

}  // namespace
}  // namespace e2e

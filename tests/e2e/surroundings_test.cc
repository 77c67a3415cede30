// The run in its surroundings: closed standard descriptors, other programs'
// locks on its files, file systems that are read-only or out of directory
// entries, and the user's file mode creation mask.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "expect.h"
#include "harness.h"

namespace e2e {
namespace {

const std::string Table = Lines({"****", "Name: Meier", "Ort: Bonn", "****", "Name: Schulz"});
const std::string Csv = Lines({"\"Name\";\"Ort\"", "\"Meier\";\"Bonn\"", "\"Schulz\";\"\""});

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
    HeldFile::As as;
    const char* message;  // nullptr: the run converts
  };
  const Case cases[] = {
      {"reader on spaltier.inp", "spaltier.inp", HeldFile::As::Reader, nullptr},
      {"reader on spaltier.snd", "spaltier.snd", HeldFile::As::Reader, nullptr},
      {"writer on spaltier.inp", "spaltier.inp", HeldFile::As::Writer, "Zugriff nicht gestattet"},
      {"writer on spaltier.snd", "spaltier.snd", HeldFile::As::Writer, "Zugriff nicht gestattet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    scratch.Write("spaltier.inp", Table);
    scratch.Write("spaltier.snd", Lines({"Bonn Köln"}));
    RunResult result;
    {
      HeldFile held(scratch.File(c.file), c.as);
      result = scratch.Run({});
    }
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

TEST(Surroundings, AnotherProgramsHoldOnTheTableOrTheOldWorkingCopy) {
  // A table that cannot be read for another program's hold is not present,
  // as any table that cannot be read; an old working copy that cannot be
  // removed for such a hold stays, with "Zugriff nicht gestattet".
  const std::string OldCopy = Lines({"####", "alt: 1"});
  struct Case {
    const char* what;
    const char* file;
    HeldFile::As as;
    const char* message;  // nullptr: the run converts; "": not present
  };
  const Case cases[] = {
      {"reader on the table", "t.txt", HeldFile::As::Reader, nullptr},
      {"writer on the table", "t.txt", HeldFile::As::Writer, ""},
      {"reader on the old working copy", "spaltier.inp", HeldFile::As::Reader,
       "Zugriff nicht gestattet"},
      {"writer on the old working copy", "spaltier.inp", HeldFile::As::Writer,
       "Zugriff nicht gestattet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    scratch.Write("t.txt", Table);
    scratch.Write("spaltier.inp", OldCopy);
    WriteEarlierOutputs(scratch);
    RunResult result;
    {
      HeldFile held(scratch.File(c.file), c.as);
      result = scratch.Run({"t.txt"});
    }
    if (c.message == nullptr) {
      EXPECT_EQ(result.status, 0) << Describe(scratch, result);
      EXPECT_EQ(scratch.Read("spaltier.out"), Csv);
      continue;
    }
    if (*c.message == '\0') {
      ExpectNotPresentStop(scratch, result, "T.TXT");
    } else {
      ExpectReportAfter(scratch, result, Banner + NameLine("T.TXT"), c.message);
      EXPECT_EQ(scratch.Read("spaltier.inp"), OldCopy);
    }
    ExpectEarlierOutputsKept(scratch);
    std::vector<std::string> names = DirectoryNames(scratch);
    EXPECT_EQ(
        std::count_if(names.begin(), names.end(),
                      [](const std::string& name) { return name.rfind("spaltier.inp.", 0) == 0; }),
        0)
        << "a copy or the moved old working copy was left behind";
  }
}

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
    if (c.readOnly &&
        LeaveOutUnlessPosix(c.what,
                            "a read-only file system as such (Wine reports it as access "
                            "denied, not as write protection)")) {
      continue;
    }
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
  SKIP_UNLESS_POSIX("the user's file mode creation mask");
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

// The run's handles are given back: where the system has no thread for the
// writes to a pipe, each write waits for the reader itself and holds no
// more handles than before. A run with one write and one with twenty
// (every semicolon value is shown with its warning, 64 KB a write) end with
// the same number open, give or take two that the system itself opens or
// closes by then (Wine); a write that kept two handles would add 40.
TEST(Surroundings, WritesToAPipeWithoutAThreadHoldNoHandles) {
  if (UnderWindows() && TestBuildPath().empty()) {
    FAIL() << "SPALTIER_E2E_TEST_BUILD names no Windows test build";
  }
  auto handlesAtTheEnd = [](int entries) {
    std::string table;
    for (int i = 0; i < entries; ++i) table += Lines({"****", "Name: a;" + std::to_string(i)});
    Scratch scratch;
    scratch.Write("t.txt", table);
    RunOptions options;
    options.outputToPipe = true;
    options.testBuildSettings = {"SPALTIER_NO_TRANSFER_THREADS=1", "SPALTIER_HANDLE_COUNT=1"};
    RunResult result = scratch.Run({"t.txt"}, options);
    EXPECT_EQ(result.status, 0) << Describe(scratch, result);
    // Each value is shown after the warning's 58 bytes.
    EXPECT_GT(result.out.size(), static_cast<std::size_t>(entries) * 60);
    EXPECT_NE(result.err, "");
    return std::atoi(result.err.c_str());
  };
  int few = handlesAtTheEnd(1);
  int many = handlesAtTheEnd(20000);
  EXPECT_GT(few, 0);
  EXPECT_LE(many, few + 2);
  EXPECT_GE(many, few - 2);
}

}  // namespace
}  // namespace e2e

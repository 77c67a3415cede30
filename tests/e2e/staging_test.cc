// Staging of the input end to end: the copy to spaltier.inp, the not-present
// stop, the working copy named as its own source, and a copy that fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include "expect.h"
#include "harness.h"

namespace e2e {
namespace {

const std::string Table = Lines({"***", "Name: Meier", "***", "Name: Schulz"});
const std::string TableConsoleTail = Lines({" 1 Spalten", ""}) + RowCountLine(2);
const std::string TableOut = Lines({"\"Name\"", "\"Meier\"", "\"Schulz\""});

struct AbsentCase {
  const char* what;
  std::vector<std::string> arguments;
  std::string shownName;
  void (*prepare)(const Scratch&);
};

// Every way to end up without a working copy stops before any output file
// or the substitution list is touched, and leaves spaltier.inp empty.
TEST(Staging, NoTableStopsWithTheNotPresentLine) {
  const AbsentCase cases[] = {
      {"named file absent", {"fehlt.txt"}, "FEHLT.TXT", [](const Scratch&) {}},
      {"named file empty",
       {"leer.txt"},
       "LEER.TXT",
       [](const Scratch& s) { s.Write("leer.txt", ""); }},
      {"named file a directory",
       {"ordner"},
       "ORDNER",
       [](const Scratch& s) { std::filesystem::create_directory(s.File("ordner")); }},
      {"named file in a missing directory",
       {"nirgends/liste.txt"},
       "NIRGENDS/LISTE.TXT",
       [](const Scratch&) {}},
      {"named file absent, old working copy removed",
       {"fehlt.txt"},
       "FEHLT.TXT",
       [](const Scratch& s) { s.Write("spaltier.inp", Table); }},
      {"named file empty, old working copy removed",
       {"leer.txt"},
       "LEER.TXT",
       [](const Scratch& s) {
         s.Write("leer.txt", "");
         s.Write("spaltier.inp", Table);
       }},
      {"the working copy named but absent",
       {"spaltier.inp"},
       "SPALTIER.INP",
       [](const Scratch&) {}},
      {"the working copy named but empty",
       {"./spaltier.inp"},
       "./SPALTIER.INP",
       [](const Scratch& s) { s.Write("spaltier.inp", ""); }},
      {"no name and no working copy", {}, "", [](const Scratch&) {}},
      {"no name and an empty working copy",
       {},
       "",
       [](const Scratch& s) { s.Write("spaltier.inp", ""); }},
      {"blanks only are no name", {"", " "}, "", [](const Scratch&) {}},
  };
  for (const AbsentCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    WriteEarlierOutputs(scratch);
    c.prepare(scratch);
    RunResult result = scratch.Run(c.arguments);
    ExpectNotPresentStop(scratch, result, c.shownName);
    EXPECT_TRUE(scratch.Exists("spaltier.inp"));
    EXPECT_EQ(scratch.Read("spaltier.inp"), "");
    EXPECT_FALSE(scratch.Exists("spaltier.snd"));
    ExpectEarlierOutputsKept(scratch);
  }
}

TEST(Staging, EmptyNameAndEmptyWorkingCopyShowTwoBlanks) {
  Scratch scratch;
  RunResult result = scratch.Run({});
  ExpectNotPresentStop(scratch, result, "");
}

TEST(Staging, NamedFileIsCopiedOverAnOldWorkingCopy) {
  Scratch scratch;
  scratch.Write("spaltier.inp", Lines({"###", "Alt: 1"}));
  scratch.Write("liste.txt", Table);
  RunResult result = scratch.Run({"liste.txt"});
  ASSERT_EQ(result.status, 0) << Describe(scratch, result);
  EXPECT_EQ(result.out, HeadUpToSettings("LISTE.TXT") + TableConsoleTail);
  EXPECT_EQ(scratch.Read("spaltier.inp"), Table);
  EXPECT_EQ(scratch.Read("liste.txt"), Table);
  EXPECT_EQ(scratch.Read("spaltier.out"), TableOut);
}

TEST(Staging, CopyIsByteForByte) {
  // Every byte value, lines ended in CR LF, CR alone and LF alone, and no
  // line end at the end: the working copy holds exactly the table's bytes.
  std::string bytes = Lines({"***", "Name: x"}) + "Ort: y\rZeit: z\n";
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  Scratch scratch;
  scratch.Write("roh.bin", bytes);
  RunResult result = scratch.Run({"roh.bin"});
  EXPECT_EQ(scratch.Read("spaltier.inp"), bytes) << Describe(scratch, result);
}

TEST(Staging, NoNameConvertsTheWorkingCopyAsItIs) {
  Scratch scratch;
  scratch.Write("spaltier.inp", Table);
  RunResult result = scratch.Run({});
  ASSERT_EQ(result.status, 0) << Describe(scratch, result);
  EXPECT_EQ(result.out, HeadUpToSettings("") + TableConsoleTail);
  EXPECT_EQ(scratch.Read("spaltier.inp"), Table);
  EXPECT_EQ(scratch.Read("spaltier.out"), TableOut);
  EXPECT_TRUE(Matches(scratch.Read("spaltier.log"), LogPattern("", {})));
}

TEST(Staging, OldWorkingCopyAsALinkIsReplacedNotWrittenThrough) {
  SKIP_UNLESS_POSIX("a symbolic link that the program sees as one");
  Scratch scratch;
  scratch.Write("fremd.txt", "fremd");
  std::filesystem::create_symlink("fremd.txt", scratch.File("spaltier.inp"));
  scratch.Write("liste.txt", Table);
  RunResult result = scratch.Run({"liste.txt"});
  ASSERT_EQ(result.status, 0) << Describe(scratch, result);
  EXPECT_EQ(scratch.Read("fremd.txt"), "fremd");
  EXPECT_TRUE(std::filesystem::is_regular_file(
      std::filesystem::symlink_status(scratch.File("spaltier.inp"))));
  EXPECT_EQ(scratch.Read("spaltier.inp"), Table);
}

// A directory in the working copy's place cannot be removed or read: the
// run ends with a report and leaves the other files as they were.
TEST(Staging, DirectoryInPlaceOfTheWorkingCopyEndsWithAReport) {
  struct BlockedCase {
    const char* what;
    std::vector<std::string> arguments;
    std::string report;
  };
  const BlockedCase cases[] = {
      {"with a name", {"liste.txt"}, "Datei nicht gefunden"},
      {"without a name", {}, "Pfad-/Datei-Zugriffsfehler"},
  };
  for (const BlockedCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    WriteEarlierOutputs(scratch);
    scratch.Write("liste.txt", Table);
    std::filesystem::create_directory(scratch.File("spaltier.inp"));
    RunResult result = scratch.Run(c.arguments);
    std::string name = c.arguments.empty() ? "" : "LISTE.TXT";
    ExpectReportAfter(scratch, result, Banner + NameLine(name), c.report);
    EXPECT_TRUE(std::filesystem::is_directory(scratch.File("spaltier.inp")));
    EXPECT_EQ(scratch.Read("liste.txt"), Table);
    EXPECT_FALSE(scratch.Exists("spaltier.snd"));
    ExpectEarlierOutputsKept(scratch);
  }
}

struct SelfCase {
  const char* what;
  std::string (*name)(const Scratch&);  // the name typed for the working copy
  std::string shownName;                // empty: the typed name in capitals
};

// A name that denotes spaltier.inp itself, however spelt, converts it and
// leaves the file in place: the same file, not a copy that replaced it.
TEST(Staging, WorkingCopyNamedAsItsOwnSource) {
  const SelfCase cases[] = {
      {"plain name", [](const Scratch&) { return std::string("spaltier.inp"); }, "SPALTIER.INP"},
      {"with ./", [](const Scratch&) { return std::string("./spaltier.inp"); }, "./SPALTIER.INP"},
      {"through the parent directory",
       [](const Scratch& s) {
         return "../" + std::filesystem::path(s.Path()).filename().string() + "/spaltier.inp";
       },
       ""},
      {"absolute path", [](const Scratch& s) { return s.File("spaltier.inp"); }, ""},
      {"a hard link",
       [](const Scratch& s) {
         std::filesystem::create_hard_link(s.File("spaltier.inp"), s.File("link.txt"));
         return std::string("link.txt");
       },
       "LINK.TXT"},
      {"a symbolic link",
       [](const Scratch& s) {
         std::filesystem::create_symlink("spaltier.inp", s.File("zeiger.txt"));
         return std::string("zeiger.txt");
       },
       "ZEIGER.TXT"},
  };
  for (const SelfCase& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    scratch.Write("spaltier.inp", Table);
    std::filesystem::create_hard_link(scratch.File("spaltier.inp"), scratch.File("anker"));
    std::string typed = c.name(scratch);
    std::string shown = c.shownName;
    if (shown.empty()) {
      for (char ch : typed) shown += (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch;
    }
    RunResult result = scratch.Run({typed});
    ASSERT_EQ(result.status, 0) << Describe(scratch, result);
    EXPECT_EQ(result.out, HeadUpToSettings(shown) + TableConsoleTail);
    EXPECT_EQ(scratch.Read("spaltier.inp"), Table);
    EXPECT_TRUE(std::filesystem::equivalent(scratch.File("spaltier.inp"), scratch.File("anker")))
        << "spaltier.inp was replaced";
    EXPECT_EQ(scratch.Read("spaltier.out"), TableOut);
  }
}

// A copy that runs out of room ends with the report and leaves neither a
// working copy nor a passing file behind; nothing else is touched. The room
// runs out at a file size limit or on a full disk.
TEST(Staging, CopyOnAFullDiskLeavesNoWorkingCopy) {
  std::string big = Lines({"***"});
  while (big.size() < 8192) big += Lines({"Name: " + std::string(60, 'x')});
  struct FullCase {
    const char* what;
    bool oldWorkingCopy;
    bool smallDisk;  // otherwise a file size limit of 4096 bytes
  };
  const FullCase cases[] = {
      {"no working copy before, size limit", false, false},
      {"an old working copy, size limit", true, false},
      {"no working copy before, full disk", false, true},
      {"an old working copy, full disk", true, true},
  };
  for (const FullCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.smallDisk && LeaveOutUnlessPosix(c.what, "a file size limit (RLIMIT_FSIZE)")) continue;
    Scratch scratch;
    RunOptions options;
    // Four pages of files, one left for the copy of two.
    std::optional<OwnFileSystem> disk;
    if (!c.smallDisk) {
      options.fileSizeLimit = 4096;
    } else if (!disk.emplace(scratch, "size=20k").Mounted()) {
      std::printf("[ LEFT OUT ] %s: %s\n", c.what, disk->Why().c_str());
      continue;
    }
    WriteEarlierOutputs(scratch);
    scratch.Write("gross.txt", big);
    if (c.oldWorkingCopy) scratch.Write("spaltier.inp", Table);
    RunResult result = scratch.Run({"gross.txt"}, options);
    ExpectReportAfter(scratch, result, Banner + NameLine("GROSS.TXT"), "Diskette/Festplatte voll");
    EXPECT_EQ(DirectoryNames(scratch),
              (std::vector<std::string>{"gross.txt", "spaltier.log", "spaltier.out"}));
    EXPECT_EQ(scratch.Read("gross.txt"), big);
    ExpectEarlierOutputsKept(scratch);
  }
}

TEST(Staging, CopyReachingTheDiskLimitExactlyIsWhole) {
  SKIP_UNLESS_POSIX("a file size limit (RLIMIT_FSIZE)");
  // A table of exactly the room there is: no write falls short.
  std::string table;
  while (table.size() < 4096 - 80) table += Lines({"***", "Name: " + std::string(40, 'x')});
  std::string last = "Name: ";
  last += std::string(4096 - table.size() - last.size() - 2, 'y');
  table += Lines({last});
  ASSERT_EQ(table.size(), 4096u);
  Scratch scratch;
  scratch.Write("liste.txt", table);
  RunOptions options;
  options.fileSizeLimit = 4096;
  RunResult result = scratch.Run({"liste.txt"}, options);
  ASSERT_EQ(result.status, 0) << Describe(scratch, result);
  EXPECT_EQ(scratch.Read("spaltier.inp"), table);
}

}  // namespace
}  // namespace e2e

// The endings of a run with standard output redirected: the bytes each ending
// writes, its exit status, and what it leaves in the files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "expect.h"
#include "harness.h"

namespace e2e {
namespace {

const std::string PressAnyKey = "Beliebige Taste";

// A table that converts slowly: the street of every entry ends in a chain
// of 200 (MakeSlowChain). Every 500th entry gets a "!" that the pair "! ."
// turns into "." with an echo of "." on the console.
struct SlowTable {
  std::string table;
  std::string substitutions;
  std::string csv;  // spaltier.out of a complete run
};

SlowTable MakeSlowTable(int entries) {
  SlowChain chain = MakeSlowChain(200);
  SlowTable slow;
  slow.substitutions = "! .\r\n" + chain.pairs;
  slow.csv = "\"Name\";\"Ort\";\"Strasse\"\r\n";
  for (int i = 0; i < entries; ++i) {
    std::string n = std::to_string(i);
    bool marked = i % 500 == 0;
    slow.table += "****\r\nName: Meier " + n + "\r\nOrt: Bonn" + (marked ? "!" : "") +
                  "\r\nStrasse: Hauptstrasse " + n + chain.marks + "\r\n";
    slow.csv +=
        "\"Meier " + n + "\";\"Bonn" + (marked ? "." : "") + "\";\"Hauptstrasse " + n + "\"\r\n";
  }
  return slow;
}

std::int64_t FileSize(const std::string& name) {
  struct stat info;
  return stat(name.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
}

bool StartsWith(const std::string& text, const std::string& head) {
  return text.compare(0, head.size(), head) == 0;
}

// A run of the slow table cut short after its first buffer of spaltier.out:
// whole rows only, exactly those of a complete run, and the log without its
// closing line. Gives spaltier.out.
std::string ExpectRowsOfACutRun(const Scratch& scratch, const SlowTable& slow) {
  std::string csv = scratch.Read("spaltier.out");
  EXPECT_GT(csv.size(), 65536u);
  EXPECT_LT(csv.size(), slow.csv.size());
  EXPECT_TRUE(StartsWith(slow.csv, csv)) << "spaltier.out is not a prefix of the complete output";
  EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n");
  EXPECT_EQ(scratch.Read("spaltier.log"), CutLog("SLOW.TXT"));
  return csv;
}

// ---- Stop and error reports ---------------------------------------------

TEST(Endings, StopAfterMissingInputWritesTwoEmptyLinesAndTheStopLine) {
  Scratch scratch;
  WriteEarlierOutputs(scratch);
  RunOptions options;
  options.input = "xyz\r\n";  // keys on a redirected input are never awaited
  RunResult result = scratch.Run({"fehlt.txt"}, options);
  ExpectNotPresentStop(scratch, result, "FEHLT.TXT");
  ExpectEarlierOutputsKept(scratch);  // the run never opened them
}

TEST(Endings, EachPlaceReportsItsOwnStableAddress) {
  // Two different failures name different places; the same failure names
  // the same place on every run.
  Scratch first, second, other;
  RunResult a = first.Run({"fehlt.txt"});
  RunResult b = second.Run({"fehlt.txt"});
  other.Write("t.txt", Lines({"****", "Name: A"}));
  std::filesystem::create_directory(other.File("spaltier.out"));
  RunResult c = other.Run({"t.txt"});
  auto address = [](const std::string& out) {
    std::size_t at = out.rfind("Adresse ");
    return at == std::string::npos ? std::string() : out.substr(at + 8, 9);
  };
  EXPECT_FALSE(address(a.out).empty());
  EXPECT_EQ(address(a.out), address(b.out));
  EXPECT_NE(address(a.out), address(c.out)) << a.out << c.out;
}

// Failures on spaltier.out: each ends the run with its own report right
// behind the column count, and the log, not yet opened, keeps its old bytes.
TEST(Endings, FailuresToOpenTheCsvFileAreReported) {
  struct Case {
    const char* what;
    // Gives what holds the file while the run goes on (nothing: nullptr).
    std::function<std::unique_ptr<HeldFile>(const Scratch&)> prepare;
    std::string message;
    const char* outAfter;  // what spaltier.out holds afterwards; nullptr: not a file
  };
  const Case cases[] = {
      {"a directory named spaltier.out",
       [](const Scratch& s) {
         std::filesystem::create_directory(s.File("spaltier.out"));
         return std::unique_ptr<HeldFile>();
       },
       "Pfad-/Datei-Zugriffsfehler", nullptr},
      {"another program's lock on spaltier.out",
       [](const Scratch& s) {
         s.Write("spaltier.out", "gesperrt\r\n");
         return std::make_unique<HeldFile>(s.File("spaltier.out"));
       },
       "Zugriff nicht gestattet", "gesperrt\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    scratch.Write("t.txt", Lines({"****", "Name: Meier", "Ort: Bonn"}));
    scratch.Write("spaltier.log", "alt\r\n");
    std::unique_ptr<HeldFile> held = c.prepare(scratch);
    RunResult result = scratch.Run({"t.txt"});
    held.reset();
    ExpectReportAfter(scratch, result, HeadUpToSettings("T.TXT") + CountLine(2), c.message);
    EXPECT_EQ(scratch.Read("spaltier.log"), "alt\r\n");
    if (c.outAfter != nullptr) {
      EXPECT_EQ(scratch.Read("spaltier.out"), c.outAfter);
    }
  }
}

// ---- Failures while writing ---------------------------------------------

// A table whose CSV file is far larger than the table: 300 columns, and then
// entries of a single field each.
struct WideTable {
  std::string table;
  std::string csv;
};

WideTable MakeWideTable(int entries) {
  WideTable wide;
  wide.table = "****\r\n";
  std::string header;
  for (int c = 1; c <= 300; ++c) {
    wide.table.append("c").append(std::to_string(c)).append(": k\r\n");
    header.append(c > 1 ? ";\"c" : "\"c").append(std::to_string(c)).append("\"");
  }
  wide.csv = header + "\r\n";
  std::string k = "\"k\"";
  for (int c = 2; c <= 300; ++c) k += ";\"k\"";
  wide.csv += k + "\r\n";
  std::string empties;
  for (int c = 2; c <= 300; ++c) empties += ";\"\"";
  for (int i = 0; i < entries; ++i) {
    std::string n = std::to_string(i);
    wide.table += "****\r\nc1: " + n + "\r\n";
    wide.csv += "\"" + n + "\"" + empties + "\r\n";
  }
  return wide;
}

TEST(Endings, FileSizeLimitDuringConversionLeavesEveryFileCompleteToItsLastByte) {
  SKIP_UNLESS_POSIX("a file size limit (RLIMIT_FSIZE)");
  WideTable wide = MakeWideTable(400);
  ASSERT_GT(wide.csv.size(), 300000u);
  ASSERT_LT(wide.table.size(), 20000u);

  Scratch whole;
  whole.Write("wide.txt", wide.table);
  RunResult complete = whole.Run({"wide.txt"});
  ASSERT_EQ(complete.status, 0) << Describe(whole, complete);
  ASSERT_EQ(whole.Read("spaltier.out"), wide.csv);

  // Limits that cut the file inside the first, the second and a later buffer.
  for (long limit : {20000L, 100000L, 250001L}) {
    SCOPED_TRACE(limit);
    Scratch scratch;
    scratch.Write("wide.txt", wide.table);
    RunOptions options;
    options.fileSizeLimit = limit;
    RunResult result = scratch.Run({"wide.txt"}, options);
    ExpectReportAfter(scratch, result, HeadUpToSettings("WIDE.TXT") + CountLine(300),
                      "Diskette/Festplatte voll");
    EXPECT_EQ(scratch.Read("spaltier.out"), wide.csv.substr(0, static_cast<std::size_t>(limit)));
    EXPECT_EQ(scratch.Read("spaltier.log"), CutLog("WIDE.TXT"));
    EXPECT_EQ(scratch.Read("spaltier.inp"), wide.table);
  }
}

// The bytes a file system still has room for.
std::int64_t RoomLeft(const std::string& folder) {
  struct statvfs info;
  if (statvfs(folder.c_str(), &info) != 0) return -1;
  return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

TEST(Endings, FullDiskDuringConversionLeavesEveryFileCompleteToItsLastByte) {
  // The table and its working copy fit on the disk; the CSV file does not.
  WideTable wide = MakeWideTable(400);
  Scratch scratch;
  OwnFileSystem disk(scratch, "size=96k");
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  scratch.Write("wide.txt", wide.table);
  // The room the CSV file will find: what is left beside the table and a
  // working copy of it (spaltier.snd is empty, the log waits in its
  // buffer).
  scratch.Write("copy.tmp", wide.table);
  const std::int64_t room = RoomLeft(scratch.Path());
  std::filesystem::remove(scratch.File("copy.tmp"));
  ASSERT_GT(room, 0);
  ASSERT_LT(room, static_cast<std::int64_t>(wide.csv.size()));

  RunResult result = scratch.Run({"wide.txt"});
  EXPECT_EQ(result.status, 1) << Describe(scratch, result);
  // Two reports: spaltier.out's block that found the disk full, and the
  // log, which meets it at the ending with no byte of room left.
  std::string shown = HeadUpToSettings("WIDE.TXT") + CountLine(300);
  EXPECT_TRUE(Matches(result.out, Literal(shown) + ReportPattern("Diskette/Festplatte voll") +
                                      ReportPattern("Diskette/Festplatte voll")))
      << Describe(scratch, result);
  // Every byte that found room, and no other.
  EXPECT_EQ(scratch.Read("spaltier.out"), wide.csv.substr(0, static_cast<std::size_t>(room)));
  EXPECT_EQ(scratch.Read("spaltier.log"), "");
  EXPECT_EQ(scratch.Read("spaltier.inp"), wide.table);
}

TEST(Endings, FullDeviceAtTheClosingOfANormalRunIsReported) {
  // The small CSV file waits in its buffer until the ending closes it.
  Scratch scratch;
  scratch.Write("t.txt", Lines({"****", "Name: Meier", "****", "Name: Schulz"}));
  std::filesystem::create_symlink("/dev/full", scratch.File("spaltier.out"));
  RunResult result = scratch.Run({"t.txt"});
  ExpectReportAfter(scratch, result,
                    HeadUpToSettings("T.TXT") + CountLine(1) + Lines({""}) + RowCountLine(2),
                    "Diskette/Festplatte voll");
  // The closing line comes only behind a complete CSV file: the log stops
  // after its head.
  EXPECT_EQ(scratch.Read("spaltier.log"), CutLog("T.TXT"));
}

TEST(Endings, FailureWhileClosingAfterAReportGivesASecondReport) {
  // The last value grows past the longest text (first report); spaltier.out,
  // still in its buffer, then meets a full device when the ending closes it
  // (second report). The log is closed after that and is complete.
  Scratch scratch;
  scratch.Write("t.txt",
                Lines({"****", "Name: Meier", "****", std::string("Name: ").append(330, 'W')}));
  scratch.Write("spaltier.snd", Lines({std::string("W ").append(100, 'X')}));
  std::filesystem::create_symlink("/dev/full", scratch.File("spaltier.out"));
  RunResult result = scratch.Run({"t.txt"});
  EXPECT_EQ(result.status, 1) << Describe(scratch, result);
  std::size_t first = result.out.find("\r\nUnzul\x84ssiger");
  ASSERT_NE(first, std::string::npos) << Describe(scratch, result);
  EXPECT_TRUE(Matches(result.out.substr(first), ReportPattern("Unzul\x84ssiger Funktionsaufruf") +
                                                    ReportPattern("Diskette/Festplatte voll")))
      << Describe(scratch, result);
  EXPECT_EQ(result.out.find(PressAnyKey), std::string::npos);
  EXPECT_EQ(scratch.Read("spaltier.log"), CutLog("T.TXT"));
}

// ---- Standard output that fails ------------------------------------------

// A table whose console text fills many buffers: a duplicate report for
// every entry.
struct RepeatingTable {
  std::string table;
  std::string csv;
};

RepeatingTable MakeRepeatingTable(int entries) {
  RepeatingTable repeating{"****\r\n", "\"Name\"\r\n"};
  for (int i = 0; i < entries; ++i) {
    std::string n = std::to_string(i);
    repeating.table += Lines({"Name: Meier " + n, "Name: Schulz " + n, "****"});
    repeating.csv += "\"Schulz " + n + "\"\r\n";  // the last value of a label counts
  }
  repeating.csv += "\"\"\r\n";  // the entry behind the last marker
  return repeating;
}

TEST(Endings, StandardOutputThatRefusesTheConsoleTextEndsWithTheReportOnStandardError) {
  SKIP_UNLESS_POSIX("/dev/full and a pipe without a reader");
  const std::string small = Lines({"****", "Name: Meier", "****", "Name: Schulz"});
  const std::string smallCsv = Lines({"\"Name\"", "\"Meier\"", "\"Schulz\""});

  {
    SCOPED_TRACE("/dev/full: the console text fails at the end, before the log's closing line");
    Scratch scratch;
    scratch.Write("t.txt", small);
    RunOptions options;
    options.outputFile = "/dev/full";
    RunResult result = scratch.Run({"t.txt"}, options);
    EXPECT_EQ(result.status, 1) << Describe(scratch, result);
    EXPECT_TRUE(Matches(result.err, ReportPattern("Diskette/Festplatte voll")))
        << Describe(scratch, result);
    EXPECT_EQ(scratch.Read("spaltier.out"), smallCsv);
    EXPECT_EQ(scratch.Read("spaltier.log"), CutLog("T.TXT"));
  }

  {
    SCOPED_TRACE("a pipe whose reader has left: the whole conversion, nobody to tell");
    Scratch scratch;
    scratch.Write("t.txt", small);
    RunOptions options;
    options.outputReaderGone = true;
    RunResult result = scratch.Run({"t.txt"}, options);
    EXPECT_EQ(result.status, 0) << Describe(scratch, result);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(scratch.Read("spaltier.out"), smallCsv);
    EXPECT_TRUE(Matches(scratch.Read("spaltier.log"), LogPattern("T.TXT", {})));
  }

  {
    SCOPED_TRACE("a file system of 64 KB: the first buffer fits, the second does not");
    RepeatingTable repeating = MakeRepeatingTable(10000);
    Scratch whole;
    whole.Write("t.txt", repeating.table);
    RunResult complete = whole.Run({"t.txt"});
    ASSERT_EQ(complete.status, 0) << Describe(whole, complete);
    ASSERT_EQ(whole.Read("spaltier.out"), repeating.csv);
    ASSERT_GT(complete.out.size(), 3u * 65536);

    Scratch scratch, outputFolder;
    OwnFileSystem disk(outputFolder, "size=64k");
    if (!disk.Mounted()) {
      std::printf("[ LEFT OUT ] a full file system behind standard output: %s\n",
                  disk.Why().c_str());
      return;
    }
    scratch.Write("t.txt", repeating.table);
    RunOptions options;
    options.outputFile = outputFolder.File("console.txt");
    RunResult result = scratch.Run({"t.txt"}, options);
    EXPECT_EQ(result.status, 1) << Describe(scratch, result);
    EXPECT_EQ(result.out, complete.out.substr(0, 65536));
    EXPECT_TRUE(Matches(result.err, ReportPattern("Diskette/Festplatte voll")))
        << Describe(scratch, result);
    // Every file closed as after any report: whole rows, the log without its
    // closing line.
    std::string csv = scratch.Read("spaltier.out");
    EXPECT_LT(csv.size(), repeating.csv.size());
    EXPECT_EQ(csv, repeating.csv.substr(0, csv.size()));
    EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n");
    EXPECT_EQ(scratch.Read("spaltier.log").find("Ende am"), std::string::npos);
  }
}

// ---- Break --------------------------------------------------------------

TEST(Endings, InterruptDuringConversionBreaksRightBehindTheLastText) {
  SlowTable slow = MakeSlowTable(20000);
  Scratch scratch;
  scratch.Write("slow.txt", slow.table);
  scratch.Write("spaltier.snd", slow.substitutions);
  // The interrupt comes once spaltier.out has received its first buffer.
  RunOptions options;
  options.interruptWhen = [&scratch] { return FileSize(scratch.File("spaltier.out")) > 0; };
  RunResult result = scratch.Run({"slow.txt"}, options);
  EXPECT_EQ(result.status, 130) << Describe(scratch, result);

  // The dots are the echoes of "! ." so far; the break text follows the last
  // one without a line end, and nothing follows it.
  std::string shown = HeadUpToSettings("SLOW.TXT") + CountLine(3);
  EXPECT_TRUE(Matches(result.out, Literal(shown) + "(\\.{80}\r\n)*\\.{1,80}\\*Unterbrochen\\*"))
      << Describe(scratch, result);

  std::string csv = ExpectRowsOfACutRun(scratch, slow);

  // The rows and the echoes stop at the same place: every entry with a row
  // has shown its echo, and no entry behind the next one has shown one.
  // Entry i holds an echo when i is a multiple of 500.
  std::size_t rows = static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n')) - 1;
  std::size_t dots =
      static_cast<std::size_t>(std::count(result.out.begin(), result.out.end(), '.'));
  dots -= static_cast<std::size_t>(std::count(shown.begin(), shown.end(), '.'));
  EXPECT_GE(dots, (rows + 499) / 500) << rows << " rows";
  EXPECT_LE(dots, rows / 500 + 1) << rows << " rows";
}

TEST(Endings, ABreakWhileStandardOutputStallsKeepsTheBytesThatWereWaiting) {
  // Standard output is a pipe that nobody reads until the break: the run's
  // write waits with the pipe full. After the break a reader takes
  // everything within the second that the ending waits for it; it gets the
  // pipe's bytes, then the rest of what the run had put out before it
  // acted on the break (to the end of the line the full pipe cut), and the
  // break text: nothing lost, nothing twice.
  SKIP_UNLESS_POSIX("a pipe whose fill is looked at while the run waits");
  std::string table = "****\r\n";
  for (int i = 0; i < 20000; ++i) table += "N: a\r\n";
  Scratch scratch;
  scratch.Write("t.txt", table);
  // The same run to a file: every report line of the repeated label.
  RunResult whole = scratch.Run({"t.txt"});
  ASSERT_EQ(whole.status, 0) << Describe(scratch, whole);
  RunOptions options;
  options.outputToStalledPipe = true;
  Started run = scratch.Start({"t.txt"}, options);
  std::size_t capacity = run.StalledOutputCapacity();
  ASSERT_GT(capacity, 0u);
  ASSERT_LT(capacity, whole.out.size());
  ASSERT_TRUE(WaitFor([&] { return run.StalledOutputHeld() == capacity; }));
  kill(run.Pid(), SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  run.ReadStalledOutput();
  RunResult result = run.Wait(60);
  EXPECT_EQ(result.status, 130) << Describe(scratch, result);
  std::size_t lineEnd = whole.out.find("\r\n", capacity);
  ASSERT_NE(lineEnd, std::string::npos);
  std::string expected = whole.out.substr(0, lineEnd + 2) + "*Unterbrochen*";
  EXPECT_EQ(result.out.size(), expected.size());
  EXPECT_TRUE(result.out == expected) << result.out.substr(capacity > 100 ? capacity - 100 : 0);
}

TEST(Endings, TerminationSignalsEndTheProcessByTheSignalWithEveryFileClosed) {
  SKIP_UNLESS_POSIX("termination signals sent to the program");
  SlowTable slow = MakeSlowTable(300000);
  for (int signalNumber : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signalNumber));
    Scratch scratch;
    scratch.Write("slow.txt", slow.table);
    scratch.Write("spaltier.snd", slow.substitutions);
    Started run = scratch.Start({"slow.txt"});
    run.SignalWhen([&scratch] { return FileSize(scratch.File("spaltier.out")) > 0; }, signalNumber);
    RunResult result = run.Wait(60);
    // By the signal itself, not by an exit with 128 + its number.
    EXPECT_EQ(result.signal, signalNumber) << Describe(scratch, result);
    EXPECT_EQ(result.status, -1) << Describe(scratch, result);
    // Nothing is shown for it: neither a report nor the break's text.
    std::string shown = HeadUpToSettings("SLOW.TXT") + CountLine(3);
    EXPECT_TRUE(Matches(result.out, Literal(shown) + "(\\.{80}\r\n)*\\.{0,80}"))
        << Describe(scratch, result);
    // The files are closed first, each to its last byte.
    ExpectRowsOfACutRun(scratch, slow);
    EXPECT_EQ(scratch.Read("spaltier.inp"), slow.table);
  }
}

TEST(Endings, AHangUpEndsTheRunAsOnceHoweverOftenItComes) {
  // A terminal that closes sends its hang-up more than once (the shell's
  // and the system's). However many come, and whenever they come, they are
  // one event: the run ends by the signal with every file closed, as after
  // one. Here they come without a pause until the process has ended, so
  // that some reach the ending itself.
  SKIP_UNLESS_POSIX("hang-up signals sent to the program");
  SlowTable slow = MakeSlowTable(300000);
  Scratch scratch;
  scratch.Write("slow.txt", slow.table);
  scratch.Write("spaltier.snd", slow.substitutions);
  Started run = scratch.Start({"slow.txt"});
  run.SignalRepeatedlyWhen([&scratch] { return FileSize(scratch.File("spaltier.out")) > 0; },
                           SIGHUP);
  RunResult result = run.Wait(60);
  EXPECT_EQ(result.signal, SIGHUP) << Describe(scratch, result);
  ExpectRowsOfACutRun(scratch, slow);
  EXPECT_EQ(scratch.Read("spaltier.inp"), slow.table);
}

TEST(Endings, ExitStatusTellsTheEndingApart) {
  struct Case {
    const char* what;
    std::vector<std::string> table;  // empty: no table at all
    int status;
  };
  const Case cases[] = {
      {"normal end", {"****", "Name: Meier"}, 0},
      {"stop: missing input", {}, 1},
      {"error report: a line beyond the longest text", {"****", std::string(40000, 'a')}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    if (!c.table.empty()) scratch.Write("t.txt", Lines(c.table));
    RunResult result = scratch.Run({"t.txt"});
    EXPECT_EQ(result.status, c.status) << Describe(scratch, result);
    EXPECT_EQ(result.out.find(PressAnyKey), std::string::npos);
  }
}

}  // namespace
}  // namespace e2e

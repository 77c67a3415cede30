// The working copy between the passes and the waits on the outside world:
// a second run cannot replace a held working copy, a working copy changed
// between the passes ends the run with a report, a killed staging copy
// leaves nothing behind, and waits on FIFOs and pipes end with the break.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "expect.h"
#include "harness.h"

namespace e2e {
namespace {

const std::string TableA = Lines({"****", "Name: Meier", "Ort: Bonn", "****", "Name: Schulz"});
const std::string CsvA = Lines({"\"Name\";\"Ort\"", "\"Meier\";\"Bonn\"", "\"Schulz\";\"\""});
const std::string TableB = Lines({"####", "Farbe: rot"});

void Sleep(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// A run started on the table FIFO t.fifo, and the FIFO's writer (-1 when it
// could not be opened). Opening the writer waits until the run reads.
struct FifoRun {
  Started run;
  int writer;
};
FifoRun StartOnTableFifo(const Scratch& scratch) {
  EXPECT_EQ(mkfifo(scratch.File("t.fifo").c_str(), 0644), 0);
  Started run = scratch.Start({"t.fifo"});
  return {run, open(scratch.File("t.fifo").c_str(), O_WRONLY)};
}

bool HasEnded(int pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// Reads a FIFO until the run that writes it has ended.
std::string ReadFifoUntilTheEnd(const std::string& name, int pid) {
  int fifo = open(name.c_str(), O_RDONLY | O_NONBLOCK);
  EXPECT_GE(fifo, 0);
  std::string bytes;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    char block[4096];
    ssize_t got = read(fifo, block, sizeof block);
    if (got > 0) {
      bytes.append(block, static_cast<std::size_t>(got));
      continue;
    }
    if (got == 0 && HasEnded(pid)) break;
    if (std::chrono::steady_clock::now() > deadline) break;
    Sleep(10);
  }
  close(fifo);
  return bytes;
}

std::vector<std::string> Names(const Scratch& scratch) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.Path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The first run of two: a run that staged its table, or one without a name
// that converts the working copy it found. Either holds the working copy.
struct FirstRun {
  const char* what;
  std::vector<std::string> firstArguments;
};
const FirstRun FirstRuns[] = {
    {"the first run staged its table", {"a.txt"}},
    {"the first run converts the working copy it found, without a name", {}},
};

// The second run ended with "Zugriff nicht gestattet".
void ExpectRefused(const Scratch& scratch, const RunResult& refused) {
  EXPECT_EQ(refused.status, 1) << Describe(scratch, refused);
  EXPECT_TRUE(
      Matches(refused.out, "[\\s\\S]*\r\nZugriff nicht gestattet" + LocationPattern + "\r\n"))
      << Describe(scratch, refused);
}

TEST(WorkingCopy, ASecondRunCannotReplaceTheWorkingCopyThatARunHolds) {
  SKIP_UNLESS_POSIX("a FIFO in the file system");
  for (const FirstRun& c : FirstRuns) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    scratch.Write(c.firstArguments.empty() ? "spaltier.inp" : "a.txt", TableA);
    scratch.Write("b.txt", TableB);
    // The first run waits for a reader of its CSV file, after its first pass.
    ASSERT_EQ(mkfifo(scratch.File("spaltier.out").c_str(), 0644), 0);
    Started first = scratch.Start(c.firstArguments);
    ASSERT_TRUE(WaitFor([&] { return scratch.Read("spaltier.inp") == TableA; }));
    Sleep(300);  // past its first pass, waiting for a reader of spaltier.out

    Started second = scratch.Start({"b.txt"});
    bool timedOut = false;
    RunResult refused = second.Wait(30, &timedOut);
    EXPECT_FALSE(timedOut) << "the second run must not get as far as spaltier.out";
    ExpectRefused(scratch, refused);
    EXPECT_EQ(scratch.Read("spaltier.inp"), TableA) << "the held working copy is left alone";

    std::string csv = ReadFifoUntilTheEnd(scratch.File("spaltier.out"), first.Pid());
    RunResult converted = first.Wait(30);
    EXPECT_EQ(converted.status, 0) << Describe(scratch, converted);
    EXPECT_EQ(csv, CsvA);
  }
}

// A table that a run converts for a while: every place ends in the chain's
// marks, which its pairs delete one by one.
std::string SlowTable(const SlowChain& chain) {
  std::string table;
  for (int i = 0; i < 20000; ++i) {
    table += Lines(
        {"****", std::string("Name: Meier ").append(std::to_string(i)), "Ort: Bonn" + chain.marks});
  }
  return table;
}

TEST(WorkingCopy, ASecondRunCannotReplaceTheWorkingCopyThatARunConverts) {
  // The first run converts for a while: every place ends in a chain of
  // deletions (MakeSlowChain). It is broken off once the second run is done.
  SlowChain chain = MakeSlowChain(200);
  const std::string table = SlowTable(chain);
  for (const FirstRun& c : FirstRuns) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    if (c.firstArguments.empty()) {
      scratch.Write("spaltier.inp", table);
    } else {
      scratch.Write("a.txt", table);
    }
    scratch.Write("b.txt", TableB);
    scratch.Write("spaltier.snd", chain.pairs);
    Started first = scratch.Start(c.firstArguments);
    ASSERT_TRUE(WaitFor([&] {
      std::error_code none;
      return std::filesystem::file_size(scratch.File("spaltier.out"), none) > 0 && !none;
    })) << "the first run never reached its conversion";

    Started second = scratch.Start({"b.txt"});
    RunResult refused = second.Wait(60);
    first.InterruptWhen([] { return true; });
    RunResult broken = first.Wait(60);
    ExpectRefused(scratch, refused);
    EXPECT_EQ(broken.status, 130) << "the first run ended before the second was done";
    EXPECT_TRUE(scratch.Read("spaltier.inp") == table) << "the held working copy is left alone";
  }
}

TEST(WorkingCopy, AReadOnlyOldWorkingCopyIsReplacedOnPosixAndKeptOnWindows) {
  // Removing a file takes the right to write its folder on POSIX, so a
  // read-only working copy is replaced as any other. Windows refuses to
  // remove a read-only file; the file, moved aside for the removal, is back
  // under its name.
  Scratch scratch;
  WriteEarlierOutputs(scratch);
  scratch.Write("a.txt", TableA);
  scratch.Write("spaltier.inp", "alt");
  std::filesystem::permissions(scratch.File("spaltier.inp"),
                               std::filesystem::perms::owner_read |
                                   std::filesystem::perms::group_read |
                                   std::filesystem::perms::others_read);
  RunResult result = scratch.Run({"a.txt"});
  if (UnderWindows()) {
    ExpectReportAfter(scratch, result, Banner + NameLine("A.TXT"), "Pfad-/Datei-Zugriffsfehler");
    EXPECT_EQ(DirectoryNames(scratch),
              (std::vector<std::string>{"a.txt", "spaltier.inp", "spaltier.log", "spaltier.out"}));
    EXPECT_EQ(scratch.Read("spaltier.inp"), "alt");
    ExpectEarlierOutputsKept(scratch);
  } else {
    EXPECT_EQ(result.status, 0) << Describe(scratch, result);
    EXPECT_EQ(scratch.Read("spaltier.inp"), TableA);
    EXPECT_EQ(scratch.Read("spaltier.out"), CsvA);
  }
}

TEST(WorkingCopy, ASecondRunWithoutANameCannotConvertWhileARunConverts) {
  // As above; the second run reads the held working copy, finds its columns
  // and is refused the CSV file that the first run holds, which it leaves as
  // the first run writes it.
  SlowChain chain = MakeSlowChain(200);
  const std::string table = SlowTable(chain);
  Scratch scratch;
  scratch.Write("a.txt", table);
  scratch.Write("spaltier.snd", chain.pairs);
  Started first = scratch.Start({"a.txt"});
  ASSERT_TRUE(WaitFor([&] {
    std::error_code none;
    return std::filesystem::file_size(scratch.File("spaltier.out"), none) > 0 && !none;
  })) << "the first run never reached its conversion";

  Started second = scratch.Start({});
  RunResult refused = second.Wait(60);
  first.InterruptWhen([] { return true; });
  RunResult broken = first.Wait(60);
  EXPECT_EQ(refused.status, 1) << Describe(scratch, refused);
  EXPECT_TRUE(Matches(refused.out, "[\\s\\S]*\r\n 2 Spalten\r\n\r\nZugriff nicht gestattet" +
                                       LocationPattern + "\r\n"))
      << Describe(scratch, refused);
  EXPECT_EQ(broken.status, 130) << "the first run ended before the second was done";
  std::string csv = scratch.Read("spaltier.out");
  EXPECT_TRUE(csv.starts_with(Lines({"\"Name\";\"Ort\"", "\"Meier 0\";\"Bonn\""})))
      << csv.substr(0, 200);
  EXPECT_TRUE(Matches(scratch.Read("spaltier.log"), LogTitle + "\r\nDatei: A.TXT\r\n[\\s\\S]*"))
      << "the log is the first run's";
}

TEST(WorkingCopy, AWorkingCopyChangedBetweenThePassesEndsTheRunWithAReport) {
  SKIP_UNLESS_POSIX("a FIFO in the file system");
  struct Case {
    const char* what;
    void (*change)(const Scratch& scratch);
  } cases[] = {
      {"cut short in place",
       [](const Scratch& scratch) {
         int file = open(scratch.File("spaltier.inp").c_str(), O_WRONLY | O_TRUNC);
         ASSERT_EQ(write(file, "****\r\n", 6), 6);
         close(file);
       }},
      {"replaced by another file",
       [](const Scratch& scratch) {
         scratch.Write("other.tmp", TableB);
         std::filesystem::rename(scratch.File("other.tmp"), scratch.File("spaltier.inp"));
       }},
      {"rewritten in place with as many bytes",
       [](const Scratch& scratch) {
         std::string same = TableA;
         same[7] = 'X';
         Sleep(20);  // a later time of change on any file system clock
         int file = open(scratch.File("spaltier.inp").c_str(), O_WRONLY);
         ASSERT_EQ(write(file, same.data(), same.size()), static_cast<ssize_t>(same.size()));
         close(file);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    scratch.Write("a.txt", TableA);
    ASSERT_EQ(mkfifo(scratch.File("spaltier.out").c_str(), 0644), 0);
    Started run = scratch.Start({"a.txt"});
    ASSERT_TRUE(WaitFor([&] { return scratch.Read("spaltier.inp") == TableA; }));
    Sleep(300);  // the first pass is done (if not, its own check fails)
    c.change(scratch);
    std::string csv = ReadFifoUntilTheEnd(scratch.File("spaltier.out"), run.Pid());
    RunResult result = run.Wait(30);
    EXPECT_EQ(result.status, 1) << Describe(scratch, result);
    EXPECT_TRUE(
        Matches(result.out, "[\\s\\S]*\r\nZugriff nicht gestattet" + LocationPattern + "\r\n"))
        << Describe(scratch, result);
    EXPECT_TRUE(csv.empty() || csv == Lines({"\"Name\";\"Ort\""})) << csv;
    EXPECT_EQ(scratch.Read("spaltier.log").find("Ende am"), std::string::npos);
  }
}

TEST(WorkingCopy, AWorkingCopyChangedDuringTheConversionEndsTheRunWithAReport) {
  SKIP_UNLESS_POSIX("a FIFO in the file system");
  // A table whose rows fill a FIFO many times over: the run waits in its
  // second pass, the working copy open, until the FIFO's reader takes them.
  std::string table, csv = Lines({"\"Name\";\"Ort\""});
  for (int i = 0; i < 20000; ++i) {
    table += Lines({"****", std::string("Name: Meier ").append(std::to_string(i)), "Ort: Bonn"});
    csv += Lines({"\"Meier " + std::to_string(i) + "\";\"Bonn\""});
  }
  struct Case {
    const char* what;
    void (*change)(const Scratch& scratch);
  } cases[] = {
      {"a grown copy renamed over it",
       [](const Scratch& scratch) {
         std::string grown = scratch.Read("spaltier.inp") + Lines({"Name: Z", "****"});
         scratch.Write("x", grown);
         std::filesystem::rename(scratch.File("x"), scratch.File("spaltier.inp"));
       }},
      {"a copy of the same bytes renamed over it",
       [](const Scratch& scratch) {
         scratch.Write("x", scratch.Read("spaltier.inp"));
         std::filesystem::rename(scratch.File("x"), scratch.File("spaltier.inp"));
       }},
      {"removed",
       [](const Scratch& scratch) { std::filesystem::remove(scratch.File("spaltier.inp")); }},
      {"grown in place",
       [](const Scratch& scratch) {
         int file = open(scratch.File("spaltier.inp").c_str(), O_WRONLY | O_APPEND);
         ASSERT_EQ(write(file, "Name: Z\r\n", 9), 9);
         close(file);
       }},
      {"rewritten in place with as many bytes",
       [](const Scratch& scratch) {
         Sleep(20);  // a later time of change on any file system clock
         int file = open(scratch.File("spaltier.inp").c_str(), O_WRONLY);
         ASSERT_EQ(write(file, "####", 4), 4);
         close(file);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    scratch.Write("a.txt", table);
    ASSERT_EQ(mkfifo(scratch.File("spaltier.out").c_str(), 0644), 0);
    int reader = open(scratch.File("spaltier.out").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    Started run = scratch.Start({"a.txt"});
    // Rows in the FIFO: the conversion has begun, and waits for room.
    ASSERT_TRUE(WaitFor([&] {
      pollfd ready{reader, POLLIN, 0};
      return poll(&ready, 1, 0) == 1;
    }));
    Sleep(200);
    c.change(scratch);
    // Everything, until the run closes its end.
    std::string taken;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      char block[4096];
      ssize_t got = read(reader, block, sizeof block);
      if (got > 0) {
        taken.append(block, static_cast<std::size_t>(got));
      } else if (got == 0 || std::chrono::steady_clock::now() > deadline) {
        break;
      } else {
        Sleep(5);
      }
    }
    close(reader);
    RunResult result = run.Wait(30);
    EXPECT_EQ(result.status, 1) << Describe(scratch, result);
    EXPECT_TRUE(Matches(result.out, "[\\s\\S]* 2 Spalten\r\n[\\s\\S]*\r\nZugriff nicht gestattet" +
                                        LocationPattern + "\r\n"))
        << Describe(scratch, result);
    // The rows before the report, whole; never the last one.
    EXPECT_LT(taken.size(), csv.size());
    EXPECT_EQ(taken, csv.substr(0, taken.size()));
    EXPECT_EQ(taken.substr(taken.size() - 2), "\r\n");
    EXPECT_EQ(scratch.Read("spaltier.log").find("Ende am"), std::string::npos);
  }
}

TEST(WorkingCopy, AStagingCopyKilledHalfwayLeavesNothingBehind) {
  SKIP_UNLESS_POSIX("a FIFO in the file system");
  Scratch scratch;
  auto [run, writer] = StartOnTableFifo(scratch);
  ASSERT_GE(writer, 0);
  std::string part = TableA + std::string(100000, 'x');
  ASSERT_EQ(write(writer, part.data(), part.size()), static_cast<ssize_t>(part.size()));
  Sleep(300);  // the copy has taken those bytes and waits for more
  kill(run.Pid(), SIGKILL);
  RunResult result = run.Wait(30);
  close(writer);
  EXPECT_EQ(result.signal, SIGKILL);
  EXPECT_EQ(Names(scratch), std::vector<std::string>{"t.fifo"});
}

TEST(WorkingCopy, WaitsOnFifosEndWithTheBreak) {
  SKIP_UNLESS_POSIX("a FIFO in the file system");
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    bool writeTheFifo;  // a writer that gives a part of the table, then waits
  } cases[] = {
      {"a table FIFO without a writer", {"t.fifo"}, false},
      {"a table FIFO whose writer gives no more", {"t.fifo"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    ASSERT_EQ(mkfifo(scratch.File("t.fifo").c_str(), 0644), 0);
    Started run = scratch.Start(c.arguments);
    int writer = -1;
    if (c.writeTheFifo) {
      writer = open(scratch.File("t.fifo").c_str(), O_WRONLY);
      ASSERT_EQ(write(writer, TableA.data(), 10), 10);
    }
    Sleep(300);
    kill(run.Pid(), SIGINT);
    bool timedOut = false;
    RunResult result = run.Wait(20, &timedOut);
    if (writer >= 0) close(writer);
    EXPECT_FALSE(timedOut) << Describe(scratch, result);
    EXPECT_EQ(result.status, 130) << Describe(scratch, result);
    EXPECT_TRUE(Matches(result.out, Literal(Banner) + "Datei: \"T\\.FIFO\"\r\n\\*Unterbrochen\\*"))
        << Describe(scratch, result);
    EXPECT_EQ(Names(scratch), std::vector<std::string>{"t.fifo"});
  }
}

TEST(WorkingCopy, WaitsOnAFifoOutputEndWithTheBreakOrTheSignal) {
  SKIP_UNLESS_POSIX("a FIFO in the file system");
  // A table whose CSV rows fill the FIFO's buffer many times over.
  std::string table, csv = Lines({"\"Name\";\"Ort\""});
  for (int i = 0; i < 20000; ++i) {
    table += Lines({"****", std::string("Name: Meier ").append(std::to_string(i)), "Ort: Bonn"});
    csv += Lines({"\"Meier " + std::to_string(i) + "\";\"Bonn\""});
  }
  // The ending does not wait for a reader that takes nothing either: the
  // rows it did not take are reported, and the log, a file, is closed with
  // its opening lines. Without a reader the run waited in the opening of
  // spaltier.out and never opened the log.
  const std::string lost = "\r\nLaufzeitfehler am Ger\x84t" + LocationPattern + "\r\n";
  struct Case {
    const char* what;
    int signalNumber;
    bool reader;        // a reader that opens the FIFO and then reads nothing
    std::string after;  // what follows the count line (a pattern)
  } cases[] = {
      {"a break, a FIFO output without a reader", SIGINT, false, "\\*Unterbrochen\\*"},
      {"a break, a FIFO output whose reader reads nothing", SIGINT, true,
       "\\*Unterbrochen\\*" + lost},
      {"SIGTERM, a FIFO output without a reader", SIGTERM, false, ""},
      {"SIGTERM, a FIFO output whose reader reads nothing", SIGTERM, true, lost},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch scratch;
    scratch.Write("a.txt", table);
    ASSERT_EQ(mkfifo(scratch.File("spaltier.out").c_str(), 0644), 0);
    int reader = -1;
    if (c.reader) reader = open(scratch.File("spaltier.out").c_str(), O_RDONLY | O_NONBLOCK);
    Started run = scratch.Start({"a.txt"});
    ASSERT_TRUE(WaitFor([&] { return scratch.Read("spaltier.inp") == table; }));
    Sleep(500);  // the run waits for its reader, or for room in the FIFO
    kill(run.Pid(), c.signalNumber);
    bool timedOut = false;
    RunResult result = run.Wait(20, &timedOut);
    if (reader >= 0) {
      // What the FIFO took is the CSV table's beginning, each byte once.
      std::string taken;
      char block[4096];
      for (ssize_t got; (got = read(reader, block, sizeof block)) > 0;) {
        taken.append(block, static_cast<std::size_t>(got));
      }
      close(reader);
      EXPECT_GT(taken.size(), 0u);
      EXPECT_TRUE(csv.compare(0, taken.size(), taken) == 0) << taken.size() << " bytes taken";
    }
    EXPECT_FALSE(timedOut) << Describe(scratch, result);
    if (c.signalNumber == SIGINT) {
      EXPECT_EQ(result.status, 130) << Describe(scratch, result);
    } else {
      EXPECT_EQ(result.signal, c.signalNumber) << Describe(scratch, result);
    }
    EXPECT_TRUE(Matches(result.out, "[\\s\\S]* 2 Spalten\r\n" + c.after)) << result.out;
    if (c.reader) {
      EXPECT_EQ(scratch.Read("spaltier.log"), CutLog("A.TXT"));
    } else {
      EXPECT_FALSE(scratch.Exists("spaltier.log"));
    }
  }
}

TEST(WorkingCopy, ATableFromASlowPipeIsReadToItsEnd) {
  SKIP_UNLESS_POSIX("a FIFO in the file system");
  Scratch scratch;
  auto [run, writer] = StartOnTableFifo(scratch);
  ASSERT_GE(writer, 0);
  for (std::size_t at = 0; at < TableA.size(); at += 12) {
    std::string piece = TableA.substr(at, 12);
    ASSERT_EQ(write(writer, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    Sleep(40);
  }
  close(writer);
  RunResult result = run.Wait(60);
  EXPECT_EQ(result.status, 0) << Describe(scratch, result);
  EXPECT_EQ(scratch.Read("spaltier.inp"), TableA);
  EXPECT_EQ(scratch.Read("spaltier.out"), CsvA);
}

}  // namespace
}  // namespace e2e

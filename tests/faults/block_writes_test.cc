// Whole runs whose spaltier.out grows past its first block: a write of a
// block that fails ends the run at the point where the block was full,
// before anything later shows on the console or reaches another file; the
// break and the normal end leave every file with every byte written before
// them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fake_run.h"

namespace spaltier::faults {
namespace {

using platform::Fault;

constexpr int Entries = 100000;

using BlockWriteTest = FakeTest;

// Entry i holds the label Name with the value v and eight digits, a data
// row of 13 bytes; repeated, twice: a duplicate report per entry.
std::string Value(int i) {
  char value[16];
  std::snprintf(value, sizeof value, "v%08d", i);
  return value;
}

std::string Report(int i) {
  return "\"Name\" zum 2 Mal beim Eintrag " + std::to_string(i) + " (" + Value(i) + ").";
}

std::string Table(bool repeated) {
  std::string table;
  for (int i = 1; i <= Entries; ++i) {
    table += "****\r\nName: " + Value(i) + "\r\n";
    if (repeated) table += "Name: " + Value(i) + "\r\n";
  }
  return table;
}

const std::string Header = "\"Name\"\r\n";
constexpr std::size_t RowBytes = 13;

std::string Csv(int rows) {
  std::string csv = Header;
  for (int i = 1; i <= rows; ++i) {
    csv += '"';
    csv += Value(i);
    csv += "\"\r\n";
  }
  return csv;
}

std::string LogHead() {
  return Lines({"Mitschnitt von mehrfachen Dossiereintraegen:", "Datei: LISTE.TXT", ""});
}

std::string LogReports(int reports) {
  std::string log = LogHead();
  for (int i = 1; i <= reports; ++i) log += Report(i) + "\r\n";
  return log;
}

// Large files compared: on a difference, where it begins.
::testing::AssertionResult SameBytes(const std::string& got, const std::string& expected) {
  if (got == expected) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  return ::testing::AssertionFailure() << got.size() << " bytes instead of " << expected.size()
                                       << ", the first difference at byte " << at;
}

// The number of the last duplicate report the console shows; the reports
// shown must be those of entries 1 to that number, in order.
int LastReportShown(const std::string& out) {
  int last = 0;
  for (std::size_t at = out.find("\" zum 2 Mal beim Eintrag "); at != std::string::npos;
       at = out.find("\" zum 2 Mal beim Eintrag ", at + 1)) {
    int number = static_cast<int>(std::strtol(out.c_str() + at + 25, nullptr, 10));
    if (number != last + 1) return -1;
    last = number;
  }
  return last;
}

// spaltier.out is written in blocks of 64 KB. Block 2 holds bytes 65536 to
// 131071 and is written while row 10082 is written (whose CR LF ends at
// byte 131072); block 3 while row 15124 is (its bytes from 196607 on). Each
// row is written at the marker line behind its entry, whose report has
// shown by then.
constexpr std::int64_t SecondBlock = 64 * 1024;
constexpr std::int64_t ThirdBlock = 2 * SecondBlock;

// Nothing shows on the console meanwhile.
TEST_F(BlockWriteTest, TheEndingsLeaveEveryBlockWrittenBeforeThem) {
  const std::string table = Table(false);
  for (bool interrupted : {false, true}) {
    SCOPED_TRACE(interrupted ? "break in the second pass" : "normal end");
    fake::Reset();
    fake::PutFile("liste.txt", table);
    if (interrupted) {
      // The break comes with the third block of the table read by the
      // conversion, with spaltier.out past its third block.
      fake::OnOpen([](const std::string& name, platform::Access access) {
        if (name != "spaltier.out" || access != platform::Access::Write) return;
        auto reads = std::make_shared<int>(0);
        fake::OnRead([reads](const std::string& read) {
          if (read == "spaltier.inp" && ++*reads == 3) fake::RaiseInterrupt();
        });
      });
    }
    FakeRun run = RunOnFake({"liste.txt"});
    std::string out = fake::FileBytes("spaltier.out");
    if (!interrupted) {
      EXPECT_EQ(run.status, Normal);
      EXPECT_TRUE(SameBytes(out, Csv(Entries)));
      EXPECT_EQ(fake::FileBytes("spaltier.log"),
                LogHead() + Lines({"Ende am 12-31-2026 10:20:30"}));
    } else {
      EXPECT_EQ(run.status, Broken);
      ASSERT_GT(out.size(), static_cast<std::size_t>(ThirdBlock));
      ASSERT_EQ((out.size() - Header.size()) % RowBytes, 0u) << out.size();
      int rows = static_cast<int>((out.size() - Header.size()) / RowBytes);
      EXPECT_TRUE(SameBytes(out, Csv(rows)));
      EXPECT_LT(rows, Entries);
      EXPECT_EQ(fake::FileBytes("spaltier.log"), LogHead());
    }
    EXPECT_EQ(fake::OpenFileCount(), 0);
  }
}

TEST_F(BlockWriteTest, AFailedBlockWriteEndsTheRunWhereTheBlockWasFull) {
  const std::string csv = Csv(Entries);
  ASSERT_EQ(csv.size(), Header.size() + RowBytes * Entries);
  struct Case {
    const char* what;
    Fault fault;
    std::int64_t atByte;
    const char* message;
    int reports;  // the reports shown and logged: up to the row that filled the block
  } cases[] = {
      {"full disk in the second block", Fault::NoRoom, SecondBlock + 10, "Diskette/Festplatte voll",
       10082},
      {"full disk in the third block", Fault::NoRoom, ThirdBlock + 1000, "Diskette/Festplatte voll",
       15124},
      {"a write of the third block fails otherwise", Fault::Other, ThirdBlock,
       "Pfad-/Datei-Zugriffsfehler", 15124},
  };
  const std::string table = Table(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::Reset();
    fake::PutFile("liste.txt", table);
    fake::PutFile("spaltier.out", "alt");
    fake::FailCall(fake::Call::Write, "spaltier.out", c.fault, c.atByte);
    FakeRun run = RunOnFake({"liste.txt"});
    EXPECT_EQ(run.status, Failed);
    EXPECT_TRUE(EndsWithReport(run.out, c.message)) << run.out.substr(run.out.size() - 300);
    EXPECT_EQ(LastReportShown(run.out), c.reports);
    // The error report comes right behind the last report shown.
    EXPECT_NE(run.out.find(Report(c.reports) + "\r\n\r\n" + c.message + " in Zeile"),
              std::string::npos);
    EXPECT_TRUE(SameBytes(fake::FileBytes("spaltier.out"),
                          csv.substr(0, static_cast<std::size_t>(c.atByte))));
    EXPECT_TRUE(SameBytes(fake::FileBytes("spaltier.log"), LogReports(c.reports)));
    EXPECT_EQ(fake::OpenFileCount(), 0);
  }
}

// Values that end in a semicolon: a warning on the console for each entry
// and nothing in the log, so that more reaches the console than the CSV file
// and no later warning may show.
TEST_F(BlockWriteTest, AFailedBlockWriteShowsNoLaterWarning) {
  std::string table;
  std::string csv = Header;
  for (int i = 1; i <= Entries; ++i) {
    table += "****\r\nName: " + Value(i) + ";\r\n";
    csv += '"';
    csv += Value(i);
    csv += ";\"\r\n";
  }
  const std::string warning = "In the following line is a semicolon (edit spaltier.snd):\r\n";
  fake::PutFile("liste.txt", table);
  fake::FailCall(fake::Call::Write, "spaltier.out", Fault::NoRoom, SecondBlock + 10);
  FakeRun run = RunOnFake({"liste.txt"});
  EXPECT_EQ(run.status, Failed);
  EXPECT_TRUE(EndsWithReport(run.out, "Diskette/Festplatte voll"));
  // Rows of 14 bytes: the second block is written while row 9362 is
  // written (its bytes from 131062 on); the warning of entry 9362 is the
  // last one shown, and the report comes right behind it.
  int last = 0;
  for (std::size_t at = run.out.find(warning); at != std::string::npos;
       at = run.out.find(warning, at + 1)) {
    int number =
        static_cast<int>(std::strtol(run.out.c_str() + at + warning.size() + 1, nullptr, 10));
    ASSERT_EQ(number, last + 1);
    last = number;
  }
  EXPECT_EQ(last, 9362);
  EXPECT_NE(run.out.find(warning + Value(9362) + ";\r\n\r\nDiskette/Festplatte voll in Zeile"),
            std::string::npos);
  EXPECT_TRUE(SameBytes(fake::FileBytes("spaltier.out"),
                        csv.substr(0, static_cast<std::size_t>(SecondBlock + 10))));
  EXPECT_EQ(fake::FileBytes("spaltier.log"), LogHead());
}

}  // namespace
}  // namespace spaltier::faults

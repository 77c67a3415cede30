// Whole runs under the faults that a machine cannot be made to show at will:
// a read error in the middle of a copy or a pass, a medium error, a write
// that fails at byte N, a close that fails, too many open files, locks of
// other programs, a failing start-up query, a failing spooler. Each case
// shows the message, the ending and what every file holds afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

#include "channels/keyboard.h"
#include "fake_run.h"

namespace spaltier::faults {
namespace {

using platform::Access;
using platform::Fault;

// The second record has no Ort, so its field must come out empty. The text is 50 bytes with the CR
// LFs, which places the byte positions used in the faults: byte 8 lies in the second line, bytes
// 10 and 20 further on in the copy.
const std::string Table = Lines({"****", "Name: Meier", "Ort: Bonn", "****", "Name: Schulz"});
// 43 bytes: a header row of 14, Meier's row of 16 and Schulz's of 13. Where the file breaks off
// therefore tells how far the conversion came.
const std::string Csv = Lines({"\"Name\";\"Ort\"", "\"Meier\";\"Bonn\"", "\"Schulz\";\"\""});
const std::string Header = Lines({"\"Name\";\"Ort\""});
// What spaltier.log holds from the start of the conversion. A case that expects just this shows
// that the run ended before it wrote the closing line.
const std::string LogHead =
    Lines({"Mitschnitt von mehrfachen Dossiereintraegen:", "Datei: LISTE.TXT", ""});
// The closing line appears only after spaltier.out has been closed: where that closing fails, the
// table below expects LogHead, and where the closing of spaltier.log itself fails, it expects this
// whole text.
const std::string Log = LogHead + Lines({"Ende am 12-31-2026 10:20:30"});
// The earlier run's contents differ from everything this run writes, so a case can tell a file
// left untouched (old text) from one that was emptied ("") and from one that was begun (Header,
// LogHead).
const std::string OldOut = "alt.out\r\n";
const std::string OldLog = "alt.log\r\n";
const std::string OldCopy = "****\r\nalt: 1\r\n";

// The files of a run that starts on liste.txt beside an earlier run's files.
void PutStartingFiles() {
  fake::PutFile("liste.txt", Table);
  fake::PutFile("spaltier.inp", OldCopy);
  fake::PutFile("spaltier.out", OldOut);
  fake::PutFile("spaltier.log", OldLog);
}

// Calls then when a pass opens the working copy: pass 1 is discovery, pass 2
// the conversion. Both come after staging's opening in random mode.
void AtPassOpening(int pass, std::function<void()> then) {
  // Shared by pointer because the hook outlives this function and holds its captures as constants.
  // -1 means that staging has not yet opened the copy for reading and writing; from 0 on the read
  // openings are counted.
  auto seen = std::make_shared<int>(-1);
  fake::OnOpen([=](const std::string& opened, Access access) {
    if (opened != "spaltier.inp") return;
    // Read openings before this one, such as that of the old copy for its lock, must not count as
    // passes. For pass 2 the count runs -1, 0 at the ReadWrite opening, 1 at discovery, 2 at the
    // conversion, and then is called.
    if (access == Access::ReadWrite) *seen = 0;
    // The test for >= 0 must stand before the increment, or an early read opening would move the
    // count. Once past the pass the count no longer equals it, so then is called once for each
    // ReadWrite opening.
    if (access == Access::Read && *seen >= 0 && ++*seen == pass) then();
  });
}

// Differs from Table and from OldCopy, so the bytes found at the end say whose copy holds the
// name.
const std::string OtherCopy = "####\r\nFarbe: rot\r\n";

// Another run puts its copy under the working copy's name right after the
// run opened the old one to lock it; held: that run holds its copy.
void ReplaceOldCopyAtItsOpening(bool held) {
  auto done = std::make_shared<bool>(false);
  fake::OnOpen([=](const std::string& opened, Access access) {
    // Acts on the first read opening alone. The passes open the same name for reading later, and a
    // second replacement there would turn the case without a lock into a failure.
    if (opened != "spaltier.inp" || access != Access::Read || *done) return;
    *done = true;
    fake::PutFile("other.tmp", OtherCopy);
    // The rename puts a different file under the name, while the run still has the old one open. A
    // PutFile on spaltier.inp itself would change the contents in place, which is another fault
    // with cases of its own.
    platform::RenameFile("other.tmp", "spaltier.inp");
    if (held) fake::LockByOtherProgram("spaltier.inp", false);
  });
}

// One fault and what it must leave behind. script only sets up faults and hooks; they strike
// later, during the run. Files not named in files are not compared, so a case lists what matters
// to it.
struct Case {
  const char* what;
  std::function<void()> script;
  // Points into string literals or into the constant strings below, which live as long as the
  // program, so no case owns its text.
  const char* message;  // nullptr: no report
  int status;
  // What the files hold afterwards; std::nullopt: absent.
  std::map<std::string, std::optional<std::string>> files;
};

const std::string DiskFull = "Diskette/Festplatte voll";
const std::string AccessDenied = "Zugriff nicht gestattet";
const std::string PathFileAccess = "Pfad-/Datei-Zugriffsfehler";

// Each case runs the whole program on liste.txt from the same starting files, with one scripted
// fault. The cases follow the course of a run: staging makes the working copy, discovery reads it,
// the outputs are opened, the conversion reads it again, the files are closed. The expected old or
// new contents show at which of these steps the run ended.
TEST_F(FakeTest, EveryFaultEndsWithItsReportAndLeavesTheFilesAsPromised) {
  const Case cases[] = {
      {"no fault",
       [] {},
       nullptr,
       Normal,
       {{"spaltier.inp", Table}, {"spaltier.out", Csv}, {"spaltier.log", Log}}},

      // Staging.
      {"read error in the middle of the copy",
       [] { fake::FailCall(fake::Call::Read, "liste.txt", Fault::Other, 10); },
       PathFileAccess.c_str(),
       Failed,
       {{"spaltier.inp", std::nullopt}, {"spaltier.out", OldOut}, {"spaltier.log", OldLog}}},
      {"medium error in the middle of the copy",
       [] { fake::FailCall(fake::Call::Read, "liste.txt", Fault::DeviceIo, 10); },
       "Ger\x84te-E/A-Fehler",
       Failed,
       {{"spaltier.inp", std::nullopt}, {"spaltier.out", OldOut}}},
      {"the copy meets a full disk at byte 20",
       [] { fake::FailCall(fake::Call::Write, "spaltier.inp", Fault::NoRoom, 20); },
       DiskFull.c_str(),
       Failed,
       {{"spaltier.inp", std::nullopt}, {"spaltier.out", OldOut}, {"spaltier.log", OldLog}}},
      {"the copy's closing finds the disk full",
       [] { fake::FailCall(fake::Call::Close, "spaltier.inp", Fault::NoRoom); },
       DiskFull.c_str(),
       Failed,
       {{"spaltier.inp", std::nullopt}, {"spaltier.out", OldOut}}},
      {"no room for the copy",
       [] { fake::FailCall(fake::Call::MakeCopy, "spaltier.inp", Fault::NoRoom); },
       "Zu viele Dateien",  // as any file that cannot be created for writing
       Failed,
       {{"spaltier.inp", std::nullopt}}},
      {"another run held the old working copy",
       [] { fake::LockByOtherProgram("spaltier.inp", false); },
       AccessDenied.c_str(),
       Failed,
       {{"spaltier.inp", OldCopy}, {"spaltier.out", OldOut}, {"spaltier.log", OldLog}}},
      {"another run was replacing the old working copy",
       [] { fake::LockByOtherProgram("spaltier.inp", true); },
       AccessDenied.c_str(),
       Failed,
       {{"spaltier.inp", OldCopy}, {"spaltier.out", OldOut}}},
      {"the old working copy lost its name to another run's held copy before the lock",
       [] { ReplaceOldCopyAtItsOpening(true); },
       AccessDenied.c_str(),
       Failed,
       {{"spaltier.inp", OtherCopy}, {"spaltier.out", OldOut}, {"spaltier.log", OldLog}}},
      {"the old working copy lost its name to a copy nobody holds before the lock",
       [] { ReplaceOldCopyAtItsOpening(false); },
       nullptr,
       Normal,
       {{"spaltier.inp", Table}, {"spaltier.out", Csv}, {"spaltier.log", Log}}},
      {"the old working copy cannot be removed",
       [] { fake::FailCall(fake::Call::Remove, "spaltier.inp", Fault::Denied); },
       PathFileAccess.c_str(),
       Failed,
       {{"spaltier.inp", OldCopy}}},
      {"another program holds the old working copy open against its removal",
       [] { fake::FailCall(fake::Call::Remove, "spaltier.inp", Fault::Locked); },
       AccessDenied.c_str(),
       Failed,
       {{"spaltier.inp", OldCopy}, {"spaltier.out", OldOut}, {"spaltier.log", OldLog}}},
      {"another program made a working copy while the copy was made",
       [] {
         // The foreign file appears when the table is opened, after the run has begun its staging.
         // The expected bytes demand that the finished copy does not overwrite it.
         fake::OnOpen([](const std::string& name, Access) {
           if (name == "liste.txt") fake::PutFile("spaltier.inp", "****\r\n");
         });
       },
       AccessDenied.c_str(),
       Failed,
       {{"spaltier.inp", "****\r\n"}, {"spaltier.out", OldOut}}},
      {"without unnamed files: read error in the middle of the copy",
       [] {
         // Without unnamed files the copy has to be made under some name, so this is where the
         // check for leftover spaltier.inp. names, after each run, counts most.
         fake::OfferUnnamedFiles(false);
         fake::FailCall(fake::Call::Read, "liste.txt", Fault::Other, 10);
       },
       PathFileAccess.c_str(),
       Failed,
       {{"spaltier.inp", std::nullopt}}},
      {"without unnamed files: no fault",
       [] { fake::OfferUnnamedFiles(false); },
       nullptr,
       Normal,
       {{"spaltier.inp", Table}, {"spaltier.out", Csv}, {"spaltier.log", Log}}},
      {"too many open files for the table: not present",
       [] { fake::FailCall(fake::Call::Open, "liste.txt", Fault::TooManyOpen); },
       "STOP",
       Failed,
       {{"spaltier.inp", ""}, {"spaltier.out", OldOut}}},
      {"too many open files for the copy",
       [] { fake::LimitOpenFiles(1); },
       "Zu viele Dateien",
       Failed,
       {{"spaltier.inp", std::nullopt}, {"spaltier.out", OldOut}}},

      // The passes.
      {"medium error in the first pass",
       [] {
         // Set only when discovery opens the copy, so that staging's own work on the same file
         // does not meet the fault. The outputs are not yet open then, hence their old contents.
         AtPassOpening(
             1, [] { fake::FailCall(fake::Call::Read, "spaltier.inp", Fault::DeviceIo, 8); });
       },
       "Ger\x84te-E/A-Fehler",
       Failed,
       {{"spaltier.inp", Table}, {"spaltier.out", OldOut}, {"spaltier.log", OldLog}}},
      {"lock of another program on a read in the second pass",
       [] {
         // Byte 0 means that the second pass gets nothing from the copy. The header row is there
         // all the same, since its column names come from the first pass.
         AtPassOpening(2,
                       [] { fake::FailCall(fake::Call::Read, "spaltier.inp", Fault::Locked, 0); });
       },
       AccessDenied.c_str(),
       Failed,
       {{"spaltier.inp", Table}, {"spaltier.out", Header}, {"spaltier.log", LogHead}}},
      {"working copy replaced between the passes",
       [] {
         // Another run's copy takes the name once discovery is done.
         fake::OnOpen([](const std::string& name, Access access) {
           // The opening of spaltier.out for writing marks the moment between the passes:
           // discovery is done and the second opening of the copy is still to come.
           if (name != "spaltier.out" || access != Access::Write) return;
           fake::PutFile("other.tmp", "****\r\nName: Fremd\r\n");
           // The name now leads to another file than the one discovery read. The run must refuse
           // it without writing a row from it, and must leave the foreign copy as it is.
           platform::RenameFile("other.tmp", "spaltier.inp");
         });
       },
       AccessDenied.c_str(),
       Failed,
       {{"spaltier.inp", "****\r\nName: Fremd\r\n"},
        {"spaltier.out", Header},
        {"spaltier.log", LogHead}}},
      {"working copy cut short in place between the passes",
       [] {
         fake::OnOpen([](const std::string& name, Access access) {
           if (name == "spaltier.out" && access == Access::Write) {
             // Here the file stays the same and only its contents shrink, so a check that the name
             // still leads to the same file would not be enough.
             fake::PutFile("spaltier.inp", "****\r\n");
           }
         });
       },
       AccessDenied.c_str(),
       Failed,
       {{"spaltier.out", Header}, {"spaltier.log", LogHead}}},
      {"working copy rewritten during the second pass",
       [] {
         // The hook on reads is set at the second opening, so discovery still sees the table
         // unchanged.
         AtPassOpening(2, [] {
           fake::OnRead([](const std::string& name) {
             // The added line would give Schulz the Ort Rom. Meier's row is complete at the second
             // "****" and may be written; Schulz's is complete only at the end of the file, and by
             // then the run must have noticed the change.
             if (name == "spaltier.inp") fake::PutFile("spaltier.inp", Table + "Ort: Rom\r\n");
           });
         });
       },
       AccessDenied.c_str(),
       Failed,
       {{"spaltier.out", Header + Lines({"\"Meier\";\"Bonn\""})}, {"spaltier.log", LogHead}}},

      // The outputs.
      {"too many open files for spaltier.out",
       [] { fake::FailCall(fake::Call::Open, "spaltier.out", Fault::TooManyOpen); },
       "Zu viele Dateien",
       Failed,
       {{"spaltier.out", OldOut}, {"spaltier.log", OldLog}}},
      {"no directory room for a new spaltier.log",
       [] {
         // A fault on creating can strike only where the file is absent, but the starting files
         // include a spaltier.log. It is removed once the run opens spaltier.out, which is why
         // that file is expected to be empty already.
         fake::OnOpen([](const std::string& name, Access access) {
           if (name == "spaltier.out" && access == Access::Write) {
             platform::RemoveFile("spaltier.log");
           }
         });
         fake::FailCall(fake::Call::Create, "spaltier.log", Fault::NoDirectoryRoom);
       },
       "Zu viele Dateien",
       Failed,
       {{"spaltier.out", ""}, {"spaltier.log", std::nullopt}}},
      {"another program's lock on spaltier.log",
       [] { fake::LockByOtherProgram("spaltier.log", false); },
       AccessDenied.c_str(),
       Failed,
       {{"spaltier.out", ""}, {"spaltier.log", OldLog}}},
      {"spaltier.out cannot be emptied",
       [] { fake::FailCall(fake::Call::Truncate, "spaltier.out", Fault::Denied); },
       PathFileAccess.c_str(),
       Failed,
       {{"spaltier.out", OldOut}, {"spaltier.log", OldLog}}},
      {"spaltier.out meets a full disk at byte 20",
       [] { fake::FailCall(fake::Call::Write, "spaltier.out", Fault::NoRoom, 20); },
       DiskFull.c_str(),
       Failed,
       {{"spaltier.out", Csv.substr(0, 20)}, {"spaltier.log", LogHead}}},
      {"a write of spaltier.out fails otherwise",
       [] { fake::FailCall(fake::Call::Write, "spaltier.out", Fault::Other, 0); },
       PathFileAccess.c_str(),
       Failed,
       {{"spaltier.out", ""}, {"spaltier.log", LogHead}}},
      {"the closing of spaltier.out finds the disk full",
       [] { fake::FailCall(fake::Call::Close, "spaltier.out", Fault::NoRoom); },
       DiskFull.c_str(),
       Failed,
       {{"spaltier.out", Csv}, {"spaltier.log", LogHead}}},
      {"the closing of spaltier.log finds the disk full",
       [] { fake::FailCall(fake::Call::Close, "spaltier.log", Fault::NoRoom); },
       DiskFull.c_str(),
       Failed,
       {{"spaltier.out", Csv}, {"spaltier.log", Log}}},
      {"a break in the second pass, then the closing of spaltier.out finds the disk full",
       [] {
         // The break comes from within a read of the second pass, with the header written and no
         // row yet.
         AtPassOpening(2, [] {
           fake::OnRead([](const std::string& name) {
             if (name == "spaltier.inp") fake::RaiseInterrupt();
           });
         });
         // Strikes while the broken run closes its files. The disk report is therefore the last on
         // the console, though the status stays that of the break.
         fake::FailCall(fake::Call::Close, "spaltier.out", Fault::NoRoom);
       },
       DiskFull.c_str(),
       Broken,  // the break decides the ending; the second report does not
       {{"spaltier.out", Header}, {"spaltier.log", LogHead}}},

      // The substitution list.
      {"read error in spaltier.snd",
       [] {
         // The read fails behind "a ", within the first line. The working copy is complete and
         // spaltier.out still old, so the list is read after staging and before the outputs are
         // opened.
         fake::PutFile("spaltier.snd", "a b\r\n");
         fake::FailCall(fake::Call::Read, "spaltier.snd", Fault::Other, 2);
       },
       PathFileAccess.c_str(),
       Failed,
       {{"spaltier.inp", Table}, {"spaltier.out", OldOut}}},
      {"spaltier.snd cannot be created",
       [] { fake::FailCall(fake::Call::Create, "spaltier.snd", Fault::Denied); },
       PathFileAccess.c_str(),
       Failed,
       {{"spaltier.snd", std::nullopt}, {"spaltier.out", OldOut}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the hooks, faults and files of the case before; SetUp does this only once for the
    // whole test.
    fake::Reset();
    PutStartingFiles();
    // Must come after the starting files, since some scripts lock one of them or add to them, and
    // before the run.
    c.script();
    FakeRun run = RunOnFake({"liste.txt"});
    EXPECT_EQ(run.status, c.status) << run.out;
    if (c.message != nullptr) {
      EXPECT_TRUE(EndsWithReport(run.out, c.message)) << run.out;
    } else {
      // " in Zeile " is part of every error report line, so its absence shows that nothing was
      // reported.
      EXPECT_EQ(run.out.find(" in Zeile "), std::string::npos) << run.out;
    }
    for (const auto& [name, bytes] : c.files) {
      SCOPED_TRACE(name);
      // Presence is compared first, in both directions; the bytes are then compared only where the
      // file should exist.
      EXPECT_EQ(fake::FileExists(name), bytes.has_value());
      if (bytes) {
        EXPECT_EQ(fake::FileBytes(name), *bytes);
      }
    }
    // Nothing of a copy in the making is left under a name of its own.
    for (const std::string& name : fake::FileNames()) {
      // rfind with position 0 tests for a beginning. The dot at the end keeps spaltier.inp itself
      // from matching.
      EXPECT_EQ(name.rfind("spaltier.inp.", 0), std::string::npos) << name;
    }
    EXPECT_EQ(fake::OpenFileCount(), 0) << "every ending closes every file";
  }
}

// A table whose header row is wider than the row writer's pieces and the
// channel's buffer, so that a write fails while the row is partly handed on.
std::string WideHeaderTable() {
  // Ten labels of 20000 bytes make a header row of about 200000, while each line of the table,
  // 20003 bytes, stays within the 32766 that a line may have. A letter of its own for each label
  // makes a lost or doubled byte shift the labels behind it.
  std::string wide = "****\r\n";
  for (char label : std::string("ABCDEFGHIJ")) wide += std::string(20000, label) + ": x\r\n";
  return wide;
}

TEST_F(FakeTest, ABreakDuringAWriteLeavesEachByteInTheFileOnce) {
  // The write reaches byte 70000 of the file, then a break ends its wait for
  // the rest; the ending's closing writes only what did not reach the file.
  fake::PutFile("breit.txt", WideHeaderTable());
  // Byte 70000 lies in the fourth label, the D's, which begin at 60010 (one opening quote, then
  // 20003 bytes for each label and its separators).
  fake::FailCall(fake::Call::Write, "spaltier.out", Fault::Interrupted, 70000);
  FakeRun run = RunOnFake({"breit.txt"});
  EXPECT_EQ(run.status, Broken) << run.out.substr(run.out.size() - 100);
  std::string header = "\"";
  // Built to be compared as a beginning only: behind the last label it goes on with a separator
  // where a finished row would have its CR LF.
  for (char label : std::string("ABCDEFGHIJ")) header += std::string(20000, label) + "\";\"";
  std::string out = fake::FileBytes("spaltier.out");
  // More than 70000 bytes proves that the closing did write waiting bytes; without this a run that
  // dropped them would pass the comparison below.
  EXPECT_GT(out.size(), 70000u);
  // Compared by hand because EXPECT_EQ would print both long texts on a failure. A file longer
  // than header also fails here, as the lengths then differ.
  EXPECT_TRUE(header.compare(0, out.size(), out) == 0)
      << "spaltier.out is not the header row's beginning: " << out.size() << " bytes";
}

// Two runs share one process and one fake platform, with no Reset between them, so whatever the
// first leaves in memory or in spaltier.out meets the second.
TEST_F(FakeTest, ARowCutShortByAFailedWriteIsNotCarriedIntoTheNextRun) {
  fake::PutFile("breit.txt", WideHeaderTable());
  fake::FailCall(fake::Call::Write, "spaltier.out", Fault::NoRoom, 70000);
  FakeRun cut = RunOnFake({"breit.txt"});
  EXPECT_TRUE(EndsWithReport(cut.out, DiskFull)) << cut.out.substr(0, 300);
  // Exactly the bytes before the fault: unlike after a break, the closing must not try to write
  // the rest once the disk was full.
  EXPECT_EQ(fake::FileBytes("spaltier.out").size(), 70000u);

  // The next run in the same process writes its own rows and nothing else.
  fake::PutFile("liste.txt", Table);
  FakeRun next = RunOnFake({"liste.txt"});
  EXPECT_EQ(next.status, Normal);
  std::string out = fake::FileBytes("spaltier.out");
  // The 70000 bytes of the first run must be gone and no rest of its row may stand before or
  // behind the 43 bytes of Csv.
  EXPECT_TRUE(out == Csv) << out.size() << " bytes, beginning " << out.substr(0, 40);
}

}  // namespace
}  // namespace spaltier::faults

// The console's and the endings' failures on the fake platform: a failing
// start-up query, a failing spooler, the break inside a long repeat of a
// substitution pair, and a second report while the ending closes the files.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "channels/console.h"
#include "channels/keyboard.h"
#include "channels/messages.h"
#include "convert/normalise.h"
#include "fake_run.h"
#include "subst/substitution_list.h"

namespace spaltier::faults {
namespace {

// Presses a key every 50 ms from its making (when typing) to Stop, so that
// every key wait of a run on the fake terminal ends.
class Typist {
 public:
  explicit Typist(bool typing) {
    if (!typing) return;
    thread_ = std::thread([this] {
      while (!ended_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        FeedKey('x');
      }
    });
  }
  ~Typist() { Stop(); }
  void Stop() {
    ended_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

using platform::Fault;

constexpr unsigned char CtrlP = 16;
const std::string Table = Lines({"****", "Name: Meier"});

// A table whose console text fills many buffers: a duplicate report for
// every entry.
std::string RepeatingTable(int entries) {
  std::string table = "****\r\n";
  for (int i = 0; i < entries; ++i) {
    std::string n = std::to_string(i);
    table += Lines({"Name: Meier " + n, "Name: Schulz " + n, "****"});
  }
  return table;
}

TEST_F(FakeTest, StandardOutputThatRefusesAWriteEndsTheRunWithItsReportOnStandardError) {
  const std::string table = RepeatingTable(4000);
  fake::PutFile("liste.txt", table);
  FakeRun whole = RunOnFake({"liste.txt"});
  ASSERT_EQ(whole.status, Normal) << whole.out.substr(0, 500);
  ASSERT_GT(whole.out.size(), 3u * 65536);
  const std::string csv = fake::FileBytes("spaltier.out");
  const std::string log = fake::FileBytes("spaltier.log");
  ASSERT_NE(log.find("Ende am"), std::string::npos);

  struct Case {
    const char* what;
    std::size_t end;  // the bytes standard output takes
    platform::OutputResult result;
    Fault fault;
    int status;
    const char* message;  // the report on standard error; nullptr: none
  } cases[] = {
      {"a full disk inside the first buffer", 100, platform::OutputResult::Failed, Fault::NoRoom,
       Failed, "Diskette/Festplatte voll"},
      {"a full disk at the second buffer", 65536, platform::OutputResult::Failed, Fault::NoRoom,
       Failed, "Diskette/Festplatte voll"},
      {"a device that fails", 100, platform::OutputResult::Failed, Fault::DeviceIo, Failed,
       "Ger\x84te-E/A-Fehler"},
      // The last buffer goes out before the log's closing line.
      {"a full disk at the last buffer", whole.out.size() - 10, platform::OutputResult::Failed,
       Fault::NoRoom, Failed, "Diskette/Festplatte voll"},
      // As `| head`: the run goes on to its end, with nobody to tell.
      {"a reader that leaves the pipe", 100, platform::OutputResult::Gone, Fault::None, Normal,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::Reset();
    fake::PutFile("liste.txt", table);
    fake::EndStandardOutputAt(c.end, c.result, c.fault);
    FakeRun run = RunOnFake({"liste.txt"});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, whole.out.substr(0, c.end));
    std::string out = fake::FileBytes("spaltier.out");
    if (c.message == nullptr) {
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(out, csv);
      EXPECT_EQ(fake::FileBytes("spaltier.log").size(), log.size());
      continue;
    }
    // Only the report: one line.
    EXPECT_TRUE(EndsWithReport(run.err, c.message)) << run.err;
    EXPECT_EQ(run.err.find("\r\n", 2), run.err.size() - 2) << run.err;
    // Every file closed as after any report: whole rows, the log without
    // its closing line.
    EXPECT_EQ(out, csv.substr(0, out.size()));
    EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
    EXPECT_EQ(fake::FileBytes("spaltier.log").find("Ende am"), std::string::npos);
  }
}

TEST_F(FakeTest, TheUsageOnAStandardOutputThatRefusesItEndsWithItsReport) {
  fake::EndStandardOutputAt(0, platform::OutputResult::Failed, Fault::NoRoom);
  FakeRun run = RunOnFake({"--help"});
  EXPECT_EQ(run.status, Failed);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(EndsWithReport(run.err, "Diskette/Festplatte voll")) << run.err;
  EXPECT_TRUE(fake::FileNames().empty());
}

TEST_F(FakeTest, AnUnreadableTerminalSetUpEndsBeforeTheRunWithItsText) {
  fake::SetTerminal(true, true);
  fake::FailCall(fake::Call::StartKeys, "", Fault::Other);
  fake::PutFile("liste.txt", Table);
  fake::PutFile("spaltier.out", "alt\r\n");
  FakeRun run = RunOnFake({"liste.txt"});
  EXPECT_EQ(run.status, Failed);
  // The terminal here shows no code page 437: the letter is a "?".
  EXPECT_EQ(run.out, "\r\nFehler w?hrend der Laufzeitinitialisierung\r\n");
  EXPECT_FALSE(fake::FileExists("spaltier.inp"));
  EXPECT_EQ(fake::FileBytes("spaltier.out"), "alt\r\n");
}

TEST_F(FakeTest, TheEchoGoesToTheSpoolerAndAFailingSpoolerEndsTheRun) {
  struct Case {
    const char* what;
    bool spoolerFails;
    int status;
  } cases[] = {
      {"spooler works", false, Normal},
      {"spooler fails", true, Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::Reset();
    fake::SetTerminal(false, true);
    fake::PutFile("liste.txt", Table);
    if (c.spoolerFails) fake::FailCall(fake::Call::Printer, "", Fault::Other);
    // Ctrl+P typed while the table is staged: the echo is on from the next
    // step.
    fake::OnOpen([](const std::string& name, platform::Access) {
      if (name == "liste.txt") FeedKey(CtrlP);
    });
    FakeRun run = RunOnFake({"liste.txt"});
    EXPECT_EQ(run.status, c.status) << run.out;
    if (c.spoolerFails) {
      // The terminal here shows no code page 437: the letter is a "?".
      EXPECT_NE(run.out.find("\r\nGer?te-E/A-Fehler in Zeile Keine Zeilennummer"),
                std::string::npos)
          << run.out;
      EXPECT_EQ(fake::PrinterBytes(), "");
      EXPECT_FALSE(fake::FileExists("spaltier.out")) << "ended at the first echo, in discovery";
    } else {
      EXPECT_EQ(fake::PrinterBytes().rfind("Spalte Bezeichnung\r\n", 0), 0u)
          << fake::PrinterBytes();
      EXPECT_NE(fake::PrinterBytes().find("Ausgegebene Zeilen: 1 \r\n"), std::string::npos);
    }
  }
}

// A terminal without screen control is still the console: what it shows is
// echoed, in code page 437 as on the screen.
TEST_F(FakeTest, APlainTerminalEchoesToThePrinter) {
  std::string shown;
  CaptureConsole(ConsoleMode::Plain, "UTF-8", &shown);
  TogglePrinterEcho();
  PrintText("a\x81", true);
  EXPECT_EQ(fake::PrinterBytes(), "a\x81\r\n");
  EXPECT_EQ(shown, "a\xC3\xBC\r\n");
  CaptureConsole(ConsoleMode::Stream, "", &shown);  // the echo off again
}

TEST_F(FakeTest, AFailureWhileTheEndingClosesTheFilesGivesASecondReport) {
  // A value beyond the longest text (first report), then spaltier.out's last
  // buffer meets a full disk when the ending closes it (second report).
  fake::PutFile("liste.txt", Lines({"****", std::string("Name: ").append(330, 'W')}));
  fake::PutFile("spaltier.snd", Lines({std::string("W ").append(100, 'X')}));
  fake::FailCall(fake::Call::Write, "spaltier.out", Fault::NoRoom, 5);
  FakeRun run = RunOnFake({"liste.txt"});
  EXPECT_EQ(run.status, Failed);
  std::size_t first = run.out.find("\r\nUnzul\x84ssiger Funktionsaufruf in Zeile");
  ASSERT_NE(first, std::string::npos) << run.out;
  EXPECT_TRUE(EndsWithReport(run.out.substr(first), "Diskette/Festplatte voll")) << run.out;
  EXPECT_EQ(fake::FileBytes("spaltier.out"), "\"Name");
  EXPECT_EQ(fake::FileBytes("spaltier.log"),
            Lines({"Mitschnitt von mehrfachen Dossiereintraegen:", "Datei: LISTE.TXT", ""}));
  EXPECT_EQ(fake::OpenFileCount(), 0);
}

// The break key comes in while a pair is being repeated on one long value:
// it acts at the next pass, not after the value.
TEST_F(FakeTest, TheBreakActsInTheNextPassOfAPairRepeat) {
  struct Case {
    const char* what;
    const char* search;
    const char* replacement;  // holds the search text or not
  } cases[] = {
      {"a repeat that ends by itself", "a", "b"},
      {"a repeat that would never end, once per occurrence", "a", "aa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::Reset();
    ASSERT_TRUE(StartKeyboard());
    std::string shown;
    CaptureConsole(ConsoleMode::Screen, "", &shown);
    TogglePrinterEcho();  // every echo reaches the printer at once
    int echoes = 0;
    fake::OnPrinterWrite([&] {
      if (++echoes == 3) fake::RaiseInterrupt();
    });
    SubstitutionList list;
    list.pairs.push_back({Text(c.search), Text(c.replacement)});
    MakeSearchSet(list);
    int ended = -1;
    try {
      std::string raw(1000, 'a');
      Text changed;
      NormaliseValue(list, raw, changed);
    } catch (const RunEnded& thrown) {
      ended = thrown.errorNumber;
    }
    EXPECT_EQ(ended, static_cast<int>(ErrBreak));
    EXPECT_EQ(echoes, 3) << "passes after the break came in";
    StopKeyboard();
    CaptureConsole(ConsoleMode::Stream, "", &shown);  // the echo off again
  }
}

}  // namespace
}  // namespace spaltier::faults

namespace spaltier::faults {
namespace {

// Every ending, with output redirected and on an interactive console: what it
// shows, whether it waits for a key, and what the files hold.
TEST_F(FakeTest, EachEndingShowsItsTextWaitsAsItShouldAndLeavesTheFiles) {
  const std::string csv = Lines({"\"Name\"", "\"Meier\""});
  const std::string logHead =
      Lines({"Mitschnitt von mehrfachen Dossiereintraegen:", "Datei: LISTE.TXT", ""});
  struct Case {
    const char* what;
    const char* table;  // nullptr: none
    bool breakInSecondPass;
    int status;
    const char* shown;   // the console's text at the end, before a key wait
    const char* screen;  // a piece of it as the screen shows it
    std::string out;     // spaltier.out afterwards
    std::string log;     // spaltier.log afterwards
  } cases[] = {
      {"normal end", "****\r\nName: Meier\r\n", false, Normal, "Ausgegebene Zeilen: 1 \r\n",
       "Ausgegebene Zeilen: 1", csv, logHead + "Ende am 12-31-2026 10:20:30\r\n"},
      {"stop", nullptr, false, Failed,
       "Datei LISTE.TXT ist nicht vorhanden!\r\n\r\n\r\nSTOP in Zeile Keine Zeilennummer",
       "STOP in Zeile Keine Zeilennummer", "alt", "alt"},
      {"error report", "****\r\n", false, Failed,
       "\r\nEingabe nach Dateiende in Zeile Keine Zeilennummer", "Eingabe nach Dateiende in Zeile",
       "alt", "alt"},
      {"break in the second pass", "****\r\nName: Meier\r\n", true, Broken,
       " 1 Spalten\r\n*Unterbrochen*", "*Unterbrochen*", Lines({"\"Name\""}), logHead},
  };
  for (bool interactive : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (interactive ? ", interactive" : ", redirected"));
      fake::Reset();
      fake::PutFile("spaltier.out", "alt");
      fake::PutFile("spaltier.log", "alt");
      if (c.table != nullptr) fake::PutFile("liste.txt", c.table);
      if (c.breakInSecondPass) {
        fake::OnOpen([](const std::string& name, platform::Access access) {
          if (name == "spaltier.out" && access == platform::Access::Write) {
            fake::OnRead([](const std::string& read) {
              if (read == "spaltier.inp") fake::RaiseInterrupt();
            });
          }
        });
      }
      if (interactive) fake::SetTerminal(true, true);
      Typist typist(interactive);
      FakeRun run = RunOnFake({"liste.txt"});
      typist.Stop();
      EXPECT_EQ(run.status, c.status) << run.out;
      std::string prompt = "\r\nBeliebige Taste zum Fortsetzen dr?cken\r\n";
      bool waits = interactive && c.status != Normal;
      std::string text = run.out;
      if (waits) {
        ASSERT_GE(text.size(), prompt.size()) << text;
        EXPECT_EQ(text.substr(text.size() - prompt.size()), prompt);
        text.resize(text.size() - prompt.size());
      } else {
        EXPECT_EQ(text.find("Beliebige Taste"), std::string::npos) << text;
      }
      if (interactive) {
        EXPECT_NE(text.find(c.screen), std::string::npos) << text;
      } else if (c.status != Failed) {
        EXPECT_EQ(text.substr(text.size() - std::string(c.shown).size()), c.shown) << text;
      } else {
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
      }
      EXPECT_EQ(fake::FileBytes("spaltier.out"), c.out);
      EXPECT_EQ(fake::FileBytes("spaltier.log"), c.log);
      StopKeyboard();
    }
  }
}

// Standard output's reader stops taking bytes while the run shows its
// warnings: the interrupt signal that breaks the wait ends the run with the
// break, its files closed, and the ending never waits for that reader
// again, so the break text is dropped.
TEST_F(FakeTest, ABreakWhileStandardOutputTakesNothingEndsTheRunWithoutWaitingAgain) {
  std::string table, csv = Lines({"\"Name\""});
  for (int i = 0; i < 3000; ++i) {
    table += "****\r\nName: a;" + std::to_string(i) + "\r\n";
    csv += "\"a;" + std::to_string(i) + "\"\r\n";
  }
  for (bool interactive : {false, true}) {
    SCOPED_TRACE(interactive ? "on the terminal" : "redirected");
    fake::Reset();
    fake::PutFile("liste.txt", table);
    fake::StallStandardOutputAfter(300);
    fake::SetTerminal(interactive, interactive);
    // The key wait comes all the same; its prompt is dropped as well.
    Typist typist(interactive);
    FakeRun run = RunOnFake({"liste.txt"});
    typist.Stop();
    EXPECT_EQ(run.status, Broken);
    EXPECT_EQ(run.out.size(), 300u);
    EXPECT_EQ(fake::StalledOutputWrites(), 1);
    EXPECT_EQ(fake::OpenFileCount(), 0);
    std::string out = fake::FileBytes("spaltier.out");
    EXPECT_TRUE(csv.compare(0, out.size(), out) == 0 && out.size() < csv.size()) << out.size();
    StopKeyboard();
  }
}

}  // namespace
}  // namespace spaltier::faults

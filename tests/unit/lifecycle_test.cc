// The whole run around a driver: whatever the driver throws ends the run with
// a report and its files closed, and no exception leaves it.
#include "run/lifecycle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <new>
#include <regex>
#include <stdexcept>

#include "channels/channels.h"
#include "text_test_support.h"

namespace spaltier {
namespace {

// Standard output into a file for the length of a run.
class StandardOutputToFile {
 public:
  explicit StandardOutputToFile(const std::string& name) {
    fflush(stdout);
    saved_ = dup(1);
    int file = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    dup2(file, 1);
    close(file);
  }
  ~StandardOutputToFile() {
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_ = -1;
};

// What the driver of a case does: write a line to a file through channel 2,
// then throw.
std::string outFile;
void (*thrower)() = nullptr;

void WriteThenThrow() {
  OpenChannel("O", 2, outFile);
  WriteText(2, "bis hier", true);
  thrower();
}

class LifecycleTest : public testing::FileTest {};

TEST_F(LifecycleTest, WhateverTheDriverThrowsEndsTheRunWithAReportAndItsFilesClosed) {
  struct Case {
    const char* what;
    void (*thrower)();
    const char* message;
  } cases[] = {
      {"a standard exception", [] { throw std::runtime_error("unexpected"); },
       "Fehler kann nicht ausgegeben werden"},
      {"something that is no exception", [] { throw 42; }, "Fehler kann nicht ausgegeben werden"},
      {"no memory", [] { throw std::bad_alloc(); }, "Speicherkapazit\x84t reicht nicht aus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    outFile = Path("written.txt");
    thrower = c.thrower;
    int status = -1;
    {
      StandardOutputToFile console(Path("console.txt"));
      char name[] = "spaltier";
      char* argv[] = {name, nullptr};
      status = RunProgram(1, argv, WriteThenThrow);
    }
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(std::regex_match(Get("console.txt"),
                                 std::regex(std::string("\r\n") + c.message +
                                            " in Zeile Keine Zeilennummer in Modul SPALTIER an "
                                            "Adresse [0-9A-F]{4}:[0-9A-F]{4}\r\n")))
        << Get("console.txt");
    EXPECT_EQ(Get("written.txt"), "bis hier\r\n");
  }
  // Back to the captured console of the other tests.
  CaptureConsole(ConsoleMode::Stream, "", &captured);
}

}  // namespace
}  // namespace spaltier

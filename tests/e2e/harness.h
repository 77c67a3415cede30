// Runs the built spaltier in a fresh scratch directory and reads back what it
// wrote: exit status, standard output (redirected, so stream mode) and files.
//
// The program is the one built beside the tests, or the one that the
// environment names: SPALTIER_E2E_PROGRAM is its path (for the Windows build,
// the wrapper that starts spaltier.exe under Wine) and SPALTIER_E2E_SYSTEM=
// windows says that it is a Windows program, SPALTIER_E2E_HOLDER names the
// Windows program that holds a file open for HeldFile, and
// SPALTIER_E2E_TEST_BUILD the Windows test build for RunOptions::crash, and
// SPALTIER_E2E_ATTRIB Wine's attrib for ChangeAttributes.
// Fixtures that need what only a POSIX system offers skip themselves there
// with a message that says why.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace e2e {

// The version line, with the version of the project line of CMakeLists.txt.
extern const std::string VersionLine;
// The three banner lines, as the console writes them: of a Windows build or
// of a POSIX one, and of the program the tests run.
std::string BannerOf(bool windows);
extern const std::string Banner;
// The pattern of the location part of an error report line.
extern const std::string LocationPattern;

// The program the tests run.
std::string ProgramPath();
// The program built beside the tests, for this machine.
std::string NativeProgramPath();
// The test build of the program the tests run (src/run/main.cc): the one
// built beside the tests, or against a Windows build the one that
// SPALTIER_E2E_TEST_BUILD names ("" when none does).
std::string TestBuildPath();
// The program is a Windows build.
bool UnderWindows();
// Skips the current test against a Windows build, saying what it needs.
#define SKIP_UNLESS_POSIX(needs)                                                \
  do {                                                                          \
    if (::e2e::UnderWindows()) GTEST_SKIP() << "POSIX only: needs " << (needs); \
  } while (0)
// Says why a case of a table is left out against a Windows build; true then.
bool LeaveOutUnlessPosix(std::string_view what, std::string_view needs);
// Against a Windows build: changes the attributes of a file as attrib does
// ("+h" hidden, "+s" system); false, with a failure added, when it could not.
bool ChangeAttributes(const std::string& path, const std::string& change);
// A Windows file name can hold these bytes: none below 32, none of < > : " |
// ? * and none above 127 (the bytes a Windows command line cannot carry).
bool WindowsCanName(std::string_view name);

// How a run ended: by its own exit with a status, or by a signal. The two are
// kept apart: an exit with status 143 is not an ending by SIGTERM.
struct RunResult {
  int status = -1;  // the exit status (a sanitizer finding: 99 or 98); -1 after a signal
  int signal = 0;   // the signal that ended the process; 0 when it exited
  std::string out;  // standard output
  std::string err;  // standard error
};

struct RunOptions {
  long fileSizeLimit = -1;  // bytes; writes beyond it fail as on a full disk
  std::string input;        // standard input ("" = /dev/null)
  // Polled while the run goes on; once it holds (or after two minutes) the
  // run gets an interrupt signal, as from Ctrl-C.
  std::function<bool()> interruptWhen;
  std::vector<int> closed;  // standard descriptors the run starts with closed
  int umask = 022;          // the file mode creation mask of the run
  // The test build spaltier_pieces instead of the program, with
  // SPALTIER_PIECE_BYTES set to this (when not empty).
  std::string pieceBytes;
  // The test build with SPALTIER_TEXT_STORE set to this (when not empty):
  // the text store's capacity in bytes. The test build's banner is taken as
  // that of the program under test.
  std::string textStore;
  std::string program;  // "" = ProgramPath()
  // The test build of the program under test instead of the program, told
  // to crash as its run begins (SPALTIER_CRASH): "abort" by std::abort,
  // "trap" by an illegal instruction.
  std::string crash;
  // Standard output is a pipe that nobody reads while the run goes on; what
  // it holds at the end is the run's output.
  bool outputToStalledPipe = false;
  // Standard output is this file instead of the harness's own (/dev/full, a
  // file on an OwnFileSystem); out is what it holds at the end when it is a
  // regular file, else nothing.
  std::string outputFile;
  // Standard output is a pipe whose reader has left before the run writes
  // (as `| head` that has its lines).
  bool outputReaderGone = false;
  // A limit of the run's address space in bytes (ulimit -v), -1 for none.
  long addressSpaceLimit = -1;
  // The run may use the first this many of the cores the test may use (0:
  // all of them).
  int cores = 0;
  // Standard output is a pipe that the test reads while the run goes on.
  bool outputToPipe = false;
  // The test build of the program under test instead of the program, with
  // these settings ("NAME=value") in its environment.
  std::vector<std::string> testBuildSettings;
};

// A run started in the background; Wait() collects it.
class Started {
 public:
  Started(int pid, std::string outName, int outPipe = -1, std::string outputFile = "",
          bool readAlong = false)
      : pid_(pid),
        outName_(std::move(outName)),
        outPipe_(outPipe),
        outputFile_(std::move(outputFile)),
        readAlong_(readAlong) {}
  int Pid() const { return pid_; }
  // Polls the condition while the run goes on; once it holds (or after two
  // minutes) the run gets the signal. InterruptWhen sends SIGINT, as Ctrl-C.
  void SignalWhen(const std::function<bool()>& condition, int signalNumber) const;
  // As SignalWhen, and then the signal again and again, as fast as it can
  // be sent, until the run has ended (or for two minutes at most).
  void SignalRepeatedlyWhen(const std::function<bool()>& condition, int signalNumber) const;
  void InterruptWhen(const std::function<bool()>& condition) const;
  // Waits for the end of the run, at most the given seconds; a run still
  // going then is killed (signal 9) and timedOut is set.
  RunResult Wait(int seconds, bool* timedOut = nullptr);
  // Standard output a stalled pipe (RunOptions::outputToStalledPipe): the
  // bytes it holds now, and the most it can hold.
  std::size_t StalledOutputHeld() const;
  std::size_t StalledOutputCapacity() const;
  // From now on a reader takes everything from the stalled pipe, until the
  // run has closed it (a minute at most); Wait gives these bytes first.
  void ReadStalledOutput();

 private:
  int pid_;
  std::string outName_;
  int outPipe_;             // the reading end of a piped standard output, or -1
  std::string taken_;       // what ReadStalledOutput took
  std::string outputFile_;  // RunOptions::outputFile
  bool readAlong_;          // the pipe is read while the run goes on, else at its end
};

// Another program holds a file open for as long as this lives: as a writer,
// which lets nobody else open it, or as a reader, which lets others read it.
// On POSIX the lock of such a program (flock, exclusive or shared); against
// a Windows build a Windows program that opened the file with the sharing of
// a writer (none) or of a reader (reading only).
class HeldFile {
 public:
  enum class As { Writer, Reader };
  explicit HeldFile(const std::string& path, As as = As::Writer);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

 private:
  int descriptor_ = -1;   // the lock, on POSIX
  int holderInput_ = -1;  // the holder ends when this closes
  int holder_ = -1;       // its process
};

class Scratch {
 public:
  Scratch();
  ~Scratch();  // removes the directory unless a test failed
  const std::string& Path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }
  void Write(std::string_view name, std::string_view bytes) const;
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;
  RunResult Run(const std::vector<std::string>& arguments, const RunOptions& options = {}) const;
  // Starts a run and returns at once.
  Started Start(const std::vector<std::string>& arguments, const RunOptions& options = {}) const;

 private:
  std::string path_;
};

// A small file system of its own (a tmpfs) mounted on a scratch folder for
// as long as this lives, root only: a full disk that the programs of any
// system meet as such, or one made read-only or out of directory entries.
// Declared after the Scratch, so that it is unmounted first.
class OwnFileSystem {
 public:
  // options as for mount: "size=64k", "size=1m,nr_inodes=64"
  OwnFileSystem(const Scratch& scratch, const char* options);
  ~OwnFileSystem();
  OwnFileSystem(const OwnFileSystem&) = delete;
  OwnFileSystem& operator=(const OwnFileSystem&) = delete;
  bool Mounted() const { return mounted_; }
  // Why it is not mounted.
  const std::string& Why() const { return why_; }
  bool MakeReadOnly();
  // Creates files until no directory entry is left; false if that never came.
  bool UseUpEntries();

 private:
  std::string path_;
  std::string why_;
  bool mounted_ = false;
};

// Lines joined, each ended by CR LF.
std::string Lines(const std::vector<std::string>& lines);

// What makes a value slow to convert: a chain of nested marks
// ("<Ab<Aa>Aa>Ab" for a chain of two) to end it with, and the lines of
// spaltier.snd that delete the innermost pair of marks, then the next, each
// by a pair of its own, so that the value is looked through again for each
// pair of the chain. The deletions show nothing, and the value is stored
// without the chain.
struct SlowChain {
  std::string marks;
  std::string pairs;
};
SlowChain MakeSlowChain(int length);
// Waits until the condition holds, at most the given seconds.
template <typename Condition>
bool WaitFor(Condition condition, int seconds = 60) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Describes a run for failure messages.
std::string Describe(const Scratch& scratch, const RunResult& result);
// True when text matches the regular expression (ECMAScript, whole text).
bool Matches(const std::string& text, const std::string& pattern);
// Escapes a literal for use inside a pattern.
std::string Literal(std::string_view text);

}  // namespace e2e

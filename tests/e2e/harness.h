// Runs the built spaltier in a fresh scratch directory and reads back what it
// wrote: exit status, standard output (redirected, so stream mode) and files.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// The three banner lines, as the console writes them.
extern const std::string Banner;
// The pattern of the location part of an error report line.
extern const std::string LocationPattern;

struct RunResult {
  int status = -1;  // exit status, or 128 + signal (a sanitizer finding: 99 or 98)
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
};

// A run started in the background; Wait() collects it.
class Started {
 public:
  Started(int pid, std::string outName) : pid_(pid), outName_(std::move(outName)) {}
  int Pid() const { return pid_; }
  // Polls the condition while the run goes on; once it holds (or after two
  // minutes) the run gets an interrupt signal, as from Ctrl-C.
  void InterruptWhen(const std::function<bool()>& condition) const;
  // Waits for the end of the run, at most the given seconds; a run still
  // going then is killed (status 128 + 9) and timedOut is set.
  RunResult Wait(int seconds, bool* timedOut = nullptr);

 private:
  int pid_;
  std::string outName_;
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

// Lines joined, each ended by CR LF.
std::string Lines(const std::vector<std::string>& lines);
// Describes a run for failure messages.
std::string Describe(const Scratch& scratch, const RunResult& result);
// True when text matches the regular expression (ECMAScript, whole text).
bool Matches(const std::string& text, const std::string& pattern);
// Escapes a literal for use inside a pattern.
std::string Literal(std::string_view text);

}  // namespace e2e

/*
 * Runs the program under test in a throwaway folder and collects what it printed and how it ended.
 * Scratch::Start forks a child, arranges its descriptors, limits and environment, and hands back a
 * Started; Started::Wait collects the child, its output and its status into a RunResult.
 * Scratch::Run joins the two and repeats a start that failed under Wine. Signals and pipe readings
 * belong between Start and Wait, because Wait reaps the child and closes the pipe. Environment
 * variables choose between a POSIX and a Windows run, and the text helpers at the end build and
 * match expected output.
 */
#include "harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace e2e {

const std::string VersionLine =
    "Version " SPALTIER_PROJECT_VERSION " vom 31.12.2026, freie Software der SPALTIER-Entwickler";

std::string BannerOf(bool windows) {
  return "SPALTIER - Texttabellen in CSV Tabellen umwandeln.\r\n" + VersionLine + "\r\n" +
         (windows ? "Anleitung: ANLEITUNG.TXT neben spaltier.exe, Kurzhilfe: spaltier /?\r\n"
                  : "Anleitung: man spaltier\r\n");
}

// Initialised after VersionLine because it stands below it in the same file; moved above it,
// BannerOf would read a string that is not constructed yet.
const std::string Banner = BannerOf(UnderWindows());

const std::string LocationPattern =
    " in Zeile Keine Zeilennummer in Modul SPALTIER an Adresse [0-9A-F]{4}:[0-9A-F]{4}";

// An empty variable counts as unset, so the built-in path is used then too.
std::string ProgramPath() {
  const char* chosen = std::getenv("SPALTIER_E2E_PROGRAM");
  return chosen != nullptr && *chosen != '\0' ? chosen : SPALTIER_BINARY;
}

std::string NativeProgramPath() { return SPALTIER_BINARY; }

std::string TestBuildPath() {
  if (!UnderWindows()) return SPALTIER_PIECES_BINARY;
  const char* chosen = std::getenv("SPALTIER_E2E_TEST_BUILD");
  return chosen != nullptr ? chosen : "";
}

// Compares the whole value: anything but exactly "windows", unset included, means a POSIX run.
bool UnderWindows() {
  const char* system = std::getenv("SPALTIER_E2E_SYSTEM");
  return system != nullptr && std::string_view(system) == "windows";
}

// True tells the caller to leave the test out. The lengths go to printf as well because a
// string_view need not end in a null byte.
bool LeaveOutUnlessPosix(std::string_view what, std::string_view needs) {
  if (!UnderWindows()) return false;
  std::printf("[ LEFT OUT ] %.*s: POSIX only, needs %.*s\n", static_cast<int>(what.size()),
              what.data(), static_cast<int>(needs.size()), needs.data());
  return true;
}

// On POSIX the lock is taken in this process, without waiting, so a file that is already locked
// fails the test instead of hanging it. For a Windows run a helper process holds the file, and the
// constructor returns only after the helper has reported or closed its output.
HeldFile::HeldFile(const std::string& path, As as) {
  if (!UnderWindows()) {
    descriptor_ = open(path.c_str(), (as == As::Writer ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    EXPECT_GE(descriptor_, 0) << path;
    EXPECT_EQ(flock(descriptor_, (as == As::Writer ? LOCK_EX : LOCK_SH) | LOCK_NB), 0) << path;
    return;
  }
  const char* holder = std::getenv("SPALTIER_E2E_HOLDER");
  if (holder == nullptr || *holder == '\0') {
    ADD_FAILURE() << "SPALTIER_E2E_HOLDER names no program to hold " << path;
    return;
  }
  int toHolder[2], fromHolder[2];
  // Close-on-exec leaves the helper only the copies that dup2 puts on 0 and 1. Had it inherited
  // the write end of its own input, it could not see that input end when the destructor closes
  // this side.
  if (pipe2(toHolder, O_CLOEXEC) != 0 || pipe2(fromHolder, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no pipe";
    return;
  }
  std::filesystem::path file(path);
  pid_t child = fork();
  if (child == 0) {
    if (chdir(file.parent_path().c_str()) != 0) _exit(127);
    dup2(toHolder[0], 0);
    dup2(fromHolder[1], 1);
    std::string program = holder, name = file.filename().string();
    std::string mode = as == As::Writer ? "writer" : "reader";
    char* argv[] = {program.data(), mode.data(), name.data(), nullptr};
    execv(program.c_str(), argv);
    _exit(127);
  }
  close(toHolder[0]);
  // With this copy open, the loop below would wait forever for a helper that ended without a word;
  // closed, read returns 0 and the expectation reports it.
  close(fromHolder[1]);
  holder_ = child;
  holderInput_ = toHolder[1];
  std::string said;
  char c;
  while (said.find('\n') == std::string::npos && read(fromHolder[0], &c, 1) == 1) said += c;
  close(fromHolder[0]);
  EXPECT_EQ(said, "held\n") << "the holder of " << path << " did not take it";
}

HeldFile::~HeldFile() {
  if (descriptor_ >= 0) close(descriptor_);
  // Closing comes before waiting: the end of its input is the only notice given to the helper
  // here, and waitpid blocks until it has ended.
  if (holderInput_ >= 0) close(holderInput_);
  if (holder_ > 0) {
    int status = 0;
    waitpid(holder_, &status, 0);
  }
}

// Runs the chosen attrib program inside the file's folder with the bare file name, so no POSIX
// path has to be understood by it. Anything but exit status 0 fails the test as well as returning
// false.
bool ChangeAttributes(const std::string& path, const std::string& change) {
  const char* attrib = std::getenv("SPALTIER_E2E_ATTRIB");
  if (!UnderWindows() || attrib == nullptr || *attrib == '\0') {
    ADD_FAILURE() << "SPALTIER_E2E_ATTRIB names no attrib to change " << path;
    return false;
  }
  std::filesystem::path file(path);
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_RDWR);
    if (null < 0 || chdir(file.parent_path().c_str()) != 0) _exit(127);
    dup2(null, 0);
    dup2(null, 1);
    std::string program = attrib, what = change, name = file.filename().string();
    char* argv[] = {program.data(), what.data(), name.data(), nullptr};
    execv(program.c_str(), argv);
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "attrib " << change << " " << path << " failed";
    return false;
  }
  return true;
}

bool WindowsCanName(std::string_view name) {
  // The range test comes first, which also keeps a null byte away from strchr; strchr would find
  // it as the end of the list.
  for (char c : name) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte > 127 || std::strchr("<>:\"|?*", c) != nullptr) return false;
  }
  return true;
}

Scratch::Scratch() {
  std::string pattern = (std::filesystem::temp_directory_path() / "spaltier-e2e-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern holds the real folder name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

Scratch::~Scratch() {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  if (test != nullptr && test->result()->Failed()) return;  // kept for a look
  std::error_code ignored;
  // The error_code overload reports trouble instead of throwing, which a destructor must not do.
  std::filesystem::remove_all(path_, ignored);
}

void Scratch::Write(std::string_view name, std::string_view bytes) const {
  std::ofstream file(File(name), std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Scratch::Read(std::string_view name) const {
  std::ifstream file(File(name), std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

bool Scratch::Exists(std::string_view name) const {
  // symlink_status does not follow links, so a link whose target is missing still counts as
  // existing.
  return std::filesystem::exists(std::filesystem::symlink_status(File(name)));
}

namespace {

std::string Slurp(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

}  // namespace

Started Scratch::Start(const std::vector<std::string>& arguments, const RunOptions& options) const {
  static int started = 0;
  // The captured streams lie beside the scratch folder, not in it, so listings of the folder show
  // none of them and a file system mounted over it loses no space to them. For a folder /tmp/x the
  // first run gets /tmp/x/../x.1.out; the counter keeps several runs in one folder apart.
  std::string outName = path_ + "/../" + std::filesystem::path(path_).filename().string() + "." +
                        std::to_string(++started) + ".out";
  std::string errName = outName + ".err";
  std::string inName = outName + ".in";
  {
    std::ofstream in(inName, std::ios::binary | std::ios::trunc);
    in << options.input;
  }
  int stalled[2] = {-1, -1};
  if ((options.outputToStalledPipe || options.outputReaderGone || options.outputToPipe) &&
      pipe2(stalled, O_CLOEXEC) != 0) {
    throw std::runtime_error("no pipe for standard output");
  }
  if (options.outputReaderGone) {
    // Closed before the fork, so that no process holds a read end and the child's first write
    // already meets a broken pipe.
    close(stalled[0]);
    stalled[0] = -1;
  }
  const std::string outputFile = options.outputFile.empty() ? outName : options.outputFile;
  pid_t child = fork();
  if (child == 0) {
    if (chdir(path_.c_str()) != 0) _exit(127);
    int in = open(inName.c_str(), O_RDONLY);
    int out =
        stalled[1] >= 0 ? stalled[1] : open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Follows the dup2 calls, which would otherwise open these descriptors again.
    for (int closed : options.closed) close(closed);
    // Set after the capture files are created, so the tested mask affects only files the program
    // makes itself. Like the limits and the processor set below, it outlasts execv.
    umask(static_cast<mode_t>(options.umask));
    if (options.fileSizeLimit >= 0) {
      rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                   static_cast<rlim_t>(options.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.cores > 0) {
      cpu_set_t allowed, chosen;
      CPU_ZERO(&chosen);
      if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) _exit(127);
      // Takes the lowest-numbered processors this process may use: with 2, 3 and 5 allowed and two
      // cores wanted, it picks 2 and 3. If fewer are allowed than wanted, it takes them all.
      int left = options.cores;
      for (int cpu = 0; cpu < CPU_SETSIZE && left > 0; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
          CPU_SET(cpu, &chosen);
          --left;
        }
      }
      if (sched_setaffinity(0, sizeof chosen, &chosen) != 0) _exit(127);
    }
    if (options.addressSpaceLimit >= 0) {
      rlimit limit{static_cast<rlim_t>(options.addressSpaceLimit),
                   static_cast<rlim_t>(options.addressSpaceLimit)};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    }
    // A sanitizer finding must not pass for a stop, which exits with 1 too.
    setenv("ASAN_OPTIONS", "exitcode=99", 0);
    // The last argument 0 keeps a value that is already in the environment, whereas the 1 in the
    // calls below replaces it.
    setenv("UBSAN_OPTIONS", "exitcode=98:print_stacktrace=1", 0);
    std::vector<char*> argv;
    // Later choices win: pieceBytes and textStore replace the program with the pieces build, and
    // crash or testBuildSettings then replace that with TestBuildPath. The variables set on the
    // way stay set.
    std::string program = options.program.empty() ? ProgramPath() : options.program;
    if (!options.pieceBytes.empty()) {
      program = SPALTIER_PIECES_BINARY;
      setenv("SPALTIER_PIECE_BYTES", options.pieceBytes.c_str(), 1);
    }
    if (!options.textStore.empty()) {
      program = SPALTIER_PIECES_BINARY;
      setenv("SPALTIER_TEXT_STORE", options.textStore.c_str(), 1);
    }
    if (!options.crash.empty()) {
      program = TestBuildPath();
      setenv("SPALTIER_CRASH", options.crash.c_str(), 1);
    }
    if (!options.testBuildSettings.empty()) program = TestBuildPath();
    for (const std::string& setting : options.testBuildSettings) {
      // Splits at the first equals sign, so "A=b=c" sets A to "b=c".
      std::size_t equals = setting.find('=');
      setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
    argv.push_back(program.data());
    // execv wants writable character pointers, and the arguments are const. The copies must not
    // change once argv points into them.
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only if execv failed. _exit ends the child without flushing stdio buffers or running
    // exit handlers inherited from the test process; the run then shows exit status 127.
    _exit(127);
  }
  // The parent must give up its write end, or reading the pipe would never come to an end of file
  // after the child has gone.
  if (stalled[1] >= 0) close(stalled[1]);
  // Only the read end becomes non-blocking, so Wait can alternate between reading and checking the
  // child; the child's own writes still block on a full pipe.
  if (options.outputToPipe) fcntl(stalled[0], F_SETFL, fcntl(stalled[0], F_GETFL) | O_NONBLOCK);
  return Started(child, outName, stalled[0], options.outputFile, options.outputToPipe);
}

void Started::InterruptWhen(const std::function<bool()>& condition) const {
  SignalWhen(condition, SIGINT);
}

namespace {

// Looked at without collecting it: Wait does that.
bool HasEnded(int pid) {
  // Zeroed because waitid with WNOHANG also returns 0 when nothing has ended; a process id of 0
  // then tells that case from a real end.
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

}  // namespace

void Started::SignalWhen(const std::function<bool()>& condition, int signalNumber) const {
  // After two minutes the signal is sent even if the condition never held, so a run that missed
  // its moment is still interrupted.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (;;) {
    if (HasEnded(pid_)) return;
    if (condition() || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The child has not been reaped yet, so its process id cannot have passed to another process; if
  // it ended just now, the signal has no effect.
  kill(pid_, signalNumber);
}

// After the first signal it keeps sending without a pause, so further ones arrive while the
// program is still dealing with earlier ones. It stops when the run ends or after another two
// minutes.
void Started::SignalRepeatedlyWhen(const std::function<bool()>& condition, int signalNumber) const {
  SignalWhen(condition, signalNumber);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!HasEnded(pid_) && std::chrono::steady_clock::now() < deadline) kill(pid_, signalNumber);
}

// Call it once: it reaps the child, closes the pipe and deletes the capture files. A run still
// going after the given seconds is killed and reported through timedOut, with SIGKILL as its
// signal.
RunResult Started::Wait(int seconds, bool* timedOut) {
  RunResult result;
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool ended = false;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      ended = true;
      break;
    }
    char block[65536];
    // A pipe holds a limited amount, so a program with more output would block for good if nobody
    // read along. Without readAlong_ the pipe is left to fill, and the loop only sleeps and checks
    // the child.
    ssize_t got = readAlong_ ? read(outPipe_, block, sizeof block) : 0;
    if (got > 0) {
      result.out.append(block, static_cast<std::size_t>(got));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (!ended) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  if (timedOut != nullptr) *timedOut = !ended;
  if (WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  if (outPipe_ >= 0) {
    // The run has ended: what the pipe holds is all it will hold, behind
    // what was taken from it before.
    result.out.insert(0, taken_);
    // Non-blocking, so that a left-over process with the write end still open cannot stall the
    // loop below; read then fails and the loop ends.
    fcntl(outPipe_, F_SETFL, fcntl(outPipe_, F_GETFL) | O_NONBLOCK);
    char block[4096];
    for (ssize_t got; (got = read(outPipe_, block, sizeof block)) > 0;) {
      result.out.append(block, static_cast<std::size_t>(got));
    }
    close(outPipe_);
    outPipe_ = -1;
  } else if (outputFile_.empty()) {
    result.out = Slurp(outName_);
  } else if (std::filesystem::is_regular_file(outputFile_)) {
    result.out = Slurp(outputFile_);
  }
  result.err = Slurp(outName_ + ".err");
  std::remove(outName_.c_str());
  std::remove((outName_ + ".err").c_str());
  std::remove((outName_ + ".in").c_str());
  return result;
}

// The bytes waiting unread in the pipe, or 0 without a pipe. Compared with StalledOutputCapacity
// it shows how close the writer is to blocking.
std::size_t Started::StalledOutputHeld() const {
  int held = 0;
  if (outPipe_ < 0 || ioctl(outPipe_, FIONREAD, &held) != 0) return 0;
  return static_cast<std::size_t>(held);
}

std::size_t Started::StalledOutputCapacity() const {
  int capacity = outPipe_ < 0 ? -1 : fcntl(outPipe_, F_GETPIPE_SZ);
  return capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
}

// Empties the pipe until its writers have closed it, for one minute at most. The bytes go to
// taken_, which Wait later puts in front of what it reads itself.
void Started::ReadStalledOutput() {
  if (outPipe_ < 0) return;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  char block[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd watch{outPipe_, POLLIN, 0};
    // A timeout or an error leads back to the deadline check. The closing of the last writer also
    // wakes poll, although only POLLIN is asked for, and read then returns 0.
    if (poll(&watch, 1, 100) <= 0) continue;
    ssize_t got = read(outPipe_, block, sizeof block);
    if (got <= 0) return;  // every writer has closed it
    taken_.append(block, static_cast<std::size_t>(got));
  }
}

RunResult Scratch::Run(const std::vector<std::string>& arguments, const RunOptions& options) const {
  // Under Wine a start can fail before the program runs at all: the program
  // always writes its banner first, so a failing run without a byte on an
  // open standard output never began and is started once more.
  bool outputOpen =
      std::find(options.closed.begin(), options.closed.end(), 1) == options.closed.end();
  for (int attempt = 1;; ++attempt) {
    Started started = Start(arguments, options);
    if (options.interruptWhen) started.InterruptWhen(options.interruptWhen);
    // Long enough for every table of the tests, in the sanitizer build too.
    // A run that had to be ended is a hang: never started again.
    bool timedOut = false;
    RunResult result = started.Wait(600, &timedOut);
    // The test build in pieces is built for this machine: its banner points
    // to the manual page, where a Windows build's points to the text beside
    // it, and is taken as the banner of the program under test.
    const std::string nativeBanner = BannerOf(false);
    // These two options select the pieces build for this machine even in a Windows run, so its
    // banner needs the exchange below.
    bool native = !options.pieceBytes.empty() || !options.textStore.empty();
    if (native && result.out.starts_with(nativeBanner)) {
      result.out = Banner + result.out.substr(nativeBanner.size());
    }
    bool neverBegan = !timedOut && result.status != 0 && result.out.empty() && outputOpen;
    // A POSIX run is returned at the first attempt; under Windows there are at most three starts,
    // and the third result is returned whatever it is.
    if (!UnderWindows() || !neverBegan || attempt == 3) return result;
    std::printf("[ NOTE ] Wine started no program (status %d, signal %d); starting it again\n",
                result.status, result.signal);
  }
}

// Mounts over the scratch folder, so files written there earlier are hidden until the unmount.
// Declare it after its Scratch: it is then destroyed first, and the folder is no longer a mount
// point when Scratch removes it. On failure why_ holds the reason and nothing is mounted.
OwnFileSystem::OwnFileSystem(const Scratch& scratch, const char* options) : path_(scratch.Path()) {
  if (geteuid() != 0) {
    why_ = "needs root to mount a small tmpfs";
  } else if (mount("tmpfs", path_.c_str(), "tmpfs", 0, options) != 0) {
    why_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
  } else {
    mounted_ = true;
  }
}

OwnFileSystem::~OwnFileSystem() {
  // MNT_DETACH takes the mount out of the tree even while something still uses it.
  if (mounted_) umount2(path_.c_str(), MNT_DETACH);
}

bool OwnFileSystem::MakeReadOnly() {
  // The kernel refuses this while a file there is open for writing, and the result is then false.
  return mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// Creates empty files, which use up entries rather than data space, until the file system reports
// that it is full. Any other error, such as a filler name that exists already, gives false, and so
// does room for all 10000.
bool OwnFileSystem::UseUpEntries() {
  for (int i = 0; i < 10000; ++i) {
    std::string name = path_ + "/.filler" + std::to_string(i);
    int handle = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (handle < 0) return errno == ENOSPC;
    close(handle);
  }
  return false;
}

// Each line gets its own line end, the last included: two empty strings give "\r\n\r\n", and an
// empty list gives an empty text.
std::string Lines(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += line + "\r\n";
  return joined;
}

// Nests the marks so that taking out one pair brings the next together. Length 3 gives marks
// "<Ac<Ab<Aa>Aa>Ab>Ac" and the pairs "<Aa>Aa", "<Ab>Ab", "<Ac>Ac" on lines of their own; without
// "<Aa>Aa" the marks read "<Ac<Ab>Ab>Ac".
SlowChain MakeSlowChain(int length) {
  std::vector<std::string> marks;
  for (int i = 0; i < length; ++i) {
    // The second letter runs fastest: 0 gives "Aa", 25 "Az", 27 "Bb". Both stay letters up to a
    // length of 676.
    marks.push_back({static_cast<char>('A' + i / 26), static_cast<char>('a' + i % 26)});
  }
  SlowChain chain;
  for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark) chain.marks += "<" + *mark;
  for (const std::string& mark : marks) {
    chain.marks += ">" + mark;
    chain.pairs += "<" + mark + ">" + mark + "\r\n";
  }
  return chain;
}

std::string Describe(const Scratch& scratch, const RunResult& result) {
  std::ostringstream text;
  text << "folder: " << scratch.Path();
  if (result.signal != 0) {
    text << "\nended by signal " << result.signal;
  } else {
    text << "\nexit status " << result.status;
  }
  text << "\nstdout:\n" << result.out << "\nstderr:\n" << result.err;
  return text.str();
}

bool Matches(const std::string& text, const std::string& pattern) {
  // regex_match needs the pattern to cover the whole text, so extra output before or after it
  // fails.
  return std::regex_match(text, std::regex(pattern));
}

std::string Literal(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    // strchr also finds the null byte that ends its list, so the second test keeps a null byte in
    // the text from getting a backslash. "a.b" becomes "a\.b".
    if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr && c != '\0') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace e2e

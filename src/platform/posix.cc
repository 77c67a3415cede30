// The platform layer for POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <iconv.h>
#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <system_error>
#include <thread>

#include "platform/platform.h"

extern char** environ;

namespace spaltier::platform {
namespace {

// Retries a call that a signal interrupted.
template <typename Call>
auto Retry(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

std::string DirectoryOf(const std::string& name) {
  std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

// The one place where a system error code becomes a fault class.
Fault FaultOf(int error, const std::string& name) {
  switch (error) {
    case 0:
      return Fault::None;
    case ENOENT: {
      struct stat info;
      std::string directory = DirectoryOf(name);
      if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return Fault::NoPath;
      return Fault::NotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return Fault::NoPath;
    case EACCES:
    case EPERM:
    case EISDIR:
      return Fault::Denied;
    case EWOULDBLOCK:
    case ETXTBSY:
      return Fault::Locked;
    case EROFS:
      return Fault::ReadOnlyMedium;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return Fault::NoRoom;
    case EMLINK:
      return Fault::NoDirectoryRoom;
    case EMFILE:
    case ENFILE:
      return Fault::TooManyOpen;
    case ENOMEM:
      return Fault::NoMemory;
    case ENXIO:
    case ENODEV:
      return Fault::NoDevice;
    case EIO:
      return Fault::DeviceIo;
    default:
      return Fault::Other;
  }
}

std::string commandArguments;
// The print spooler of the printer echo, while it runs (below); the
// emergency ending reads it.
pid_t printerProcess = -1;

// ---- Waits on something outside ----------------------------------------------

// FIFOs, pipes and devices are opened without blocking; a call on one that
// would wait polls it together with the break pipe (WaitReady below), so
// that a break cuts the wait short.
std::vector<bool> waitable;  // by handle

bool IsWaitable(int handle) {
  return handle >= 0 && static_cast<std::size_t>(handle) < waitable.size() && waitable[handle];
}

void MarkWaitable(int handle, bool on) {
  if (handle < 0) return;
  if (static_cast<std::size_t>(handle) >= waitable.size()) {
    if (!on) return;
    waitable.resize(static_cast<std::size_t>(handle) + 1, false);
  }
  waitable[handle] = on;
}

int WaitReady(int handle, short events, int milliseconds);
bool SleepUnlessBroken(int milliseconds);

// The milliseconds until deadline, 0 once it has passed.
int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

// ---- Files ---------------------------------------------------------------

OpenResult OpenFileFor(const std::string& name, Access access) {
  // Without blocking: a FIFO opened for reading does not wait for a writer,
  // one opened for writing only says ENXIO while it has no reader.
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  flags |= access == Access::Read ? O_RDONLY : (access == Access::Write ? O_WRONLY : O_RDWR);
  int handle;
  for (;;) {
    handle = Retry([&] { return open(name.c_str(), flags); });
    if (handle >= 0 || errno != ENXIO || access != Access::Write) break;
    struct stat named;
    if (stat(name.c_str(), &named) != 0 || !S_ISFIFO(named.st_mode)) break;
    if (SleepUnlessBroken(50)) return {-1, Fault::Interrupted};
  }
  if (handle < 0) {
    // A directory opened for writing says EISDIR; for reading it opens, see below.
    return {-1, FaultOf(errno, name)};
  }
  struct stat info;
  if (fstat(handle, &info) != 0) {
    Fault fault = FaultOf(errno, name);
    close(handle);
    return {-1, fault == Fault::None ? Fault::Other : fault};
  }
  if (S_ISDIR(info.st_mode)) {
    close(handle);
    return {-1, Fault::Denied};
  }
  if (S_ISREG(info.st_mode)) {
    fcntl(handle, F_SETFL, fcntl(handle, F_GETFL) & ~O_NONBLOCK);
    // A lock that cannot be had for any reason fails the open: a run must
    // not go on without the hold that keeps other runs away.
    Fault locked = LockFile(handle, access == Access::Write);
    if (locked != Fault::None) {
      close(handle);
      return {-1, locked};
    }
  } else {
    MarkWaitable(handle, true);
  }
  return {handle, Fault::None};
}

Fault CreateFileIfAbsent(const std::string& name) {
  int handle = Retry([&] { return open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666); });
  if (handle < 0) return FaultOf(errno, name);
  close(handle);
  return Fault::None;
}

IoResult ReadBytes(int handle, char* buffer, std::size_t size) {
  bool outside = IsWaitable(handle);
  // A FIFO without a writer reads as its end: wait for bytes or a hang-up first.
  if (outside && WaitReady(handle, POLLIN, -1) < 0) return {0, Fault::Interrupted};
  for (;;) {
    ssize_t got = Retry([&] { return read(handle, buffer, size); });
    if (got < 0 && outside && errno == EAGAIN) {
      if (WaitReady(handle, POLLIN, -1) < 0) return {0, Fault::Interrupted};
      continue;
    }
    if (got < 0) return {0, FaultOf(errno, ".")};
    return {static_cast<std::size_t>(got), Fault::None};
  }
}

IoResult WriteBytes(int handle, const char* data, std::size_t size) {
  bool outside = IsWaitable(handle);
  std::size_t done = 0;
  while (done < size) {
    ssize_t put = Retry([&] { return write(handle, data + done, size - done); });
    if (put < 0 && outside && errno == EAGAIN) {
      if (WaitReady(handle, POLLOUT, -1) < 0) return {done, Fault::Interrupted};
      continue;
    }
    if (put < 0) return {done, FaultOf(errno, ".")};
    if (put == 0) return {done, Fault::NoRoom};
    done += static_cast<std::size_t>(put);
  }
  return {done, Fault::None};
}

CopyResult CopyFileData(int from, int to, std::size_t size) {
  if (IsWaitable(from) || IsWaitable(to)) return {0, Fault::None, false};
  ssize_t copied = Retry([&] { return copy_file_range(from, nullptr, to, nullptr, size, 0); });
  if (copied >= 0) return {static_cast<std::size_t>(copied), Fault::None, true};
  switch (errno) {
    case EXDEV:   // different file systems (older kernels)
    case EINVAL:  // a pipe, a device, a file system without the call
    case ENOSYS:
    case EOPNOTSUPP:
      return {0, Fault::None, false};
    default:
      return {0, FaultOf(errno, "."), true};
  }
}

Fault TruncateFile(int handle) {
  struct stat info;
  if (fstat(handle, &info) != 0) return FaultOf(errno, ".");
  if (!S_ISREG(info.st_mode)) return Fault::None;
  if (Retry([&] { return ftruncate(handle, 0); }) != 0) return FaultOf(errno, ".");
  return Fault::None;
}

Fault CloseFile(int handle) {
  MarkWaitable(handle, false);
  // close() is not retried: the descriptor is gone after EINTR on Linux.
  if (close(handle) != 0 && errno != EINTR) return FaultOf(errno, ".");
  return Fault::None;
}

SizeResult FileSize(int handle) {
  struct stat info;
  if (fstat(handle, &info) != 0) return {0, FaultOf(errno, ".")};
  return {static_cast<std::int64_t>(info.st_size), Fault::None};
}

FileIdentity HandleIdentity(int handle) {
  struct stat info;
  if (fstat(handle, &info) != 0) return {};
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

FileStamp HandleStamp(int handle) {
  struct stat info;
  if (fstat(handle, &info) != 0) return {};
  return {{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)},
          static_cast<std::int64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

Fault LockFile(int handle, bool exclusive) {
  int lock = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  if (Retry([&] { return flock(handle, lock); }) == 0) return Fault::None;
  return errno == EWOULDBLOCK ? Fault::Locked : FaultOf(errno, ".");
}

bool NameIdentity(const std::string& name, FileIdentity& identity) {
  struct stat info;
  if (stat(name.c_str(), &info) != 0) return false;
  identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return true;
}

bool IsRegularFile(const std::string& name) {
  struct stat info;
  return stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Fault RemoveFile(const std::string& name) {
  if (unlink(name.c_str()) != 0) return FaultOf(errno, name);
  return Fault::None;
}

void ReleaseFileBlocks(int handle) {
  if (handle < 0) return;
  try {
    StartDetachedThread([handle] { close(handle); });
  } catch (const std::system_error&) {
    close(handle);
  }
}

Fault RenameFile(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) return FaultOf(errno, to);
  return Fault::None;
}

OpenResult CreateUniqueFile(const std::string& prefix, std::string& name) {
  // Created like any other file (open with 0666, the user's umask applied by
  // the system), under names tried until one is free.
  static constexpr char Letters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device entropy;
  std::mt19937_64 draw(
      (static_cast<std::uint64_t>(entropy()) << 32) ^ entropy() ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      static_cast<std::uint64_t>(getpid()));
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string candidate = prefix;
    for (int i = 0; i < 6; ++i) candidate += Letters[draw() % (sizeof Letters - 1)];
    int handle = Retry([&] {
      return open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    });
    if (handle >= 0) {
      name = candidate;
      return {handle, Fault::None};
    }
    if (errno != EEXIST) return {-1, FaultOf(errno, candidate)};
  }
  return {-1, Fault::Other};
}

UnnamedResult CreateUnnamedFile(const std::string& name) {
#if defined(O_TMPFILE)
  std::string directory = DirectoryOf(name);
  int handle =
      Retry([&] { return open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666); });
  if (handle >= 0) return {handle, Fault::None, true};
  switch (errno) {
    case EOPNOTSUPP:  // the file system has no unnamed files
    case EISDIR:      // the system does not know the flag
    case EINVAL:
      return {-1, Fault::None, false};
    default:
      return {-1, FaultOf(errno, name), true};
  }
#else
  (void)name;
  return {-1, Fault::None, false};
#endif
}

Fault NameUnnamedFile(int handle, const std::string& name) {
  std::string self = "/proc/self/fd/" + std::to_string(handle);
  int linked = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
  if (linked != 0 && errno == ENOENT) {
    // No /proc: the handle itself, which needs more rights.
    linked = linkat(handle, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
  }
  if (linked == 0) return Fault::None;
  return errno == EEXIST ? Fault::Exists : FaultOf(errno, name);
}

std::vector<std::string> MatchFiles(const std::string& pattern) {
  std::vector<std::string> names;
  std::string directory = DirectoryOf(pattern);
  std::size_t slash = pattern.rfind('/');
  std::string last = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) return names;
  while (dirent* entry = readdir(listing)) {
    if (entry->d_name[0] == '.') continue;
    if (fnmatch(last.c_str(), entry->d_name, FNM_NOESCAPE | FNM_PERIOD) != 0) continue;
    std::string full =
        slash == std::string::npos ? std::string(entry->d_name) : directory + "/" + entry->d_name;
    if (IsRegularFile(full)) names.push_back(full);
  }
  closedir(listing);
  return names;
}

// ---- Command line and clock ----------------------------------------------

void OpenClosedStandardDescriptors() {
  for (int standard = 0; standard <= 2; ++standard) {
    if (fcntl(standard, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is the closed one.
    int opened = open("/dev/null", standard == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != standard) close(opened);
  }
}

std::string CommandArguments() { return commandArguments; }

void SetCommandArguments(int argc, char** argv) {
  commandArguments.clear();
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandArguments += ' ';
    commandArguments += argv[i];
  }
}

ClockReading LocalClock() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm local;
  localtime_r(&now.tv_sec, &local);
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          static_cast<int>(now.tv_nsec / 10000000)};
}

// ---- Standard output and the terminal --------------------------------------

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

std::string TerminalCharacterSet() {
  // The terminal's character set is the one of the user's locale.
  locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return "";
  const char* codeset = nl_langinfo_l(CODESET, user);
  std::string name = codeset != nullptr ? codeset : "";
  freelocale(user);
  return name;
}

namespace {
bool screenControlRefused = false;
}  // namespace

void RefuseScreenControl() { screenControlRefused = true; }

// Waits on pipes and devices take no thread here.
void RefuseTransferThreads() {}

int OpenHandleCount() {
  int count = 0;
  long bound = sysconf(_SC_OPEN_MAX);
  if (bound < 0 || bound > 65536) bound = 65536;
  for (int descriptor = 0; descriptor < bound; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) != -1) ++count;
  }
  return count;
}

bool TerminalHasScreenControl() {
  const char* kind = std::getenv("TERM");
  return !screenControlRefused && kind != nullptr && *kind != '\0' &&
         std::strcmp(kind, "dumb") != 0;
}

void PrepareScreen() {}

std::vector<std::string> ConvertFromUtf8(const std::vector<std::string>& texts,
                                         const std::string& characterSet) {
  std::vector<std::string> converted(texts.size());
  iconv_t converter = iconv_open(characterSet.c_str(), "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return converted;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string in = texts[i];
    char out[64];
    char* from = in.data();
    std::size_t left = in.size();
    char* to = out;
    std::size_t room = sizeof out;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    // A character that the set lacks stops the conversion (EILSEQ); so does
    // one for which glibc would give a look-alike, which is no failure there.
    std::size_t done = iconv(converter, &from, &left, &to, &room);
    if (done == 0 && left == 0 &&
        iconv(converter, nullptr, nullptr, &to, &room) != static_cast<std::size_t>(-1)) {
      converted[i].assign(out, static_cast<std::size_t>(to - out));
    }
  }
  iconv_close(converter);
  return converted;
}

namespace {

// The terminal on standard output, opened once more for the run's own
// writes, without blocking: standard output is shared with other programs
// and stays blocking, but a terminal whose output is stopped (Ctrl+S) must
// hold the run only in a wait that a break ends, never inside a write. -1
// until it is opened, and where it cannot be (the run then writes to
// standard output itself). Set by the run's thread, read by the handlers.
std::atomic<int> terminalOutput{-1};

// Opens terminalOutput on the first call; the descriptor the run writes the
// terminal's bytes to.
int OwnTerminalOutput() {
  static bool tried = false;
  if (!tried) {
    tried = true;
    char name[256];
    struct stat standard, own;
    if (isatty(STDOUT_FILENO) == 1 && ttyname_r(STDOUT_FILENO, name, sizeof name) == 0 &&
        fstat(STDOUT_FILENO, &standard) == 0) {
      int opened = Retry([&] { return open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
      // The same terminal, not another one of that name.
      if (opened >= 0 && fstat(opened, &own) == 0 && own.st_rdev == standard.st_rdev) {
        terminalOutput = opened;
      } else if (opened >= 0) {
        close(opened);
      }
    }
  }
  int own = terminalOutput.load();
  return own >= 0 ? own : STDOUT_FILENO;
}

}  // namespace

OutputResult WriteStandardOutput(std::string_view bytes, std::size_t& written, int milliseconds,
                                 Fault& fault) {
  written = 0;
  fault = Fault::None;
  // Only a pipe, a socket or a terminal has a reader to wait for; a file or
  // a device such as /dev/null takes the bytes as they come.
  static const bool reader = [] {
    struct stat info;
    if (fstat(STDOUT_FILENO, &info) != 0) return false;
    return S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || isatty(STDOUT_FILENO) == 1;
  }();
  if (!reader) {
    IoResult put = WriteBytes(STDOUT_FILENO, bytes.data(), bytes.size());
    written = put.bytes;
    fault = put.fault;
    return put.fault == Fault::None ? OutputResult::Done : OutputResult::Failed;
  }
  // A pipe or a terminal may take no more for as long as its reader likes.
  // Each write waits for room first, beside the breaks, and is no larger
  // than what a pipe with room takes at once; a terminal is written through
  // the run's own description, which never blocks.
  int handle = isatty(STDOUT_FILENO) == 1 ? OwnTerminalOutput() : STDOUT_FILENO;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (written < bytes.size()) {
    int bound = milliseconds < 0 ? -1 : RemainingMs(deadline);
    if (WaitReady(handle, POLLOUT, bound) <= 0) return OutputResult::Broken;
    std::size_t piece = std::min<std::size_t>(bytes.size() - written, PIPE_BUF);
    ssize_t put = Retry([&] { return write(handle, bytes.data() + written, piece); });
    if (put < 0 && errno == EAGAIN) continue;
    if (put < 0 && errno == EPIPE) return OutputResult::Gone;
    if (put <= 0) {
      fault = put < 0 ? FaultOf(errno, ".") : Fault::Other;
      return OutputResult::Failed;
    }
    written += static_cast<std::size_t>(put);
  }
  return OutputResult::Done;
}

void WriteStandardError(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = Retry([&] { return write(STDERR_FILENO, bytes.data(), bytes.size()); });
    if (put <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

namespace {

// ---- The terminal's state, and giving it back ------------------------------
// Kept in plain variables that a signal handler may read: the emergency
// ending of a signal gives the terminal back with async-signal-safe calls only.

termios savedTerminal;
std::atomic<bool> terminalChanged{false};

// Calls start, which starts a thread, with SIGTSTP held off on this thread:
// the new thread begins with it held off and never takes it.
template <typename Start>
void WithoutStops(Start start) {
  sigset_t stops, before;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTSTP);
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  try {
    start();
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}
std::atomic<bool> scrollingLimited{false};
// Saves the cursor, gives the terminal its full scrolling region (which puts
// the cursor home) and puts the cursor back.
constexpr char FullScrolling[] =
    "\x1b"
    "7\x1b[r\x1b"
    "8";

// How long a control sequence waits in all for a terminal that takes no
// more (its output stopped by Ctrl+S); then it is dropped.
constexpr int TerminalWaitMs = 1000;

// Writes bytes to the terminal on standard output, waiting for room at most
// TerminalWaitMs in all; async-signal-safe, for the handlers. A terminal
// whose output stays stopped so long does not get them.
void WriteToTerminal(const char* bytes, std::size_t size) {
  int handle = terminalOutput.load();
  if (handle < 0) handle = STDOUT_FILENO;
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (size > 0) {
    ssize_t put = write(handle, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno == EAGAIN) {
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      long waited = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
      if (waited >= TerminalWaitMs) return;
      pollfd watch{handle, POLLOUT, 0};
      poll(&watch, 1, static_cast<int>(TerminalWaitMs - waited));
      continue;
    }
    if (put <= 0) return;
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
}

// The same from the run's own thread, waiting at most milliseconds (-1: no
// bound, as the console's output); the wait also ends with a break. Gives
// the number of bytes left unwritten.
std::size_t WriteToTerminalFromRun(const char* bytes, std::size_t size, int milliseconds) {
  int handle = OwnTerminalOutput();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (size > 0) {
    ssize_t put = Retry([&] { return write(handle, bytes, size); });
    if (put < 0 && errno == EAGAIN) {
      int bound = milliseconds < 0 ? -1 : RemainingMs(deadline);
      if (WaitReady(handle, POLLOUT, bound) <= 0) return size;
      continue;
    }
    if (put <= 0) return size;
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return 0;
}

// Hands bytes for the terminal that it would not take in time (its output
// stopped by Ctrl+S) to a process of their own, which waits for the
// terminal as long as it takes and then ends; the run ends meanwhile.
void HandOnToTerminal(const char* bytes, std::size_t size) {
  pid_t child = fork();
  if (child != 0) return;
  // Only async-signal-safe calls here: the process has threads. It holds
  // nothing of the run but standard output (no file, no lock), and a
  // signal ends it as any plain process.
  for (int descriptor = 0; descriptor < 1024; ++descriptor) {
    if (descriptor != STDOUT_FILENO) close(descriptor);
  }
  for (int caught : {SIGINT, SIGTERM, SIGHUP, SIGALRM, SIGTSTP, SIGCONT, SIGWINCH}) {
    signal(caught, SIG_DFL);
  }
  while (size > 0) {
    ssize_t put = write(STDOUT_FILENO, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  _exit(0);
}

// Gives the terminal its mode back. A process that was put into the
// background meanwhile may do so too: SIGTTOU is held off while it does.
void RestoreTerminalMode() {
  if (!terminalChanged.exchange(false)) return;
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &ttou, &before);
  tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void RestoreScrolling() {
  if (!scrollingLimited.exchange(false)) return;
  std::size_t left =
      WriteToTerminalFromRun(FullScrolling, sizeof FullScrolling - 1, TerminalWaitMs);
  if (left > 0) HandOnToTerminal(FullScrolling + (sizeof FullScrolling - 1 - left), left);
}

// The mode in which the key reader gets every key: no echo, no line
// editing, no signal or flow-control keys.
termios KeyMode(const termios& own) {
  termios raw = own;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// ---- Job control and a resized terminal ---------------------------------------
// A stop gives the terminal back its mode and its whole scrolling region;
// the run in the foreground again takes both back. A resized terminal has
// reset its region. The region is set again by the run itself, in line with
// its output (TakeScreenRenewal), never by a handler between two of its
// writes.

std::atomic<bool> modeToRetake{false};
std::atomic<bool> regionToRetake{false};
std::atomic<bool> screenRenewal{false};
// The key reader is stopped for good (StopKeyReader): a stop and continue
// that meet it (on another thread) never take the terminal again.
std::atomic<bool> keyboardGivenBack{false};
// A stop is under way in the handler of SIGTSTP, which takes the terminal
// again itself once it is continued.
std::atomic<bool> stopUnderWay{false};

bool InForeground(int descriptor) {
  return isatty(descriptor) == 1 && tcgetpgrp(descriptor) == getpgrp();
}

// Async-signal-safe, as all of this part.
void GiveTerminalBackForStop() {
  if (terminalChanged.exchange(false)) {
    tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    modeToRetake = true;
  }
  if (scrollingLimited.exchange(false)) {
    WriteToTerminal(FullScrolling, sizeof FullScrolling - 1);
    regionToRetake = true;
  }
}

// The mode is the key reader's: KeyMode would change nothing in it.
bool InKeyMode(const termios& mode) {
  termios keys = KeyMode(mode);
  return keys.c_lflag == mode.c_lflag && keys.c_iflag == mode.c_iflag &&
         keys.c_cc[VMIN] == mode.c_cc[VMIN] && keys.c_cc[VTIME] == mode.c_cc[VTIME];
}

// Continued: in the foreground the terminal is taken again, in the mode the
// shell gave it meanwhile, and the screen at the next output (a shell may
// have written on it); in the background it is left alone until the run is
// continued in the foreground. A stop that no handler saw (SIGSTOP) gave
// nothing back: a shell that took the terminal for it meanwhile has left it
// in its own mode, and the run takes it again as well.
// Called by the handler of SIGCONT and after the stop, on two threads at
// once maybe: the exchanges let one of them do it.
// The mode is set before terminalChanged says so, and keyboardGivenBack is
// looked at after: StopKeyReader sets that flag before it looks at
// terminalChanged, so of the two, one at least sees the other, and the one
// that takes terminalChanged back gives the terminal its own mode.
void RetakeTerminal() {
  if (InForeground(STDIN_FILENO) && !keyboardGivenBack.load()) {
    termios own;
    bool take = false;
    if (modeToRetake.exchange(false)) {
      take = tcgetattr(STDIN_FILENO, &own) == 0;
    } else if (terminalChanged.load() && tcgetattr(STDIN_FILENO, &own) == 0 && !InKeyMode(own)) {
      take = true;  // after a stop that no handler saw
    }
    if (take) {
      savedTerminal = own;
      termios raw = KeyMode(own);
      if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
        terminalChanged = true;
        if (keyboardGivenBack.load() && terminalChanged.exchange(false)) {
          tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        }
      }
    }
  }
  if (InForeground(STDOUT_FILENO) && (regionToRetake.exchange(false) || scrollingLimited.load())) {
    screenRenewal = true;
  }
}

// ---- Waits that a break cuts short -------------------------------------------

// The breaks are numbered: a wait is cut short while more breaks have come
// than the run has acted on. The pipe only wakes a wait in poll; its bytes
// say nothing of their own.
int breakPipe[2] = {-1, -1};
std::atomic<bool> waitsCut{false};
std::atomic<std::uint64_t> breaksCome{0};
std::atomic<std::uint64_t> breaksActedOn{0};

bool BreakOpen() { return breaksCome.load() != breaksActedOn.load(); }

void DrainBreakPipe() {
  char drained[64];
  while (breakPipe[0] >= 0 && read(breakPipe[0], drained, sizeof drained) > 0) {
  }
}

// Waits until handle is ready for events, at most milliseconds (-1: no
// bound; handle -1: nothing but the break). Gives 1 when it is ready, 0 at
// the bound and -1 when a break came.
int WaitReady(int handle, short events, int milliseconds) {
  // The ending of a broken run waits for nothing a break may end.
  if (waitsCut.load()) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  pollfd watch[2] = {{breakPipe[0], POLLIN, 0}, {handle, events, 0}};
  nfds_t count = handle >= 0 ? 2 : 1;
  for (;;) {
    // Drained before the count is read: a break after the count wakes the
    // poll below. A handle that is ready is taken even with a break open:
    // only a wait is cut short.
    DrainBreakPipe();
    bool broken = BreakOpen();
    int bound = broken ? 0 : (milliseconds < 0 ? -1 : RemainingMs(deadline));
    int ready = poll(watch, count, bound);
    if (ready < 0 && errno != EINTR) return 0;
    if (count == 2 && ready > 0 && watch[1].revents != 0) return 1;
    if (broken) return -1;
    if (ready == 0 && bound >= 0) return BreakOpen() ? -1 : 0;
  }
}

// Sleeps, unless a break comes first; true when it did.
bool SleepUnlessBroken(int milliseconds) {
  if (waitsCut.load()) return true;
  if (breakPipe[0] < 0) {
    SleepFor(milliseconds);
    return false;
  }
  return WaitReady(-1, 0, milliseconds) < 0;
}

// ---- The key reader ----------------------------------------------------------

int wakePipe[2] = {-1, -1};
std::thread keyThread;
KeyHandler keyHandler = nullptr;
std::atomic<bool> keyReaderRunning{false};
constexpr char WakeStop = 's';
constexpr char WakeDiscard = 'd';

// Reads keys until told to stop or the terminal is gone. The requests come
// through the wake pipe; a request to drop the typed keys is carried out here,
// between two reads, so that every key handed on before KeysDiscarded was
// read before the drop and every key after it was typed after it.
void ReadKeysUntilStopped() {
  pollfd watch[2] = {{STDIN_FILENO, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
  for (;;) {
    if (poll(watch, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watch[1].revents != 0) {
      char requests[16];
      ssize_t got = read(wakePipe[0], requests, sizeof requests);
      if (got <= 0) return;
      for (ssize_t i = 0; i < got; ++i) {
        if (requests[i] == WakeStop) return;
        tcflush(STDIN_FILENO, TCIFLUSH);
        keyHandler(KeysDiscarded);
      }
      continue;
    }
    if (watch[0].revents & POLLIN) {
      unsigned char keys[64];
      ssize_t got = read(STDIN_FILENO, keys, sizeof keys);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) return;
      for (ssize_t i = 0; i < got; ++i) keyHandler(keys[i]);
    } else if (watch[0].revents != 0) {
      return;  // the terminal is gone
    }
  }
}

void ReadKeys() {
  ReadKeysUntilStopped();
  keyReaderRunning = false;
}

void ClosePipe(int ends[2]) {
  for (int i = 0; i < 2; ++i) {
    if (ends[i] >= 0) close(ends[i]);
    ends[i] = -1;
  }
}

}  // namespace

bool TerminalIsOurs() {
  return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1 &&
         tcgetpgrp(STDIN_FILENO) == getpgrp();
}

bool ScreenIsOurs() { return isatty(STDOUT_FILENO) == 1 && tcgetpgrp(STDOUT_FILENO) == getpgrp(); }

int TerminalRows() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_row;
}

void LimitScrolling(int rows) {
  char region[32];
  int length = std::snprintf(region, sizeof region, "\x1b[1;%dr", rows);
  scrollingLimited = true;
  WriteToTerminalFromRun(region, static_cast<std::size_t>(length), -1);
}

void GiveScrollingBack() {
  regionToRetake = false;
  screenRenewal = false;
  RestoreScrolling();
}

bool TakeScreenRenewal() { return screenRenewal.exchange(false); }

bool StartKeyReader(KeyHandler handler) {
  keyboardGivenBack = false;
  if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return false;
  termios raw = KeyMode(savedTerminal);
  if (pipe2(wakePipe, O_CLOEXEC) != 0) return false;
  terminalChanged = true;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    terminalChanged = false;
    ClosePipe(wakePipe);
    return false;
  }
  keyHandler = handler;
  keyReaderRunning = true;
  try {
    WithoutStops([] { keyThread = std::thread(ReadKeys); });
  } catch (const std::exception&) {
    // No thread to be had (a process limit): the terminal stays as it was.
    keyReaderRunning = false;
    ClosePipe(wakePipe);
    RestoreTerminalMode();
    return false;
  }
  return true;
}

void StopKeyReader() {
  keyboardGivenBack = true;
  modeToRetake = false;
  if (keyThread.joinable()) {
    char wake = WakeStop;
    (void)!write(wakePipe[1], &wake, 1);
    keyThread.join();
    ClosePipe(wakePipe);
  }
  RestoreTerminalMode();
}

bool KeyReaderRunning() { return keyReaderRunning; }

void DiscardTypedKeys() {
  if (keyReaderRunning) {
    char wake = WakeDiscard;
    (void)!write(wakePipe[1], &wake, 1);
  } else if (isatty(STDIN_FILENO)) {
    tcflush(STDIN_FILENO, TCIFLUSH);
  }
}

void SleepFor(int milliseconds) {
  timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? static_cast<int>(count) : 1;
}

void StartDetachedThread(std::function<void()> body) {
  WithoutStops([&body] { std::thread(std::move(body)).detach(); });
}

struct Worker {
  pthread_t thread;
  void* stack = nullptr;  // the mapping: a guard page, then the stack
  std::size_t mapped = 0;
  void (*work)(void*) = nullptr;
  void* argument = nullptr;
};

namespace {

void* RunWorker(void* worker) {
  Worker* w = static_cast<Worker*>(worker);
  w->work(w->argument);
  return nullptr;
}

// The new thread begins with SIGTSTP held off, as every thread but the
// run's own.
bool StartsWithoutStops(Worker* worker, pthread_attr_t& attributes) {
  bool started = false;
  WithoutStops(
      [&] { started = pthread_create(&worker->thread, &attributes, RunWorker, worker) == 0; });
  return started;
}

}  // namespace

Worker* StartWorker(void (*work)(void*), void* argument) {
  // A stack the program maps itself: the system's thread library keeps the
  // stacks it made for threads that have ended, this one goes back at once.
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t mapped = WorkerStackBytes + page;
  void* stack = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (stack == MAP_FAILED) return nullptr;
  Worker* worker = new (std::nothrow) Worker;
  pthread_attr_t attributes;
  bool started = false;
  if (worker != nullptr && mprotect(stack, page, PROT_NONE) == 0 &&
      pthread_attr_init(&attributes) == 0) {
    worker->stack = stack;
    worker->mapped = mapped;
    worker->work = work;
    worker->argument = argument;
    started = pthread_attr_setstack(&attributes, static_cast<char*>(stack) + page,
                                    WorkerStackBytes) == 0 &&
              StartsWithoutStops(worker, attributes);
    pthread_attr_destroy(&attributes);
  }
  if (!started) {
    munmap(stack, mapped);
    delete worker;
    return nullptr;
  }
  return worker;
}

void JoinWorker(Worker* worker) {
  pthread_join(worker->thread, nullptr);
  munmap(worker->stack, worker->mapped);
  delete worker;
}

void ShareHeapUnderAddressLimit() {
#ifdef M_ARENA_MAX
  rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    mallopt(M_ARENA_MAX, 1);
  }
#endif
}

// ---- Signals -------------------------------------------------------------------

namespace {

constexpr int TerminationGraceSeconds = 3;

InterruptHandler interruptHandler = nullptr;
TerminationHandler terminationHandler = nullptr;
pthread_t stoppingThread;  // the one that takes SIGTSTP
// The first terminating signal, and whether a SIGTERM has come; read and
// written by the handlers in one step each.
std::atomic<int> terminationSignal{0};
std::atomic<bool> terminationAsked{false};
static_assert(std::atomic<int>::is_always_lock_free, "used in signal handlers");
static_assert(std::atomic<bool>::is_always_lock_free, "used in signal handlers");
// The file to remove at an emergency ending; a plain array, for the handler.
char removeAtEnding[4096];
std::atomic<bool> removeAtEndingSet{false};

void OnInterrupt(int) {
  int saved = errno;
  BreakWaits();
  interruptHandler();
  errno = saved;
}

// The emergency ending: the terminal given back, the unfinished file
// removed, and the process ended by the signal. Async-signal-safe.
[[noreturn]] void EndNow(int signalNumber) {
  if (terminalChanged.load()) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  if (scrollingLimited.load()) WriteToTerminal(FullScrolling, sizeof FullScrolling - 1);
  if (removeAtEndingSet.load()) unlink(removeAtEnding);
  if (printerProcess > 0) kill(printerProcess, SIGTERM);  // no spooler is left behind
  signal(signalNumber, SIG_DFL);
  // Unblocked on this thread, which then takes it (raise sends it here):
  // sigprocmask is unspecified in a process with threads.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  raise(signalNumber);
  _exit(128 + signalNumber);
}

void OnTermination(int signalNumber) {
  int saved = errno;
  // Asked twice, by a second SIGTERM: the process ends at once. A hang-up
  // is one event however often it comes (a closing terminal sends it from
  // the shell and from the system), and never asks twice. Of two signals
  // at once (on two threads, or one handler interrupting the other) exactly
  // one is the first, and the other finds it.
  if (signalNumber == SIGTERM && terminationAsked.exchange(true)) {
    int first = terminationSignal.load();
    EndNow(first != 0 ? first : signalNumber);
  }
  int first = 0;
  if (!terminationSignal.compare_exchange_strong(first, signalNumber)) {
    errno = saved;
    return;  // the run is ending already, by the first
  }
  BreakWaits();
  terminationHandler(signalNumber);
  // The run ends by itself at its next step; should it not get there, the
  // alarm ends it all the same.
  alarm(TerminationGraceSeconds);
  errno = saved;
}

// SIGTSTP: the terminal given back, then stopped as by the signal's own
// action; here again after SIGCONT. Only the thread that installed the
// handlers takes the signal: every other thread holds it off from its start
// (WithoutStops), and one that does not passes it on. While the handler
// runs, then, the signal is held off everywhere: the signals of a burst wait
// and end in the one stop (the SIGCONT drops them), no other thread stops
// the run by the signal's own action meanwhile, and the handler, set aside
// for the stop, is put back by the thread that set it aside.
void OnStop(int signalNumber) {
  int saved = errno;
  if (!pthread_equal(pthread_self(), stoppingThread)) {
    pthread_kill(stoppingThread, signalNumber);
    errno = saved;
    return;
  }
  stopUnderWay = true;
  GiveTerminalBackForStop();
  struct sigaction own {
  }, plain{};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signalNumber, &plain, &own);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  raise(signalNumber);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);  // stopped here
  pthread_sigmask(SIG_BLOCK, &only, nullptr);
  sigaction(signalNumber, &own, nullptr);
  stopUnderWay = false;
  // A process group without a parent outside it is not stopped at all
  // (the system drops the signal); then SIGCONT never comes.
  RetakeTerminal();
  errno = saved;
}

void OnContinue(int) {
  int saved = errno;
  // Continued inside the handler of SIGTSTP, which may be stopped again by
  // a signal of the burst before it has put itself back: the terminal
  // stays the shell's until then.
  if (!stopUnderWay.load()) RetakeTerminal();
  errno = saved;
}

void OnResize(int) {
  if (scrollingLimited.load()) screenRenewal = true;
}

void OnTerminationOverdue(int) {
  int first = terminationSignal.load();
  EndNow(first != 0 ? first : SIGTERM);
}

void OnFatalSignal(int signalNumber) {
  // Only async-signal-safe calls: give the terminal back, then die as asked.
  if (terminalChanged.load()) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  if (scrollingLimited.load()) WriteToTerminal(FullScrolling, sizeof FullScrolling - 1);
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// Catches a signal unless the process was started with it ignored (as a
// shell does for a job it starts in the background, or nohup for SIGHUP).
void Catch(int signalNumber, void (*handler)(int), int flags) {
  struct sigaction action {
  }, before{};
  sigaction(signalNumber, nullptr, &before);
  if (before.sa_handler == SIG_IGN) return;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGTTOU);
  action.sa_flags = flags;
  action.sa_handler = handler;
  sigaction(signalNumber, &action, nullptr);
}

}  // namespace

void InstallSignalHandlers(InterruptHandler onInterrupt, TerminationHandler onTermination) {
  stoppingThread = pthread_self();
  interruptHandler = onInterrupt;
  terminationHandler = onTermination;
  if (breakPipe[0] < 0 && pipe2(breakPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    breakPipe[0] = breakPipe[1] = -1;
  }
  Catch(SIGINT, OnInterrupt, SA_RESTART);
  for (int ending : {SIGTERM, SIGHUP}) Catch(ending, OnTermination, SA_RESTART);
  Catch(SIGALRM, OnTerminationOverdue, SA_RESTART);
  Catch(SIGTSTP, OnStop, SA_RESTART);
  Catch(SIGCONT, OnContinue, SA_RESTART);
  Catch(SIGWINCH, OnResize, SA_RESTART);
  for (int fatal : {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    Catch(fatal, OnFatalSignal, SA_RESETHAND);
  }
  // Failed writes are reported by their result: a full file size limit or a
  // closed pipe must not end the process behind the run's back.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

void BreakWaits() {
  // Counted before the wake-up: a wait that drained the pipe reads the count.
  breaksCome.fetch_add(1);
  if (breakPipe[1] < 0) return;
  int saved = errno;
  char wake = 0;
  (void)!write(breakPipe[1], &wake, 1);
  errno = saved;
}

void CutWaits(bool cut) { waitsCut = cut; }
bool WaitsCut() { return waitsCut.load(); }
void BreaksActedOn() { breaksActedOn.store(breaksCome.load()); }

void EndBySignal(int signalNumber) {
  alarm(0);
  RestoreTerminalMode();
  RestoreScrolling();
  EndNow(signalNumber);
}

void RemoveAtEnding(const std::string& name) {
  removeAtEndingSet = false;
  if (name.size() >= sizeof removeAtEnding) return;
  std::memcpy(removeAtEnding, name.c_str(), name.size() + 1);
  removeAtEndingSet = true;
}

void KeepAtEnding() { removeAtEndingSet = false; }

// ---- Printer ---------------------------------------------------------------

namespace {

// How long the end of the run waits for the spooler to take the job.
constexpr int SpoolerWaitMs = 10000;
// How long a spooler given up on has to end when asked.
constexpr int SpoolerEndMs = 1000;

int printerPipe = -1;
bool printerFailed = false;  // a write gave Failed: reported there
bool spoolerEnded = false;   // reaped already
bool spoolerSucceeded = false;

bool OpenPrinter() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char program[] = "lp";
  char* arguments[] = {program, nullptr};
  int failed = posix_spawnp(&printerProcess, program, &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[0]);
  if (failed != 0) {
    close(ends[1]);
    printerProcess = -1;
    return false;
  }
  // Never blocked in a write: a spooler that does not read must not hold
  // the run beyond the reach of a break.
  fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  printerPipe = ends[1];
  spoolerEnded = false;
  return true;
}

// Takes the spooler's exit status if it has ended; wait: block for it.
void ReapSpooler(bool wait) {
  if (printerProcess <= 0 || spoolerEnded) return;
  int status = 0;
  pid_t done = Retry([&] { return waitpid(printerProcess, &status, wait ? 0 : WNOHANG); });
  if (done == printerProcess) {
    spoolerEnded = true;
    spoolerSucceeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  } else if (done < 0) {
    spoolerEnded = true;
    spoolerSucceeded = false;
  }
}

// Ends a spooler given up on: asked to end, then, should it not within a
// moment, killed; it leaves no process behind.
void EndSpooler() {
  kill(printerProcess, SIGTERM);
  for (int waited = 0; waited < SpoolerEndMs && !spoolerEnded; waited += 10) {
    SleepFor(10);
    ReapSpooler(false);
  }
  if (spoolerEnded) return;
  kill(printerProcess, SIGKILL);
  ReapSpooler(true);
}

}  // namespace

PrinterResult WriteToPrinter(std::string_view bytes, std::size_t& written) {
  written = 0;
  if (printerFailed) return PrinterResult::Failed;
  if (printerPipe < 0 && printerProcess < 0 && !OpenPrinter()) {
    printerFailed = true;
    return PrinterResult::Failed;
  }
  while (written < bytes.size()) {
    // A spooler that refused the job has ended before reading all of it.
    ReapSpooler(false);
    if (spoolerEnded || printerPipe < 0) {
      printerFailed = true;
      return PrinterResult::Failed;
    }
    ssize_t put = write(printerPipe, bytes.data() + written, bytes.size() - written);
    if (put > 0) {
      written += static_cast<std::size_t>(put);
    } else if (put < 0 && errno == EAGAIN) {
      if (WaitReady(printerPipe, POLLOUT, 200) < 0) return PrinterResult::Broken;
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else {
      printerFailed = true;
      return PrinterResult::Failed;
    }
  }
  return PrinterResult::Done;
}

bool PrinterJobOpen() { return printerProcess > 0; }

PrinterResult ClosePrinterJob() {
  if (printerPipe >= 0) {
    close(printerPipe);
    printerPipe = -1;
  }
  PrinterResult result = PrinterResult::Done;
  if (printerProcess > 0) {
    // The spooler takes the rest of the job and ends; one that does not
    // within the bound, or whose wait a break cuts short, is ended.
    for (int waited = 0; !spoolerEnded; waited += 50) {
      ReapSpooler(false);
      if (spoolerEnded) break;
      if (waited >= SpoolerWaitMs) break;
      if (SleepUnlessBroken(50)) break;
    }
    if (!spoolerEnded) EndSpooler();
    if (!printerFailed && !(spoolerEnded && spoolerSucceeded)) result = PrinterResult::Failed;
    printerProcess = -1;
  }
  printerFailed = false;
  spoolerEnded = false;
  return result;
}

}  // namespace spaltier::platform

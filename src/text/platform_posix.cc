// The platform layer for POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "text/platform.h"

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

// Gives "a" for "a/b", "." for a bare name and "/" for "/b", where cutting at the slash would
// leave an empty name.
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
    // The system reports the same code for a missing file and a missing directory, so the
    // directory is looked up: "x/y" gives NoPath without a directory x, and NotFound with one.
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

}  // namespace

// ---- Files ---------------------------------------------------------------

OpenResult OpenFileFor(const std::string& name, Access access) {
  // O_CLOEXEC keeps the handle out of the spooler process that OpenPrinter starts; O_NOCTTY keeps
  // an opened terminal device from becoming the controlling terminal.
  int flags = O_CLOEXEC | O_NOCTTY;
  flags |= access == Access::Read ? O_RDONLY : (access == Access::Write ? O_WRONLY : O_RDWR);
  int handle = Retry([&] { return open(name.c_str(), flags); });
  if (handle < 0) {
    // A directory opened for writing says EISDIR; for reading it opens, see below.
    return {-1, FaultOf(errno, name)};
  }
  struct stat info;
  if (fstat(handle, &info) == 0 && S_ISDIR(info.st_mode)) {
    close(handle);
    return {-1, Fault::Denied};
  }
  if (S_ISREG(info.st_mode)) {
    // Readers share the lock and a writer needs it alone. LOCK_NB makes a conflict fail at once
    // instead of waiting. The lock belongs to this open file and goes when it is closed. If
    // locking fails for another reason, the file is still opened, without a lock.
    int lock = (access == Access::Read ? LOCK_SH : LOCK_EX) | LOCK_NB;
    if (Retry([&] { return flock(handle, lock); }) != 0 && errno == EWOULDBLOCK) {
      close(handle);
      return {-1, Fault::Locked};
    }
  }
  return {handle, Fault::None};
}

Fault CreateFileIfAbsent(const std::string& name) {
  // Without O_TRUNC an existing file keeps its contents.
  int handle = Retry([&] { return open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666); });
  if (handle < 0) return FaultOf(errno, name);
  close(handle);
  return Fault::None;
}

IoResult ReadBytes(int handle, char* buffer, std::size_t size) {
  ssize_t got = Retry([&] { return read(handle, buffer, size); });
  // A handle has no name to report on, so the current directory stands in for it in FaultOf.
  if (got < 0) return {0, FaultOf(errno, ".")};
  // Fewer bytes than asked for are no fault; zero bytes for a nonzero size mean the end of the
  // file.
  return {static_cast<std::size_t>(got), Fault::None};
}

IoResult WriteBytes(int handle, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    // The system may take only a part, so the rest is offered again: if 100 of 300 bytes were
    // taken, the next call starts at byte 100 with 200 left.
    ssize_t put = Retry([&] { return write(handle, data + done, size - done); });
    if (put < 0) return {done, FaultOf(errno, ".")};
    // A write that takes nothing yet reports no error would otherwise repeat forever.
    if (put == 0) return {done, Fault::NoRoom};
    done += static_cast<std::size_t>(put);
  }
  return {done, Fault::None};
}

CopyResult CopyFileData(int from, int to, std::size_t size) {
  // The null offsets make the system use and advance the positions of both files.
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
  // Only the length changes; the handle's position stays where it was.
  if (Retry([&] { return ftruncate(handle, 0); }) != 0) return FaultOf(errno, ".");
  return Fault::None;
}

Fault CloseFile(int handle) {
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

bool NameIdentity(const std::string& name, FileIdentity& identity) {
  struct stat info;
  // Symbolic links are followed, so a link and its target have the same identity. On failure
  // identity is left untouched.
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

Fault RenameFile(const std::string& from, const std::string& to) {
  // The fault is judged by the new name; as both names lie in one directory, the directory test in
  // FaultOf holds for either.
  if (rename(from.c_str(), to.c_str()) != 0) return FaultOf(errno, to);
  return Fault::None;
}

OpenResult CreateUniqueFile(const std::string& prefix, std::string& name) {
  std::string pattern = prefix + "XXXXXX";
  // Replaces the six X in place, so pattern holds the real name afterwards; name is set only on
  // success.
  int handle = mkostemp(pattern.data(), O_CLOEXEC);
  if (handle < 0) return {-1, FaultOf(errno, pattern)};
  // Ordinary permissions, as a file created by open() would get.
  mode_t mask = umask(0);
  // The mask can be read only by setting it, so it is put back at once. A mask of 022 then gives
  // the file 0644 in place of the private mode mkostemp chose.
  umask(mask);
  fchmod(handle, 0666 & ~mask);
  name = pattern;
  return {handle, Fault::None};
}

std::vector<std::string> MatchFiles(const std::string& pattern) {
  std::vector<std::string> names;
  std::string directory = DirectoryOf(pattern);
  std::size_t slash = pattern.rfind('/');
  std::string last = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  DIR* listing = opendir(directory.c_str());
  // A directory that cannot be opened looks the same to the caller as one without matches.
  if (listing == nullptr) return names;
  while (dirent* entry = readdir(listing)) {
    if (entry->d_name[0] == '.') continue;
    // FNM_NOESCAPE makes a backslash in the pattern an ordinary character.
    if (fnmatch(last.c_str(), entry->d_name, FNM_NOESCAPE | FNM_PERIOD) != 0) continue;
    std::string full =
        slash == std::string::npos ? std::string(entry->d_name) : directory + "/" + entry->d_name;
    // The test needs the name with its directory, as it is resolved from the current directory.
    // Names keep the order of the listing and are not sorted.
    if (IsRegularFile(full)) names.push_back(full);
  }
  closedir(listing);
  return names;
}

// ---- Command line and clock ----------------------------------------------

std::string CommandArguments() { return commandArguments; }

void SetCommandArguments(int argc, char** argv) {
  commandArguments.clear();
  // Starts at 1 to leave out the program's name. The borders between arguments are lost: "a" and
  // "b c" become "a b c".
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
  // The system counts years from 1900 and months from 0. A hundredth is 10,000,000 nanoseconds, so
  // 987,654,321 gives 98.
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

bool TerminalSpeaksUtf8() {
  // The terminal's character set is the one of the user's locale.
  locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return false;
  const char* codeset = nl_langinfo_l(CODESET, user);
  bool utf8 =
      codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
  // The codeset string belongs to the locale object, so it is compared before the object is freed.
  freelocale(user);
  return utf8;
}

bool WriteStandardOutput(std::string_view bytes) {
  return WriteBytes(STDOUT_FILENO, bytes.data(), bytes.size()).fault == Fault::None;
}

namespace {

termios savedTerminal;
// True while savedTerminal holds a mode that has to be put back; RestoreTerminal clears it in the
// same step as testing it, so a second call does nothing.
std::atomic<bool> terminalChanged{false};
// A byte written here wakes the key thread out of its poll, which has no timeout.
int wakePipe[2] = {-1, -1};
std::thread keyThread;
KeyByteHandler keyHandler = nullptr;
std::atomic<bool> keyReaderRunning{false};

void RestoreTerminal() {
  if (terminalChanged.exchange(false)) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
}

void ReadKeysUntilStopped();

void ReadKeys() {
  ReadKeysUntilStopped();
  // Reached by every return of the loop, so WaitForKeyPress stops waiting once no key can come.
  keyReaderRunning = false;
}

void ReadKeysUntilStopped() {
  pollfd watch[2] = {{STDIN_FILENO, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
  for (;;) {
    if (poll(watch, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Tested before the keys, so a stop is not delayed by typed bytes.
    if (watch[1].revents != 0) return;
    // Readable bytes are taken before a hang-up is looked at, since both can be reported together.
    if (watch[0].revents & POLLIN) {
      unsigned char keys[64];
      ssize_t got = read(STDIN_FILENO, keys, sizeof keys);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return;
      for (ssize_t i = 0; i < got; ++i) keyHandler(keys[i]);
    } else if (watch[0].revents != 0) {
      return;  // the terminal is gone
    }
  }
}

}  // namespace

bool StartKeyReader(KeyByteHandler handler) {
  if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return false;
  termios raw = savedTerminal;
  // Without ISIG, Ctrl+C arrives as byte 3 instead of raising a signal; without ICANON, keys
  // arrive before Enter is pressed.
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  // Without IXON, Ctrl+S arrives as a byte instead of stopping the output; without ICRNL, Enter
  // stays a CR.
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Set before the mode changes, so that a fatal signal arriving in between still restores the
  // terminal.
  terminalChanged = true;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    terminalChanged = false;
    return false;
  }
  if (pipe2(wakePipe, O_CLOEXEC) != 0) {
    RestoreTerminal();
    return false;
  }
  keyHandler = handler;
  // Set before the thread starts: a reader that ended at once would otherwise have its false
  // overwritten.
  keyReaderRunning = true;
  keyThread = std::thread(ReadKeys);
  return true;
}

void StopKeyReader() {
  if (keyThread.joinable()) {
    char wake = 0;
    (void)!write(wakePipe[1], &wake, 1);
    // The caller must not hold the keyboard lock here, as the key thread may be waiting for it in
    // FeedKeyByte and could then never be joined.
    keyThread.join();
    close(wakePipe[0]);
    close(wakePipe[1]);
    wakePipe[0] = wakePipe[1] = -1;
  }
  RestoreTerminal();
}

bool KeyReaderRunning() { return keyReaderRunning; }

void DiscardTypedKeys() {
  if (isatty(STDIN_FILENO)) tcflush(STDIN_FILENO, TCIFLUSH);
}

void SleepFor(int milliseconds) {
  timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  // An interrupted sleep leaves the remaining time in pause, so the next pass sleeps only that
  // long.
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

namespace {

InterruptHandler interruptHandler = nullptr;

void OnInterrupt(int) { interruptHandler(); }

void OnFatalSignal(int signalNumber) {
  // Only async-signal-safe calls: give the terminal back, then die as asked.
  if (terminalChanged.load()) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  signal(signalNumber, SIG_DFL);
  // The signal is blocked while its handler runs, so it strikes on return and the process ends
  // with that signal as its cause.
  raise(signalNumber);
}

}  // namespace

void InstallSignalHandlers(InterruptHandler handler) {
  // Stored before the handlers are installed, since a signal may arrive right after that.
  interruptHandler = handler;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  // Lets most interrupted system calls resume by themselves; poll does not, which is why the key
  // loop tests for EINTR.
  action.sa_flags = SA_RESTART;
  action.sa_handler = OnInterrupt;
  sigaction(SIGINT, &action, nullptr);
  action.sa_handler = OnFatalSignal;
  // A second signal of the same kind then meets the default action and not this handler again.
  action.sa_flags = SA_RESETHAND;
  for (int fatal : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    sigaction(fatal, &action, nullptr);
  }
  // Failed writes are reported by their result: a full file size limit or a
  // closed pipe must not end the process behind the run's back.
  signal(SIGPIPE, SIG_IGN);
  // With the signal ignored, a write past the limit fails with EFBIG, which FaultOf turns into
  // NoRoom.
  signal(SIGXFSZ, SIG_IGN);
}

// ---- Printer ---------------------------------------------------------------

namespace {
int printerPipe = -1;
pid_t printerProcess = -1;
// Stays set for the rest of the process, so after one failure no further spooler is started.
bool printerFailed = false;

bool OpenPrinter() {
  int ends[2];
  // O_CLOEXEC keeps the writing end out of the spooler, which would otherwise hold its own input
  // open and never see its end.
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
  // The spooler's messages would otherwise land in the middle of the program's screen.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char program[] = "lp";
  char* arguments[] = {program, nullptr};
  // The result is itself the error number, with 0 for success; errno is not used.
  int failed = posix_spawnp(&printerProcess, program, &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the reading end held by the spooler alone, writing after it has ended fails instead of
  // filling the pipe and blocking.
  close(ends[0]);
  if (failed != 0) {
    close(ends[1]);
    printerProcess = -1;
    return false;
  }
  printerPipe = ends[1];
  return true;
}
}  // namespace

bool WriteToPrinter(std::string_view bytes) {
  if (printerFailed) return false;
  if (printerPipe < 0 && !OpenPrinter()) {
    printerFailed = true;
    return false;
  }
  if (WriteBytes(printerPipe, bytes.data(), bytes.size()).fault != Fault::None) {
    printerFailed = true;
    return false;
  }
  return true;
}

void ClosePrinterJob() {
  if (printerPipe >= 0) {
    // Closing comes before the wait: the spooler reads until its input ends, so waiting first
    // could last forever.
    close(printerPipe);
    printerPipe = -1;
  }
  if (printerProcess > 0) {
    int status;
    Retry([&] { return static_cast<int>(waitpid(printerProcess, &status, 0)); });
    printerProcess = -1;
  }
}

}  // namespace spaltier::platform

// The platform layer: the only place that talks to the operating system.
//
// Files, the directory, the clock, the command line, standard output, the
// terminal and its keys, the printer and the process's signals. Calls return a
// small result with the system's error code; the layers above turn failures
// into error reports. Nothing here ends the run. Another system gets a file of
// its own beside posix.cc that implements this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace spaltier::platform {

// ---- Files ---------------------------------------------------------------

// What went wrong, sorted into the classes the error reports tell apart.
enum class Fault {
  None,
  NotFound,         // no such file
  NoPath,           // the directory of the name does not exist
  Denied,           // access denied (read-only file, directory of that name)
  Locked,           // another program holds a lock on the file
  ReadOnlyMedium,   // the file system is mounted read-only
  NoRoom,           // disk or quota full, file size limit reached
  NoDirectoryRoom,  // no room for a new directory entry
  TooManyOpen,      // the process or system cannot open more files
  NoMemory,
  NoDevice,     // a device or unit that does not exist
  DeviceIo,     // an input/output failure of the medium or device
  Exists,       // the name is taken by another file
  Interrupted,  // a wait on a FIFO or pipe was cut short (BreakWaits)
  Other,
};

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A file's identity with its size and the time of its last change (in
// nanoseconds): equal stamps mean the same file, unchanged.
struct FileStamp {
  FileIdentity identity;
  std::int64_t size = 0;
  std::int64_t modified = 0;
  bool operator==(const FileStamp&) const = default;
};

enum class Access { Read, Write, ReadWrite };

struct OpenResult {
  int handle = -1;
  Fault fault = Fault::None;
};

// Opens an existing file. A directory gives Fault::Denied. The file gets an
// exclusive lock when opened for writing only, a shared one otherwise;
// another program's lock gives Fault::Locked. Opening a FIFO waits for its
// other end; that wait, and every wait of ReadBytes and WriteBytes on a FIFO
// or pipe, ends with Fault::Interrupted when a break comes (BreakWaits).
OpenResult OpenFileFor(const std::string& name, Access access);
// Creates an empty file if there is none; an existing file is left alone.
Fault CreateFileIfAbsent(const std::string& name);
struct IoResult {
  std::size_t bytes = 0;
  Fault fault = Fault::None;
};
IoResult ReadBytes(int handle, char* buffer, std::size_t size);
// Writes all bytes or reports why not; bytes tells how many reached the file.
IoResult WriteBytes(int handle, const char* data, std::size_t size);
// Copies up to size bytes from the reading position of one file to the
// writing position of another within the system, the bytes never passing
// through the program; both positions move on. bytes 0 is the end of the
// source. supported is false (and nothing was copied) when the system cannot
// copy between these two files; the caller then reads and writes instead.
struct CopyResult {
  std::size_t bytes = 0;
  Fault fault = Fault::None;
  bool supported = true;
};
CopyResult CopyFileData(int from, int to, std::size_t size);
Fault TruncateFile(int handle);  // to length 0; devices and pipes are left alone
Fault CloseFile(int handle);
struct SizeResult {
  std::int64_t size = 0;
  Fault fault = Fault::None;
};
SizeResult FileSize(int handle);
FileIdentity HandleIdentity(int handle);
FileStamp HandleStamp(int handle);
// Takes a shared or an exclusive lock on an open file (or turns the one it
// holds into the other) without waiting; Fault::Locked when another open of
// the file holds a lock that excludes it.
Fault LockFile(int handle, bool exclusive);
// The identity of a named file, if it exists.
bool NameIdentity(const std::string& name, FileIdentity& identity);
bool IsRegularFile(const std::string& name);
Fault RemoveFile(const std::string& name);
// Closes the last handle of a file that was removed while it was open, on a
// thread of its own (or at once when no thread can be had): the system gives
// the blocks of a large file back only then, which takes its time beside the
// run. -1 is ignored.
void ReleaseFileBlocks(int handle);
// Renames a file over another one in the same directory, atomically.
Fault RenameFile(const std::string& from, const std::string& to);
// Creates a new, empty file with a unique name that begins with prefix, in the
// directory of prefix. Gives the open handle and the name.
OpenResult CreateUniqueFile(const std::string& prefix, std::string& name);
// Creates a new, empty file without a name in the directory of name, open for
// writing: nothing of it can be seen, and an ending of the process of any kind
// leaves nothing behind. supported is false (and nothing was made) when the
// system or the file system has no such files.
struct UnnamedResult {
  int handle = -1;
  Fault fault = Fault::None;
  bool supported = true;
};
UnnamedResult CreateUnnamedFile(const std::string& name);
// Gives a file made by CreateUnnamedFile the name; Fault::Exists when the name
// is taken.
Fault NameUnnamedFile(int handle, const std::string& name);
// The ordinary files of the directory of pattern whose names match its last
// part, where * stands for any run of characters and ? for any one character.
// Hidden files (a leading dot) and directories never match.
std::vector<std::string> MatchFiles(const std::string& pattern);

// ---- Start-up, command line and clock --------------------------------------

// Opens the null device on each of the standard descriptors 0, 1 and 2 that
// is closed, so that no file the run opens takes the place of one of them.
// The first thing the program does.
void OpenClosedStandardDescriptors();

// The program's arguments, as passed, joined by single blanks.
std::string CommandArguments();
void SetCommandArguments(int argc, char** argv);

struct ClockReading {
  int year, month, day, hour, minute, second, hundredths;
};
ClockReading LocalClock();

// ---- Standard output and the terminal --------------------------------------

bool StandardOutputIsTerminal();
bool StandardInputIsTerminal();
// The character set of the terminal on standard output, as the user's
// locale names it ("UTF-8", "ISO-8859-1", "ANSI_X3.4-1968"). Only asks.
std::string TerminalCharacterSet();
// The terminal declares the sequences that clear it, move its cursor and
// limit its scrolling: false when TERM is "dumb", empty or not set; on
// Windows, false for a console that cannot be switched to them (Windows 7
// to 8.1).
bool TerminalHasScreenControl();
// For the test build: the terminal is taken as one without those sequences
// from then on; on Windows the console refuses to be switched to them.
void RefuseScreenControl();
// For the test build: no thread can be had for the writes to pipes and the
// reads of devices from then on (Windows; POSIX waits without one), which
// then wait for the other side themselves.
void RefuseTransferThreads();
// For the test build: how many handles (file descriptors) the process holds
// open, found by asking each possible one.
int OpenHandleCount();
// Sets the terminal on standard output up for the run only (every ending
// gives the old set-up back), with or without screen control; nothing where
// it needs none. (A console window: UTF-8 output, its control sequences
// where it has them, and no QuickEdit, whose selection would hold the run.)
void PrepareScreen();
// Each text of UTF-8 in the character set named; the empty text for one
// with a character that the set lacks, every one when the set is unknown.
std::vector<std::string> ConvertFromUtf8(const std::vector<std::string>& texts,
                                         const std::string& characterSet);
// Done; Gone: the reader of a pipe has left (`| head`): nobody reads what
// follows; Failed: standard output takes no more bytes (a full disk, a
// device that fails), fault tells why; Broken: a pipe or terminal that took
// no more kept the write waiting until a break came (BreakWaits) or the
// bound passed; the rest may be written again.
enum class OutputResult { Done, Gone, Failed, Broken };
// Writes bytes to standard output, waiting at most milliseconds in all for
// a reader that takes no more (-1: no bound); written tells how many went
// out.
OutputResult WriteStandardOutput(std::string_view bytes, std::size_t& written, int milliseconds,
                                 Fault& fault);
// Writes bytes to standard error as far as it takes them: the report of a
// standard output that takes no more.
void WriteStandardError(std::string_view bytes);

// Standard input and standard output are both the terminal, and the process
// belongs to its foreground process group: the keyboard may be taken. A
// pipeline's other programs or a background job leave it alone.
bool TerminalIsOurs();
// Standard output is the terminal and the process is in its foreground: the
// screen may be set up (its scrolling limited).
bool ScreenIsOurs();
// The number of rows of the terminal on standard output; 0 when unknown.
int TerminalRows();
// Lets a line end scroll only rows 1 to rows of the terminal; the rows below
// stand still. GiveScrollingBack (and every ending by a signal) gives the
// terminal its full region back, the cursor where it was.
void LimitScrolling(int rows);
void GiveScrollingBack();
// The terminal was resized (and so reset its scrolling region, and maybe
// moved its text and cursor), or the run was continued in the foreground
// after a stop (which gave the region back to a shell that wrote on the
// screen), since the last call: the region is to be limited again and the
// screen painted anew. True once for each such change.
bool TakeScreenRenewal();

// Key bytes from the terminal go to this function, on a thread of their own;
// KeysDiscarded tells that the keys typed so far have been dropped.
inline constexpr int KeysDiscarded = -1;
using KeyHandler = void (*)(int key);
// Puts the terminal on standard input into a mode that passes every key
// (no echo, no line editing, no signal or flow-control keys) and starts the
// key reader. False, with the terminal left as it was, when the terminal's
// set-up cannot be read or the reader cannot be started.
bool StartKeyReader(KeyHandler handler);
// Stops the key reader and gives the terminal back its own mode. Safe to call
// more than once and when the reader never started.
void StopKeyReader();
// The key reader still reads: false once the terminal is gone.
bool KeyReaderRunning();
// Drops what was typed and not yet read. With the reader running, the
// reader does it between two reads and then hands on KeysDiscarded.
void DiscardTypedKeys();
// Sleeps for the given milliseconds.
void SleepFor(int milliseconds);
// The number of processor cores this process may run on, at least 1.
int UsableCores();
// Starts body on a thread of its own, never joined; throws std::system_error
// when no thread can be had. The stops of job control are left to the
// thread that installed the signal handlers: no thread started so takes one.
void StartDetachedThread(std::function<void()> body);
// A thread of the crew, on a stack of WorkerStackBytes of its own (the
// size a thread gets on Windows): null when none can be had (no memory,
// the system's limit of threads).
inline constexpr std::size_t WorkerStackBytes = 1024 * 1024;
struct Worker;
Worker* StartWorker(void (*work)(void*), void* argument);
// Waits until the worker's function has returned, then gives its stack
// back to the system.
void JoinWorker(Worker* worker);
// Called at the start: under a limit of the process's address space
// (ulimit -v), every thread allocates from the one heap, where a heap of
// its own for each thread would take many megabytes of it before use.
void ShareHeapUnderAddressLimit();

// ---- Signals -----------------------------------------------------------------

// An interrupt signal (from the terminal or another program) calls
// onInterrupt. The first SIGTERM or SIGHUP calls onTermination with its
// number; the run is then expected to end by EndBySignal. If it has not
// within a few seconds, or a second SIGTERM comes, the process ends at once
// by the first signal: the terminal gets its mode and scrolling back and the
// file named by RemoveAtEnding is removed. Hang-ups after the first signal
// change nothing: a closing terminal sends more than one. A stop (SIGTSTP,
// however many come at whatever pace: one stop at a time) gives the terminal
// its mode and its whole scrolling back first; continued in the foreground,
// the run takes the keyboard again (and the screen, at its next output),
// also after a stop that it cannot see (SIGSTOP) when the terminal has
// another mode by then; continued in the background, it leaves the terminal
// alone until it is in the foreground. A
// crash (the signals SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and SIGQUIT; on
// Windows an exception that nothing handles, or abort) gives the terminal
// back, then ends the process as it would have. A signal that the process
// was started with ignored stays ignored. The handlers may only set flags.
using InterruptHandler = void (*)();
using TerminationHandler = void (*)(int signalNumber);
void InstallSignalHandlers(InterruptHandler onInterrupt, TerminationHandler onTermination);
// Cuts short the waits of this layer that a break may end (a printer write,
// the wait for the spooler: they give Broken; a FIFO or pipe to open, read
// or write: Fault::Interrupted). Safe in a signal handler and from any
// thread. The breaks are counted: every wait is cut short while a break has
// come that the run has not acted on, one that came just before the wait
// began included.
void BreakWaits();
// While cut (CutWaits(true)), every wait that a break may end ends at once,
// as if broken: the ending of a broken run waits for no reader of a FIFO or
// pipe. Only the run's own thread calls CutWaits.
void CutWaits(bool cut);
bool WaitsCut();
// The breaks that have come so far are acted on (the run ends by one or by
// a terminating signal, or it only ended a pause): they cut no later wait
// short.
void BreaksActedOn();
// Ends the process by the signal, as if it had not been caught, after giving
// the terminal back.
[[noreturn]] void EndBySignal(int signalNumber);
// Names a file (a copy in progress) to remove should the process end by a
// signal before KeepAtEnding. One at a time.
void RemoveAtEnding(const std::string& name);
void KeepAtEnding();

// ---- Printer ---------------------------------------------------------------

// Done; Failed: the spooler cannot be had, refused the job or failed;
// Broken: a break cut the wait short (BreakWaits), the call may be repeated.
enum class PrinterResult { Done, Failed, Broken };

// The standard printer: the print spooler, fed through a pipe. Started on
// the first write. written tells how many bytes went to the spooler. A
// spooler that has ended before the job is complete has failed.
PrinterResult WriteToPrinter(std::string_view bytes, std::size_t& written);
// A printer job was started and not yet closed.
bool PrinterJobOpen();
// Ends the job and waits, for a bounded time, for the spooler to end. Failed
// when the spooler failed and no write has said so yet, or did not end
// within the bound, or the wait was broken off; a spooler given up on so is
// ended (killed if need be).
PrinterResult ClosePrinterJob();

}  // namespace spaltier::platform

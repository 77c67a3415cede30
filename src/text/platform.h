// The platform layer: the only place that talks to the operating system.
//
// Files, the directory, the clock, the command line, standard output, the
// terminal and its keys, the printer and the process's signals. Calls return a
// small result with the system's error code; the layers above turn failures
// into error reports. Nothing here ends the run. Another system gets a file of
// its own beside platform_posix.cc that implements this header.
#pragma once

#include <cstddef>
#include <cstdint>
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
  NoDevice,  // a device or unit that does not exist
  DeviceIo,  // an input/output failure of the medium or device
  Other,
};

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

enum class Access { Read, Write, ReadWrite };

struct OpenResult {
  int handle = -1;
  Fault fault = Fault::None;
};

// Opens an existing file. A directory gives Fault::Denied. The file gets a
// shared (reading) or exclusive (writing) lock; another program's lock gives
// Fault::Locked.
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
// The identity of a named file, if it exists.
bool NameIdentity(const std::string& name, FileIdentity& identity);
bool IsRegularFile(const std::string& name);
Fault RemoveFile(const std::string& name);
// Renames a file over another one in the same directory, atomically.
Fault RenameFile(const std::string& from, const std::string& to);
// Creates a new, empty file with a unique name that begins with prefix, in the
// directory of prefix. Gives the open handle and the name.
OpenResult CreateUniqueFile(const std::string& prefix, std::string& name);
// The ordinary files of the directory of pattern whose names match its last
// part, where * stands for any run of characters and ? for any one character.
// Hidden files (a leading dot) and directories never match.
std::vector<std::string> MatchFiles(const std::string& pattern);

// ---- Command line and clock ----------------------------------------------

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
// The terminal shows UTF-8.
bool TerminalSpeaksUtf8();
// Writes bytes to standard output; false when they could not be written.
bool WriteStandardOutput(std::string_view bytes);

// Key bytes from the terminal go to this function, on a thread of their own.
using KeyByteHandler = void (*)(unsigned char byte);
// Puts the terminal on standard input into a mode that passes every key
// (no echo, no line editing, no signal or flow-control keys) and starts the
// key reader. False when the terminal's set-up cannot be read.
bool StartKeyReader(KeyByteHandler handler);
// Stops the key reader and gives the terminal back its own mode. Safe to call
// more than once and when the reader never started.
void StopKeyReader();
// The key reader still reads: false once the terminal is gone.
bool KeyReaderRunning();
// Drops what was typed and not yet read.
void DiscardTypedKeys();
// Sleeps for the given milliseconds.
void SleepFor(int milliseconds);

// An interrupt signal (from the terminal or another program) calls handler.
// Signals that end the process give the terminal its mode back first.
using InterruptHandler = void (*)();
void InstallSignalHandlers(InterruptHandler handler);

// ---- Printer ---------------------------------------------------------------

// The standard printer: the print spooler, fed through a pipe. Opened on the
// first write; false when it cannot be had or the write fails.
bool WriteToPrinter(std::string_view bytes);
void ClosePrinterJob();

}  // namespace spaltier::platform

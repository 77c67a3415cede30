// The fake platform: an implementation of the platform layer for tests, with
// an in-memory directory of files and faults on a script.
//
// Names are kept as given, relative to the one current directory "/fake"
// (an absolute name below it means the same file). A scripted fault names the
// call, the file it concerns and, for reads and writes, the byte of the file
// at which it strikes: the call gets the bytes up to there and then the
// fault. Each scripted fault strikes once. Reset() starts afresh: no files,
// no faults, standard output and input no terminal, unnamed files offered.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace spaltier::fake {

enum class Call {
  Open,       // OpenFileFor
  Create,     // CreateFileIfAbsent
  Read,       // ReadBytes
  Write,      // WriteBytes
  Truncate,   // TruncateFile
  Close,      // CloseFile
  Size,       // FileSize
  Remove,     // RemoveFile
  Rename,     // RenameFile (the name is the target)
  MakeCopy,   // CreateUniqueFile and CreateUnnamedFile (the name is the prefix
              // or the name in whose directory the file is made)
  NameCopy,   // NameUnnamedFile
  StartKeys,  // StartKeyReader: the terminal's set-up cannot be read
  Printer,    // WriteToPrinter: the spooler fails
};

void Reset();

// Files.
void PutFile(const std::string& name, const std::string& bytes);
std::string FileBytes(const std::string& name);
bool FileExists(const std::string& name);
// Every name in the directory, sorted.
std::vector<std::string> FileNames();
void MakeDirectory(const std::string& name);
// Another program holds a lock on the file (shared or exclusive).
void LockByOtherProgram(const std::string& name, bool exclusive);
// Without unnamed files, as on a file system that has none.
void OfferUnnamedFiles(bool offered);

// Faults. name "" strikes on any file. A write that fails with
// Fault::Interrupted (a wait on a FIFO or pipe cut short) brings the
// interrupt signal that cut it.
void FailCall(Call call, const std::string& name, platform::Fault fault, std::int64_t atByte = 0);
// At most this many files open at once; more give Fault::TooManyOpen.
void LimitOpenFiles(int count);

// Called after every successful open of a file by its name (not for
// unnamed files), with the name and the access: the test may change files as
// another program would.
void OnOpen(std::function<void(const std::string& name, platform::Access access)> hook);
// An interrupt signal, as from another program: calls the handler that the
// program installed.
void RaiseInterrupt();
// Called after every read that brought bytes, with the file's name.
void OnRead(std::function<void(const std::string& name)> hook);
// Called by SleepFor, with the milliseconds asked for, before it returns.
void OnSleep(std::function<void(int milliseconds)> hook);
// Called after every write to the printer.
void OnPrinterWrite(std::function<void()> hook);
// Standard output's reader takes the first bytes and then nothing more: a
// write beyond them waits until its bound passes or, without a bound, until
// an interrupt signal comes, which the fake raises at once.
// StalledOutputWrites counts the writes without a bound that waited.
void StallStandardOutputAfter(std::size_t bytes);
int StalledOutputWrites();
// Standard output takes the first bytes and no more: every write beyond
// them gives result, OutputResult::Gone (its reader left) or Failed with
// fault (a full disk).
void EndStandardOutputAt(std::size_t bytes, platform::OutputResult result, platform::Fault fault);
// What the run wrote to standard error.
std::string StandardError();

// Standard output and input, the terminal, the printer.
void SetTerminal(bool standardInput, bool standardOutput);
std::string StandardOutput();
std::string PrinterBytes();
int OpenFileCount();

}  // namespace spaltier::fake

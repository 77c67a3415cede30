// The platform layer for Windows (Win32 calls only).
//
// Names: the program's texts are bytes of code page 437, so every name it
// passes is widened from code page 437 and opened with the wide-character
// calls. The command line is read as wide characters and shown in code page
// 437; a character that code page lacks becomes '?', and a name that holds
// such a '?' is opened by the characters the user typed.
//
// Handles: the layers above hold small numbers; the table below keeps the
// system's handle for each.
//
// Locks: files are opened sharing everything, and the locks of the POSIX
// layer are byte-range locks on one byte far beyond any end of file, which
// no read or write ever touches: shared for a reader, exclusive for a writer,
// so that two runs meet each other's locks as on POSIX. Another program that
// opened a file without sharing refuses the open with a sharing violation.
// Both refusals give Fault::Locked.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <winspool.h>

#include <atomic>
#include <bit>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "values/cp437.h"

namespace spaltier::platform {
namespace {

// ---- Names -----------------------------------------------------------------

// The code page 437 byte of a character; '?' when the code page lacks it.
char Cp437Byte(wchar_t character) {
  if (character < 128) return static_cast<char>(character);
  for (int byte = 128; byte < 256; ++byte) {
    if (Cp437Character(static_cast<unsigned char>(byte)) == static_cast<char32_t>(character)) {
      return static_cast<char>(byte);
    }
  }
  return '?';
}

bool IsSurrogatePair(const std::wstring& text, std::size_t at) {
  return at + 1 < text.size() && text[at] >= 0xD800 && text[at] <= 0xDBFF &&
         text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF;
}

// A text in code page 437, with, for each of its bytes, where the character
// it stands for begins in the wide text (and the wide text's length last).
struct NarrowText {
  std::string bytes;
  std::vector<std::size_t> starts;
  bool lossless = true;
};

NarrowText Narrow(const std::wstring& wide) {
  NarrowText narrow;
  for (std::size_t at = 0; at < wide.size(); ++at) {
    narrow.starts.push_back(at);
    char byte;
    if (IsSurrogatePair(wide, at)) {
      byte = '?';  // beyond the code page in any case
      ++at;
    } else {
      byte = Cp437Byte(wide[at]);
    }
    if (byte == '?' && wide[at] != L'?') narrow.lossless = false;
    narrow.bytes += byte;
  }
  narrow.starts.push_back(wide.size());
  return narrow;
}

// The command line's arguments, joined by single blanks, wide and narrow.
std::wstring commandWide;
NarrowText commandNarrow;

std::wstring Widen(const std::string& name) {
  // A name that came from the command line with characters the code page
  // lacks: the typed characters, not the '?' that show them.
  if (!commandNarrow.lossless && name.find('?') != std::string::npos) {
    std::size_t at = commandNarrow.bytes.find(name);
    if (at != std::string::npos) {
      std::size_t from = commandNarrow.starts[at];
      return commandWide.substr(from, commandNarrow.starts[at + name.size()] - from);
    }
  }
  std::wstring wide;
  wide.reserve(name.size());
  for (char c : name) {
    unsigned char byte = static_cast<unsigned char>(c);
    wide += byte < 128 ? static_cast<wchar_t>(byte) : static_cast<wchar_t>(Cp437Character(byte));
  }
  return wide;
}

std::size_t LastSeparator(const std::string& name) { return name.find_last_of("/\\"); }

// ---- Faults ----------------------------------------------------------------

// The one place where a system error code becomes a fault class.
Fault FaultOf(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return Fault::None;
    case ERROR_FILE_NOT_FOUND:
      return Fault::NotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
      return Fault::NoPath;
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_ACCESS:
    case ERROR_CURRENT_DIRECTORY:
      return Fault::Denied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return Fault::Locked;
    case ERROR_WRITE_PROTECT:
      return Fault::ReadOnlyMedium;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return Fault::NoRoom;
    case ERROR_CANNOT_MAKE:
      return Fault::NoDirectoryRoom;
    case ERROR_TOO_MANY_OPEN_FILES:
      return Fault::TooManyOpen;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
      return Fault::NoMemory;
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_NOT_READY:
      return Fault::NoDevice;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_IO_DEVICE:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_GEN_FAILURE:
      return Fault::DeviceIo;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return Fault::Exists;
    case ERROR_OPERATION_ABORTED:
      return Fault::Interrupted;
    default:
      return Fault::Other;
  }
}

Fault LastFault() { return FaultOf(GetLastError()); }

// ---- Waits that a break cuts short -----------------------------------------

// The breaks are numbered: a wait is cut short while more breaks have come
// than the run has acted on. The event only wakes a wait; it says nothing of
// its own.
HANDLE breakEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
std::atomic<bool> waitsCut{false};
std::atomic<std::uint64_t> breaksCome{0};
std::atomic<std::uint64_t> breaksActedOn{0};

// A break has come that the run has not acted on.
bool BreakOpen() { return breaksCome.load() != breaksActedOn.load(); }

// Waits up to milliseconds for a break; true when one is open.
bool BrokenWithin(DWORD milliseconds) {
  if (BreakOpen()) return true;
  WaitForSingleObject(breakEvent, milliseconds);
  return BreakOpen();
}

// ---- Handles ---------------------------------------------------------------

std::vector<HANDLE> handles;

int Keep(HANDLE handle) {
  for (std::size_t number = 0; number < handles.size(); ++number) {
    if (handles[number] == INVALID_HANDLE_VALUE) {
      handles[number] = handle;
      return static_cast<int>(number);
    }
  }
  handles.push_back(handle);
  return static_cast<int>(handles.size() - 1);
}

HANDLE HandleOf(int number) {
  if (number < 0 || static_cast<std::size_t>(number) >= handles.size()) return INVALID_HANDLE_VALUE;
  return handles[number];
}

constexpr DWORD LargestTransfer = 1u << 30;
// How often a wait on a pipe looks for bytes.
constexpr DWORD PipePollMs = 20;

bool IsDisk(HANDLE handle) { return GetFileType(handle) == FILE_TYPE_DISK; }

// Opens a name only to ask about the file (a directory as well).
HANDLE OpenForQuestions(const std::string& name) {
  return CreateFileW(Widen(name).c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

FileIdentity IdentityOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return {};
  return {info.dwVolumeSerialNumber,
          (std::uint64_t{info.nFileIndexHigh} << 32) | std::uint64_t{info.nFileIndexLow}};
}

constexpr DWORD AllSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The byte of the locks, as far out as a file's positions go.
constexpr DWORD LockByteLow = 0xFFFFFFFEu, LockByteHigh = 0x7FFFFFFFu;

// Takes the shared or exclusive lock on an open file, without waiting.
Fault TakeLock(HANDLE handle, bool exclusive) {
  OVERLAPPED at{};
  at.Offset = LockByteLow;
  at.OffsetHigh = LockByteHigh;
  DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (LockFileEx(handle, flags, 0, 1, 0, &at)) return Fault::None;
  DWORD error = GetLastError();
  return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? Fault::Locked
                                                                    : FaultOf(error);
}

// Six letters or digits behind prefix, different for every call.
constexpr std::size_t UniqueLetters = 6;
std::wstring UniqueName(const std::wstring& prefix) {
  static const wchar_t letters[] =
      L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::uint64_t seed = 0;
  if (seed == 0) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    seed = static_cast<std::uint64_t>(now.QuadPart) ^ (std::uint64_t{GetCurrentProcessId()} << 32) ^
           GetTickCount64();
  }
  std::wstring name = prefix;
  for (std::size_t i = 0; i < UniqueLetters; ++i) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    name += letters[(seed >> 33) % (sizeof letters / sizeof letters[0] - 1)];
  }
  return name;
}

// ASCII letters compare without case, as the file system does.
char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// * is any run of characters, ? any one character.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

// ---- Files ---------------------------------------------------------------

OpenResult OpenFileFor(const std::string& name, Access access) {
  DWORD rights = access == Access::Read
                     ? GENERIC_READ
                     : (access == Access::Write ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE);
  // A directory cannot be opened this way: it gives access denied, as it should.
  HANDLE handle = CreateFileW(Widen(name).c_str(), rights, AllSharing, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {-1, LastFault()};
  if (IsDisk(handle)) {
    Fault locked = TakeLock(handle, access == Access::Write);
    if (locked != Fault::None) {
      CloseHandle(handle);
      return {-1, locked};
    }
  }
  return {Keep(handle), Fault::None};
}

Fault CreateFileIfAbsent(const std::string& name) {
  HANDLE handle = CreateFileW(Widen(name).c_str(), GENERIC_WRITE, AllSharing, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return Fault::None;
    return FaultOf(error);
  }
  CloseHandle(handle);
  return Fault::None;
}

namespace {

IoResult ReadDirectly(HANDLE handle, char* buffer, std::size_t size) {
  DWORD got = 0;
  DWORD wanted = size < LargestTransfer ? static_cast<DWORD>(size) : LargestTransfer;
  if (!ReadFile(handle, buffer, wanted, &got, nullptr)) {
    DWORD error = GetLastError();
    // The writer of a pipe is gone: the end of what it sent.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {0, Fault::None};
    return {0, FaultOf(error)};
  }
  return {got, Fault::None};
}

IoResult WriteDirectly(HANDLE handle, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    std::size_t left = size - done;
    DWORD part = left < LargestTransfer ? static_cast<DWORD>(left) : LargestTransfer;
    DWORD put = 0;
    if (!WriteFile(handle, data + done, part, &put, nullptr)) {
      return {done, LastFault()};
    }
    if (put == 0) return {done, Fault::NoRoom};
    done += put;
  }
  return {done, Fault::None};
}

// ---- Transfers that wait for someone outside --------------------------------
// A write to a pipe waits for its reader, a read of the console (or of
// another character device) for someone to type, and not every system can
// cut such a call short from outside (Wine cancels none). So a thread of its
// own makes the call, and the run waits for that thread or for a break: one
// thread for the writes to pipes, another for the reads of devices. The
// bytes of a write that a break left waiting count as handed on: the thread
// still writes them. Until it has, what the run writes to a pipe is lost
// (the break's text, say): each such write looks only briefly whether the
// thread is done. A read that a break left waiting is the next read's: that
// one waits for it instead of reading anew. While waits are cut, each wait
// is bounded.

constexpr DWORD CutTransferWaitMs = 200;

struct Transfer {
  explicit Transfer(bool reading) : reads(reading) {}
  const bool reads;  // else it writes
  std::mutex lock;   // one call at a time
  HANDLE thread = nullptr;
  HANDLE start = nullptr;    // work for the thread
  HANDLE done = nullptr;     // the thread is idle (manual reset)
  bool leftWaiting = false;  // by a break, or a cut wait that ran out
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string bytes;       // to write; or read and not yet handed on
  std::size_t wanted = 0;  // to read
  bool closed = false;     // the device read was closed since
  IoResult result;
};
Transfer pipeWrites(false), deviceReads(true);

DWORD WINAPI CarryOutTransfers(void* which) {
  Transfer& transfer = *static_cast<Transfer*>(which);
  for (;;) {
    WaitForSingleObject(transfer.start, INFINITE);
    if (transfer.reads) {
      transfer.bytes.resize(transfer.wanted);
      transfer.result = ReadDirectly(transfer.handle, transfer.bytes.data(), transfer.wanted);
      transfer.bytes.resize(transfer.result.bytes);
    } else {
      transfer.result =
          WriteDirectly(transfer.handle, transfer.bytes.data(), transfer.bytes.size());
    }
    SetEvent(transfer.done);
  }
}

// Waits until the transfer's thread is idle: true, or false when a break is
// open (one that came before the wait too) or the wait's bound ran out. A
// wake-up by a break the run has acted on already is slept through.
bool TransferIdle(Transfer& transfer, DWORD bound) {
  HANDLE watched[2] = {transfer.done, breakEvent};
  if (waitsCut.load() && bound > CutTransferWaitMs) bound = CutTransferWaitMs;
  ULONGLONG deadline = GetTickCount64() + bound;
  for (;;) {
    if (WaitForSingleObject(transfer.done, 0) == WAIT_OBJECT_0) {
      transfer.leftWaiting = false;
      return true;
    }
    if (BreakOpen()) return false;
    DWORD left = INFINITE;
    if (bound != INFINITE) {
      ULONGLONG now = GetTickCount64();
      if (now >= deadline) return false;
      left = static_cast<DWORD>(deadline - now);
    }
    WaitForMultipleObjects(2, watched, FALSE, left);
  }
}

// The test build's system without a thread to give.
bool transferThreadsRefused = false;

// Starts the transfer's thread with its two events; false, with none of
// them left behind, when the system has no thread or no event to give.
bool StartTransferThread(Transfer& transfer) {
  transfer.start = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  transfer.done = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  if (transfer.start != nullptr && transfer.done != nullptr && !transferThreadsRefused) {
    transfer.thread = CreateThread(nullptr, 0, CarryOutTransfers, &transfer, 0, nullptr);
  }
  if (transfer.thread != nullptr) return true;
  for (HANDLE* event : {&transfer.start, &transfer.done}) {
    if (*event != nullptr) CloseHandle(*event);
    *event = nullptr;
  }
  return false;
}

IoResult WriteToPipe(HANDLE handle, const char* data, std::size_t size) {
  if (size == 0) return {0, Fault::None};
  Transfer& transfer = pipeWrites;
  std::lock_guard<std::mutex> hold(transfer.lock);
  // Without a thread the write waits for the reader itself.
  if (transfer.thread == nullptr && !StartTransferThread(transfer)) {
    return WriteDirectly(handle, data, size);
  }
  if (!TransferIdle(transfer, transfer.leftWaiting ? PipePollMs : INFINITE)) {
    return {0, Fault::Interrupted};
  }
  ResetEvent(transfer.done);
  transfer.handle = handle;
  transfer.bytes.assign(data, size);
  SetEvent(transfer.start);
  if (!TransferIdle(transfer, INFINITE)) {
    transfer.leftWaiting = true;
    return {size, Fault::Interrupted};
  }
  return transfer.result;
}

IoResult WriteAll(HANDLE handle, const char* data, std::size_t size) {
  if (GetFileType(handle) == FILE_TYPE_PIPE) return WriteToPipe(handle, data, size);
  return WriteDirectly(handle, data, size);
}

// What was typed into the console while the run has the keyboard: its
// Ctrl+C are the break key, handed on to the key reader's handler and taken
// out (below); true when there was one.
bool TakeTypedBreaks(HANDLE console, std::string& typed);

IoResult ReadFromDevice(HANDLE handle, char* buffer, std::size_t size) {
  Transfer& transfer = deviceReads;
  std::lock_guard<std::mutex> hold(transfer.lock);
  // Without a thread the read waits for its bytes itself.
  if (transfer.thread == nullptr && !StartTransferThread(transfer)) {
    return ReadDirectly(handle, buffer, size);
  }
  if (transfer.closed || transfer.handle != handle) {
    // What is left of a read of a device closed since is nobody's: its
    // thread is waited for, and its bytes dropped.
    if (transfer.leftWaiting && !TransferIdle(transfer, INFINITE)) {
      return {0, Fault::Interrupted};
    }
    transfer.bytes.clear();
    transfer.closed = false;
  }
  if (!transfer.leftWaiting && transfer.bytes.empty()) {
    ResetEvent(transfer.done);
    transfer.handle = handle;
    transfer.wanted = size < LargestTransfer ? size : LargestTransfer;
    SetEvent(transfer.start);
  }
  if (!TransferIdle(transfer, INFINITE)) {
    transfer.leftWaiting = true;
    return {0, Fault::Interrupted};
  }
  // Nothing but breaks typed is no end of the input.
  if (TakeTypedBreaks(handle, transfer.bytes) && transfer.bytes.empty()) {
    return {0, Fault::Interrupted};
  }
  std::size_t handed = transfer.bytes.size() < size ? transfer.bytes.size() : size;
  std::memcpy(buffer, transfer.bytes.data(), handed);
  transfer.bytes.erase(0, handed);
  // A read gives bytes or a fault, never both.
  return {handed, transfer.result.fault};
}

// A device that the run closes: what is left of its read is dropped by the
// next read. One that a break left waiting is cut short, so that it takes
// no more of what is typed (the key that ends the closing key wait). Where the system cannot cut it
// short (Wine), a console read that passes every key is given one of the run's own, a blank that
// the key wait drops with the other keys typed before it.
void EndReadLeftWaiting(HANDLE handle) {
  Transfer& transfer = deviceReads;
  std::lock_guard<std::mutex> hold(transfer.lock);
  if (transfer.handle != handle) return;
  transfer.closed = true;
  if (!transfer.leftWaiting) return;
  CancelSynchronousIo(transfer.thread);
  DWORD mode;
  if (!GetConsoleMode(handle, &mode) || (mode & ENABLE_LINE_INPUT) != 0) return;
  INPUT_RECORD blank{};
  blank.EventType = KEY_EVENT;
  blank.Event.KeyEvent.bKeyDown = TRUE;
  blank.Event.KeyEvent.wRepeatCount = 1;
  blank.Event.KeyEvent.wVirtualKeyCode = VK_SPACE;
  blank.Event.KeyEvent.uChar.UnicodeChar = L' ';
  // The handle read may not be open for writing: the console's input is.
  HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteConsoleInputW(input, &blank, 1, &written);
  CloseHandle(input);
}

}  // namespace

void RefuseTransferThreads() { transferThreadsRefused = true; }

// Handles are multiples of 4; the count stops at a bound far above what a
// run opens.
int OpenHandleCount() {
  int count = 0;
  for (std::uintptr_t value = 4; value < 4 * 65536; value += 4) {
    DWORD flags;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  }
  return count;
}

IoResult ReadBytes(int number, char* buffer, std::size_t size) {
  HANDLE handle = HandleOf(number);
  DWORD type = GetFileType(handle);
  if (type == FILE_TYPE_CHAR) return ReadFromDevice(handle, buffer, size);
  if (type == FILE_TYPE_PIPE) {
    // A pipe without bytes: wait for them, or for a break.
    for (;;) {
      DWORD available = 0;
      if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr)) break;
      if (available > 0) {
        if (available < size) size = available;
        break;
      }
      if (waitsCut.load() || BrokenWithin(PipePollMs)) return {0, Fault::Interrupted};
    }
  }
  return ReadDirectly(handle, buffer, size);
}

IoResult WriteBytes(int number, const char* data, std::size_t size) {
  return WriteAll(HandleOf(number), data, size);
}

CopyResult CopyFileData(int, int, std::size_t) {
  // No copy between two open handles within the system: read and write.
  return {0, Fault::None, false};
}

Fault TruncateFile(int number) {
  HANDLE handle = HandleOf(number);
  if (!IsDisk(handle)) return Fault::None;
  // Only ever called while nothing has been written, at the file's start.
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) {
    return LastFault();
  }
  return Fault::None;
}

Fault CloseFile(int number) {
  HANDLE handle = HandleOf(number);
  if (handle == INVALID_HANDLE_VALUE) return Fault::Other;
  EndReadLeftWaiting(handle);
  handles[number] = INVALID_HANDLE_VALUE;
  if (!CloseHandle(handle)) return LastFault();
  return Fault::None;
}

SizeResult FileSize(int number) {
  HANDLE handle = HandleOf(number);
  if (!IsDisk(handle)) return {0, Fault::None};  // a device or a pipe
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle, &size)) return {0, LastFault()};
  return {static_cast<std::int64_t>(size.QuadPart), Fault::None};
}

FileIdentity HandleIdentity(int number) { return IdentityOf(HandleOf(number)); }

FileStamp HandleStamp(int number) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(HandleOf(number), &info)) return {};
  std::uint64_t written = (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                          info.ftLastWriteTime.dwLowDateTime;
  return {{info.dwVolumeSerialNumber,
           (std::uint64_t{info.nFileIndexHigh} << 32) | std::uint64_t{info.nFileIndexLow}},
          static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow),
          static_cast<std::int64_t>(written * 100)};  // in units of 100 ns
}

Fault LockFile(int number, bool exclusive) {
  HANDLE handle = HandleOf(number);
  if (!IsDisk(handle)) return Fault::None;
  // The lock it holds first given up, as a conversion does on POSIX.
  OVERLAPPED at{};
  at.Offset = LockByteLow;
  at.OffsetHigh = LockByteHigh;
  UnlockFileEx(handle, 0, 1, 0, &at);
  return TakeLock(handle, exclusive);
}

bool NameIdentity(const std::string& name, FileIdentity& identity) {
  HANDLE handle = OpenForQuestions(name);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!known) return false;
  identity = {info.dwVolumeSerialNumber,
              (std::uint64_t{info.nFileIndexHigh} << 32) | std::uint64_t{info.nFileIndexLow}};
  return true;
}

bool IsRegularFile(const std::string& name) {
  DWORD attributes = GetFileAttributesW(Widen(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

Fault RemoveFile(const std::string& name) {
  // A file that is still open somewhere keeps its name until it is closed.
  // Moved aside first, it leaves the name free at once; a removal that is
  // denied puts it back.
  std::wstring wide = Widen(name), aside = UniqueName(wide + L".");
  if (!MoveFileExW(wide.c_str(), aside.c_str(), 0)) {
    if (!DeleteFileW(wide.c_str())) return LastFault();
    return Fault::None;
  }
  if (!DeleteFileW(aside.c_str())) {
    Fault fault = LastFault();
    MoveFileExW(aside.c_str(), wide.c_str(), 0);
    return fault;
  }
  return Fault::None;
}

// A file removed while open is moved aside by RemoveFile and goes when
// its last handle closes; closing it takes no time worth a thread here.
void ReleaseFileBlocks(int number) {
  if (number >= 0) CloseFile(number);
}

Fault RenameFile(const std::string& from, const std::string& to) {
  if (!MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return LastFault();
  }
  return Fault::None;
}

OpenResult CreateUniqueFile(const std::string& prefix, std::string& name) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::wstring candidate = UniqueName(Widen(prefix));
    HANDLE handle = CreateFileW(candidate.c_str(), GENERIC_READ | GENERIC_WRITE, AllSharing,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      name = prefix + Narrow(candidate.substr(candidate.size() - UniqueLetters)).bytes;
      return {Keep(handle), Fault::None};
    }
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return {-1, FaultOf(error)};
  }
  return {-1, Fault::NoDirectoryRoom};
}

// The system has no files without a name: the staging copy gets one.
UnnamedResult CreateUnnamedFile(const std::string&) { return {-1, Fault::None, false}; }

Fault NameUnnamedFile(int, const std::string&) { return Fault::Other; }

std::vector<std::string> MatchFiles(const std::string& pattern) {
  std::vector<std::string> names;
  std::size_t separator = LastSeparator(pattern);
  std::string directory = separator == std::string::npos ? "" : pattern.substr(0, separator + 1);
  std::string last = separator == std::string::npos ? pattern : pattern.substr(separator + 1);
  WIN32_FIND_DATAW found;
  HANDLE listing = FindFirstFileExW(Widen(directory + "*").c_str(), FindExInfoBasic, &found,
                                    FindExSearchNameMatch, nullptr, 0);
  if (listing == INVALID_HANDLE_VALUE) return names;
  do {
    constexpr DWORD Excluded = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                               FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;
    if ((found.dwFileAttributes & Excluded) != 0 || found.cFileName[0] == L'.') continue;
    NarrowText entry = Narrow(found.cFileName);
    // A name the code page cannot spell cannot be named back.
    if (!entry.lossless) continue;
    if (WildcardMatch(last, entry.bytes)) names.push_back(directory + entry.bytes);
  } while (FindNextFileW(listing, &found));
  FindClose(listing);
  return names;
}

// ---- Start-up, command line and clock --------------------------------------

void OpenClosedStandardDescriptors() {
  const DWORD standards[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (DWORD standard : standards) {
    HANDLE handle = GetStdHandle(standard);
    // A handle that names no open file counts as none: under Wine, a
    // descriptor closed before the start is a disk file's handle that
    // refuses every write, also one of no bytes, which a file takes.
    bool named = handle != nullptr && handle != INVALID_HANDLE_VALUE;
    if (named && standard != STD_INPUT_HANDLE && GetFileType(handle) == FILE_TYPE_DISK) {
      DWORD put = 0;
      named = WriteFile(handle, "", 0, &put, nullptr) || GetLastError() != ERROR_INVALID_HANDLE;
    }
    if (named) continue;
    HANDLE null =
        CreateFileW(L"NUL", standard == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (null != INVALID_HANDLE_VALUE) SetStdHandle(standard, null);
  }
}

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Splits a command line by the rules of the C runtime: blanks separate
// arguments, double quotes group them, a backslash escapes a double quote.
// The first argument, the program's name, ends at its closing quote or at the
// first blank and knows no escapes.
std::vector<std::wstring> SplitCommandLine(const wchar_t* line) {
  std::vector<std::wstring> arguments;
  const wchar_t* at = line;
  std::wstring program;
  if (*at == L'"') {
    for (++at; *at != L'\0' && *at != L'"'; ++at) program += *at;
    if (*at == L'"') ++at;
  } else {
    for (; *at != L'\0' && !IsBlank(*at); ++at) program += *at;
  }
  arguments.push_back(program);
  for (;;) {
    while (IsBlank(*at)) ++at;
    if (*at == L'\0') break;
    std::wstring argument;
    bool quoted = false;
    while (*at != L'\0' && (quoted || !IsBlank(*at))) {
      if (*at == L'\\') {
        std::size_t backslashes = 0;
        for (; *at == L'\\'; ++at) ++backslashes;
        if (*at != L'"') {
          argument.append(backslashes, L'\\');
          continue;
        }
        argument.append(backslashes / 2, L'\\');
        if (backslashes % 2 == 1) {
          argument += *at++;  // an escaped double quote
          continue;
        }
      }
      if (*at == L'"') {
        if (quoted && at[1] == L'"') {
          argument += L'"';  // "" inside quotes is one double quote
          at += 2;
        } else {
          quoted = !quoted;
          ++at;
        }
        continue;
      }
      argument += *at++;
    }
    arguments.push_back(argument);
  }
  return arguments;
}

}  // namespace

std::string CommandArguments() { return commandNarrow.bytes; }

void SetCommandArguments(int, char**) {
  // The C runtime's arguments come in the system's ANSI code page; the wide
  // command line holds what was typed.
  std::vector<std::wstring> arguments = SplitCommandLine(GetCommandLineW());
  commandWide.clear();
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (i > 1) commandWide += L' ';
    commandWide += arguments[i];
  }
  commandNarrow = Narrow(commandWide);
}

ClockReading LocalClock() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {
      now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10};
}

// ---- Standard output and the terminal --------------------------------------

namespace {

HANDLE StandardInput() { return GetStdHandle(STD_INPUT_HANDLE); }
HANDLE StandardOutput() { return GetStdHandle(STD_OUTPUT_HANDLE); }

bool IsConsole(HANDLE handle) {
  DWORD mode;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// The console's own settings, given back at every ending: plain variables
// that the control handler's thread may read.
std::atomic<bool> screenChanged{false};
DWORD savedScreenMode = 0;
UINT savedOutputCodePage = 0;
std::atomic<bool> keyboardChanged{false};
DWORD savedKeyboardMode = 0;
std::atomic<bool> scrollingLimited{false};
// Saves the cursor, gives the console its full scrolling region (which puts
// the cursor home) and puts the cursor back.
constexpr wchar_t FullScrolling[] =
    L"\x1b"
    L"7\x1b[r\x1b"
    L"8";

void WriteToConsole(const wchar_t* text, std::size_t size) {
  DWORD put = 0;
  WriteConsoleW(StandardOutput(), text, static_cast<DWORD>(size), &put, nullptr);
}

void RestoreScrolling() {
  if (scrollingLimited.exchange(false)) WriteToConsole(FullScrolling, wcslen(FullScrolling));
}

// The console's input, whose QuickEdit is off while the run writes into
// the window: a click would start a selection there, which holds every
// output of the run until it ends. Only that setting is given back, so that
// it leaves the keyboard's own mode (RestoreKeyboard) alone; QuickEdit
// changes only with ENABLE_EXTENDED_FLAGS in the mode set.
HANDLE consoleInput = INVALID_HANDLE_VALUE;
std::atomic<bool> quickEditTaken{false};

void TakeQuickEdit() {
  consoleInput =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD mode;
  if (consoleInput == INVALID_HANDLE_VALUE || !GetConsoleMode(consoleInput, &mode) ||
      (mode & ENABLE_QUICK_EDIT_MODE) == 0) {
    return;
  }
  quickEditTaken = true;
  DWORD without = mode & ~static_cast<DWORD>(ENABLE_QUICK_EDIT_MODE);
  if (!SetConsoleMode(consoleInput, without | ENABLE_EXTENDED_FLAGS)) quickEditTaken = false;
}

void GiveQuickEditBack() {
  DWORD mode;
  if (quickEditTaken.exchange(false) && GetConsoleMode(consoleInput, &mode)) {
    SetConsoleMode(consoleInput, mode | ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS);
  }
}

void RestoreScreen() {
  RestoreScrolling();
  if (!screenChanged.exchange(false)) return;
  SetConsoleMode(StandardOutput(), savedScreenMode);
  SetConsoleOutputCP(savedOutputCodePage);
  GiveQuickEditBack();
}

void RestoreKeyboard() {
  if (keyboardChanged.exchange(false)) SetConsoleMode(StandardInput(), savedKeyboardMode);
}

}  // namespace

// Both are told by the console's mode: a file, a pipe or the null device has
// none (the null device passes for a character device otherwise).
bool StandardOutputIsTerminal() { return IsConsole(StandardOutput()); }
bool StandardInputIsTerminal() { return IsConsole(StandardInput()); }

// WriteStandardOutput hands the console characters, from UTF-8.
std::string TerminalCharacterSet() { return IsConsole(StandardOutput()) ? "UTF-8" : ""; }

namespace {

// The test build's console that refuses the control sequences.
bool escapesRefused = false;

// Switches the console's control sequences on; false where the console
// refuses them (Windows 7 to 8.1).
bool TakeControlSequences(HANDLE screen, DWORD mode) {
  return !escapesRefused && SetConsoleMode(screen, mode | ENABLE_PROCESSED_OUTPUT |
                                                       ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

}  // namespace

void RefuseScreenControl() { escapesRefused = true; }

// A console knows the control sequences of a terminal where it can be
// switched to them: asked by switching them on and back off again. One
// that cannot is shown the lines as a terminal without screen control is.
bool TerminalHasScreenControl() {
  HANDLE screen = StandardOutput();
  DWORD mode;
  if (!GetConsoleMode(screen, &mode) || !TakeControlSequences(screen, mode)) return false;
  SetConsoleMode(screen, mode);
  return true;
}

void PrepareScreen() {
  // UTF-8 output, the control sequences of a terminal where the console
  // has them, and no QuickEdit, for the run only. The console's own
  // settings are saved before they count as saved: a restore in between has
  // nothing to give back.
  HANDLE screen = StandardOutput();
  DWORD mode;
  if (screenChanged.load() || !GetConsoleMode(screen, &mode)) return;
  savedScreenMode = mode;
  savedOutputCodePage = GetConsoleOutputCP();
  static bool restoredAtExit = false;
  if (!restoredAtExit) {
    std::atexit(RestoreScreen);
    restoredAtExit = true;
  }
  screenChanged = true;
  TakeControlSequences(screen, mode);
  SetConsoleOutputCP(CP_UTF8);
  TakeQuickEdit();
}

std::vector<std::string> ConvertFromUtf8(const std::vector<std::string>& texts,
                                         const std::string& characterSet) {
  // The console's only set is UTF-8.
  if (characterSet == "UTF-8") return texts;
  return std::vector<std::string>(texts.size());
}

OutputResult WriteStandardOutput(std::string_view bytes, std::size_t& written, int, Fault& fault) {
  written = 0;
  fault = Fault::None;
  HANDLE output = StandardOutput();
  if (IsConsole(output)) {
    // The console takes characters: UTF-8 as the console writer sends it.
    int count =
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                        count);
    std::size_t done = 0;
    while (done < wide.size()) {
      DWORD put = 0;
      if (!WriteConsoleW(output, wide.data() + done, static_cast<DWORD>(wide.size() - done), &put,
                         nullptr) ||
          put == 0) {
        fault = Fault::DeviceIo;
        return OutputResult::Failed;
      }
      done += put;
    }
    written = bytes.size();
    return OutputResult::Done;
  }
  // Bytes unchanged: no text-mode translation of line ends.
  IoResult put = WriteAll(output, bytes.data(), bytes.size());
  written = put.bytes;
  if (put.fault == Fault::None) return OutputResult::Done;
  // A pipe whose reader has left, or a write to it that a break left
  // waiting: nobody takes what follows.
  bool pipe = GetFileType(output) == FILE_TYPE_PIPE;
  if (put.fault == Fault::Interrupted || (pipe && put.fault == Fault::Other)) {
    return OutputResult::Gone;
  }
  fault = put.fault;
  return OutputResult::Failed;
}

void WriteStandardError(std::string_view bytes) {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  WriteDirectly(error, bytes.data(), bytes.size());
}

// A console has no foreground and background: a program started on it may
// take it.
bool TerminalIsOurs() { return IsConsole(StandardInput()) && IsConsole(StandardOutput()); }

bool ScreenIsOurs() { return IsConsole(StandardOutput()); }

int TerminalRows() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(StandardOutput(), &info)) return 0;
  return info.srWindow.Bottom - info.srWindow.Top + 1;
}

void LimitScrolling(int rows) {
  wchar_t region[32];
  int length = swprintf(region, 32, L"\x1b[1;%dr", rows);
  scrollingLimited = true;
  WriteToConsole(region, static_cast<std::size_t>(length));
}

void GiveScrollingBack() { RestoreScrolling(); }

// A console window tells of no resize that resets its region, and a
// console program is never stopped.
bool TakeScreenRenewal() { return false; }

namespace {

// ---- The key reader ----------------------------------------------------------

HANDLE stopKeys = nullptr;
HANDLE discardKeys = nullptr;
std::thread keyThread;
KeyHandler keyHandler = nullptr;
std::atomic<bool> keyReaderRunning{false};

bool IsShiftTypeKey(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_INSERT:
      return true;
    default:
      return false;
  }
}

// One key press as the keys the keyboard's rules know: 3 breaks, 19 pauses,
// 16 switches the printer echo; any other value is just a key.
void TakeKey(const KEY_EVENT_RECORD& key) {
  if (!key.bKeyDown) return;
  WORD code = key.wVirtualKeyCode;
  wchar_t character = key.uChar.UnicodeChar;
  bool ctrl = (key.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  bool alt = (key.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  if (IsShiftTypeKey(code)) return;
  if (code == 0 && character == 0) return;  // a modifier alone, as some consoles send it
  if (code == VK_CANCEL) return;            // Ctrl+Break: the control handler takes it
  int value;
  if (code == VK_PAUSE && !alt) {
    value = 19;
  } else if (ctrl && !alt && (code == VK_SNAPSHOT || code == VK_MULTIPLY)) {
    value = 16;
  } else if (character == 0) {
    value = 0;  // a key without a character: a cursor or function key
  } else {
    value = character < 256 ? character : 0xFF;
  }
  for (WORD i = 0; i < (key.wRepeatCount > 0 ? key.wRepeatCount : 1); ++i) keyHandler(value);
}

bool TakeTypedBreaks(HANDLE console, std::string& typed) {
  DWORD mode;
  if (!keyReaderRunning.load() || typed.find('\x03') == std::string::npos ||
      !GetConsoleMode(console, &mode)) {
    return false;
  }
  std::string rest;
  for (char c : typed) {
    if (c == '\x03') {
      keyHandler(3);
    } else {
      rest += c;
    }
  }
  typed = rest;
  return true;
}

// Reads keys until told to stop or the console is gone. A request to drop
// the typed keys is carried out here, between two reads, so that every key
// handed on before KeysDiscarded was typed before the drop.
void ReadKeysUntilStopped() {
  HANDLE input = StandardInput();
  HANDLE watched[3] = {stopKeys, discardKeys, input};
  for (;;) {
    DWORD woke = WaitForMultipleObjects(3, watched, FALSE, INFINITE);
    if (woke == WAIT_OBJECT_0 + 1) {
      FlushConsoleInputBuffer(input);
      keyHandler(KeysDiscarded);
      continue;
    }
    if (woke != WAIT_OBJECT_0 + 2) return;  // stopped, or the console is gone
    INPUT_RECORD events[32];
    DWORD got = 0;
    if (!ReadConsoleInputW(input, events, 32, &got)) return;
    for (DWORD i = 0; i < got; ++i) {
      if (events[i].EventType == KEY_EVENT) TakeKey(events[i].Event.KeyEvent);
    }
  }
}

void ReadKeys() {
  ReadKeysUntilStopped();
  keyReaderRunning = false;
}

void CloseEvents() {
  for (HANDLE* event : {&stopKeys, &discardKeys}) {
    if (*event != nullptr) CloseHandle(*event);
    *event = nullptr;
  }
}

}  // namespace

bool StartKeyReader(KeyHandler handler) {
  HANDLE input = StandardInput();
  DWORD mode;
  if (!GetConsoleMode(input, &mode)) return false;
  stopKeys = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  discardKeys = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (stopKeys == nullptr || discardKeys == nullptr) {
    CloseEvents();
    return false;
  }
  // Every key as a key: no line editing, no echo, Ctrl+C as a key press.
  // (QuickEdit is off already: the keys are read only where the run writes
  // into the window, which PrepareScreen has set up.)
  savedKeyboardMode = mode;
  keyboardChanged = true;
  if (!SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                        ENABLE_PROCESSED_INPUT))) {
    keyboardChanged = false;
    CloseEvents();
    return false;
  }
  keyHandler = handler;
  keyReaderRunning = true;
  try {
    keyThread = std::thread(ReadKeys);
  } catch (const std::exception&) {
    // No thread to be had: the console stays as it was.
    keyReaderRunning = false;
    RestoreKeyboard();
    CloseEvents();
    return false;
  }
  return true;
}

void StopKeyReader() {
  if (keyThread.joinable()) {
    SetEvent(stopKeys);
    keyThread.join();
    CloseEvents();
  }
  RestoreKeyboard();
}

bool KeyReaderRunning() { return keyReaderRunning; }

void DiscardTypedKeys() {
  if (keyReaderRunning) {
    SetEvent(discardKeys);
  } else if (IsConsole(StandardInput())) {
    FlushConsoleInputBuffer(StandardInput());
  }
}

void SleepFor(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

// A console program is never stopped: the thread needs nothing held off.
void StartDetachedThread(std::function<void()> body) { std::thread(std::move(body)).detach(); }

int UsableCores() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    return std::popcount(static_cast<std::uint64_t>(process));
  }
  unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? static_cast<int>(count) : 1;
}

struct Worker {
  HANDLE thread = nullptr;
  void (*work)(void*) = nullptr;
  void* argument = nullptr;
};

namespace {

DWORD WINAPI RunWorker(LPVOID worker) {
  Worker* w = static_cast<Worker*>(worker);
  w->work(w->argument);
  return 0;
}

}  // namespace

Worker* StartWorker(void (*work)(void*), void* argument) {
  Worker* worker = new (std::nothrow) Worker;
  if (worker == nullptr) return nullptr;
  worker->work = work;
  worker->argument = argument;
  worker->thread = CreateThread(nullptr, WorkerStackBytes, RunWorker, worker,
                                STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (worker->thread == nullptr) {
    delete worker;
    return nullptr;
  }
  return worker;
}

void JoinWorker(Worker* worker) {
  WaitForSingleObject(worker->thread, INFINITE);
  CloseHandle(worker->thread);
  delete worker;
}

// Windows has no limit of the address space to heed.
void ShareHeapUnderAddressLimit() {}

// ---- Signals -------------------------------------------------------------------

namespace {

// How long the end of a closing console waits for the run to end by itself;
// the system ends the process a little later in any case.
constexpr int TerminationGraceMs = 3000;

InterruptHandler interruptHandler = nullptr;
TerminationHandler terminationHandler = nullptr;
std::atomic<int> terminationSignal{0};
// The file to remove at an emergency ending.
std::wstring removeAtEnding;
std::atomic<bool> removeAtEndingSet{false};

// The emergency ending: the console given back, the unfinished file
// removed, and the process ended as by the signal.
[[noreturn]] void EndNow(int signalNumber) {
  RestoreKeyboard();
  RestoreScreen();
  if (removeAtEndingSet.load()) DeleteFileW(removeAtEnding.c_str());
  ExitProcess(static_cast<UINT>(128 + signalNumber));
}

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI OnControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      BreakWaits();
      interruptHandler();
      return TRUE;
    default: {
      // The console closes or the session ends: the run ends at its next
      // step (EndBySignal); the process ends after this returns in any case.
      if (terminationSignal.exchange(SIGTERM) == 0) {
        BreakWaits();
        terminationHandler(SIGTERM);
        Sleep(TerminationGraceMs);
      }
      EndNow(SIGTERM);
    }
  }
}

// A crash (an exception that nothing handles): the console gets its
// settings back, then the process ends at once with the exception's code,
// as the system would end it, but without the system's own crash handling:
// neither a dialog box that waits for a user nor a debugger that writes its
// account into the console (Wine starts one whatever the error mode says).
LONG WINAPI OnCrash(EXCEPTION_POINTERS* crash) {
  RestoreKeyboard();
  RestoreScreen();
  TerminateProcess(GetCurrentProcess(), crash->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

void OnAbort(int) {
  RestoreKeyboard();
  RestoreScreen();
  std::signal(SIGABRT, SIG_DFL);
  std::raise(SIGABRT);
}

}  // namespace

void InstallSignalHandlers(InterruptHandler onInterrupt, TerminationHandler onTermination) {
  interruptHandler = onInterrupt;
  terminationHandler = onTermination;
  SetUnhandledExceptionFilter(OnCrash);
  std::signal(SIGABRT, OnAbort);
  SetConsoleCtrlHandler(OnControlEvent, TRUE);
  // Failures of the system's own never become a dialog box that waits for
  // a user: they are reported by the calls' results, and a crash that
  // OnCrash does not see (one inside it) ends without the system's dialog.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX | SEM_NOGPFAULTERRORBOX);
}

void BreakWaits() {
  // Counted before the wake-up: the woken wait reads the count.
  breaksCome.fetch_add(1);
  SetEvent(breakEvent);
}

void BreaksActedOn() { breaksActedOn.store(breaksCome.load()); }

void CutWaits(bool cut) { waitsCut = cut; }
bool WaitsCut() { return waitsCut.load(); }

void EndBySignal(int signalNumber) { EndNow(signalNumber); }

void RemoveAtEnding(const std::string& name) {
  removeAtEndingSet = false;
  removeAtEnding = Widen(name);
  removeAtEndingSet = true;
}

void KeepAtEnding() { removeAtEndingSet = false; }

// ---- Printer ---------------------------------------------------------------

namespace {

HANDLE printer = nullptr;
bool printerFailed = false;  // a write gave Failed: reported there

bool StartPrinterJob() {
  DWORD size = 0;
  GetDefaultPrinterW(nullptr, &size);
  if (size == 0) return false;
  std::wstring name(size, L'\0');
  if (!GetDefaultPrinterW(name.data(), &size)) return false;
  if (!OpenPrinterW(name.data(), &printer, nullptr)) {
    printer = nullptr;
    return false;
  }
  wchar_t document[] = L"SPALTIER";
  wchar_t raw[] = L"RAW";
  DOC_INFO_1W job{document, nullptr, raw};
  if (StartDocPrinterW(printer, 1, reinterpret_cast<BYTE*>(&job)) == 0) {
    ClosePrinter(printer);
    printer = nullptr;
    return false;
  }
  return true;
}

}  // namespace

// The spooler takes the job as it comes: a write does not wait for a printer.
PrinterResult WriteToPrinter(std::string_view bytes, std::size_t& written) {
  written = 0;
  if (printerFailed) return PrinterResult::Failed;
  if (printer == nullptr && !StartPrinterJob()) {
    printerFailed = true;
    return PrinterResult::Failed;
  }
  while (written < bytes.size()) {
    DWORD put = 0;
    if (!WritePrinter(printer, const_cast<char*>(bytes.data() + written),
                      static_cast<DWORD>(bytes.size() - written), &put) ||
        put == 0) {
      printerFailed = true;
      return PrinterResult::Failed;
    }
    written += put;
  }
  return PrinterResult::Done;
}

bool PrinterJobOpen() { return printer != nullptr; }

PrinterResult ClosePrinterJob() {
  PrinterResult result = PrinterResult::Done;
  if (printer != nullptr) {
    bool ended = EndDocPrinter(printer) != 0;
    if (!ClosePrinter(printer) || !ended) result = PrinterResult::Failed;
    if (printerFailed) result = PrinterResult::Done;  // the write said so already
    printer = nullptr;
  }
  printerFailed = false;
  return result;
}

}  // namespace spaltier::platform

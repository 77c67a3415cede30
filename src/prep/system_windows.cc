// The system of spaltvor on Windows: the wide command line and wide file
// names, and console windows shown through their wide output.
// windows.h first: the other headers of the system build on it.
#include <windows.h>
// The headers that need it.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cerrno>

#include "prep/system.h"
#include "values/cp437.h"

namespace spaltvor {
namespace {

// Asks for the needed length first, then converts into a buffer of that size. The byte count is
// passed in, so the length includes no terminating zero. Empty text returns early because the call
// treats a length of 0 as an error.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

std::string Utf8(const wchar_t* wide) {
  // The length -1 means up to and including the terminating zero: "ü" gives 3, two bytes and the
  // zero, which the resize below drops. A count of 1 is empty text, 0 a failure; both give an
  // empty string.
  int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), size, nullptr, nullptr);
  utf8.resize(static_cast<std::size_t>(size - 1));
  return utf8;
}

}  // namespace

// Ignores the narrow arguments, which cannot hold every character of a file name, and splits the
// wide command line anew. Word 0, the program name, is left out.
std::vector<std::string> CommandArguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!words) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf8(words[i]));
  LocalFree(words);
  return arguments;
}

std::FILE* OpenToRead(const std::string& name, OpenFault& fault) {
  std::wstring wide = Wide(name);
  // Asked before opening, because opening a folder fails with EACCES and would be reported as
  // Denied.
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    fault = OpenFault::Folder;
    return nullptr;
  }
  std::FILE* file = _wfopen(wide.c_str(), L"rb");
  if (file) {
    fault = OpenFault::None;
  } else if (errno == ENOENT) {
    fault = OpenFault::Missing;
  } else if (errno == EACCES) {
    fault = OpenFault::Denied;
  } else {
    fault = OpenFault::Other;
  }
  return file;
}

std::FILE* OpenToWrite(const std::string& name) { return _wfopen(Wide(name).c_str(), L"wb"); }

bool RenameOver(const std::string& from, const std::string& to) {
  return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void RemoveFile(const std::string& name) { DeleteFileW(Wide(name).c_str()); }

bool FileExists(const std::string& name) {
  return GetFileAttributesW(Wide(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// In text mode the runtime writes LF as CR LF, so CR LF would become CR CR LF.
void BinaryStandardOutput() { _setmode(_fileno(stdout), _O_BINARY); }

void ShowText(std::string_view text, bool onStandardOutput) {
  // The text below bypasses the stdio buffer, so whatever that buffer holds must go out first to
  // keep the order.
  std::fflush(onStandardOutput ? stdout : stderr);
  HANDLE handle = GetStdHandle(onStandardOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD mode = 0;
  // Succeeds only for a console; a file or pipe gets the code page 437 bytes unchanged through
  // WriteFile below.
  if (GetConsoleMode(handle, &mode)) {
    std::string utf8;
    for (unsigned char c : text) {
      if (c < 128) {
        utf8 += static_cast<char>(c);
      } else {
        spaltier::AppendUtf8(utf8, spaltier::Cp437Character(c));
      }
    }
    std::wstring wide = Wide(utf8);
    DWORD wrote = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &wrote, nullptr);
    return;
  }
  DWORD wrote = 0;
  WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr);
}

}  // namespace spaltvor

// Another program's hold on a file, as the end-to-end tests need it against
// the Windows build: hold_file writer|reader NAME opens the file as a writer
// (read and write access, no sharing) or as a reader (read access, sharing
// reading only), writes "held" and a line end, and keeps the file open until
// its standard input ends. Exit status 1: the file could not be opened;
// 2: wrong arguments.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cwchar>

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count != 3) return 2;
  bool writer = std::wcscmp(arguments[1], L"writer") == 0;
  if (!writer && std::wcscmp(arguments[1], L"reader") != 0) return 2;
  HANDLE file = CreateFileW(arguments[2], writer ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                            writer ? 0 : FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD moved = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "held\n", 5, &moved, nullptr);
  char byte;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &moved, nullptr) && moved > 0) {
  }
  CloseHandle(file);
  return 0;
}

// The input mode of the console, as the tests of a run on a console window
// under Wine need it: console_mode quickedit turns QuickEdit on and writes
// the mode; console_mode show writes it; console_mode watch FILE SECONDS
// writes each new mode as a line to FILE (a line "gone" when the console
// can no longer be asked), beside the programs of the same console, until
// a file watch.end appears in the current folder or SECONDS have passed,
// and then makes a file watch.done there. Modes are written in hexadecimal. Exit status 1: the
// console's mode could not be read or set; 2: wrong arguments.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

HANDLE Input() {
  return CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

int Watch(const char* name, int seconds) {
  std::FILE* file = std::fopen(name, "w");
  if (file == nullptr) return 1;
  HANDLE input = Input();
  DWORD last = 0xFFFFFFFF;
  ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
  while (GetTickCount64() < end && GetFileAttributesW(L"watch.end") == INVALID_FILE_ATTRIBUTES) {
    DWORD mode;
    if (!GetConsoleMode(input, &mode)) {
      std::fputs("gone\n", file);
      break;
    }
    if (mode != last) {
      std::fprintf(file, "%lx\n", static_cast<unsigned long>(mode));
      std::fflush(file);
      last = mode;
    }
    Sleep(20);
  }
  std::fclose(file);
  std::fclose(std::fopen("watch.done", "w"));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "watch") == 0) return Watch(argv[2], std::atoi(argv[3]));
  if (argc != 2) return 2;
  HANDLE input = Input();
  DWORD mode;
  if (!GetConsoleMode(input, &mode)) return 1;
  if (std::strcmp(argv[1], "quickedit") == 0) {
    if (!SetConsoleMode(input, mode | ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS)) return 1;
    if (!GetConsoleMode(input, &mode)) return 1;
  } else if (std::strcmp(argv[1], "show") != 0) {
    return 2;
  }
  std::printf("%lx\n", static_cast<unsigned long>(mode));
  return 0;
}

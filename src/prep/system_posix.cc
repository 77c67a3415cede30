// The system of spaltvor on POSIX systems.
#include <errno.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstring>

#include "prep/system.h"
#include "values/cp437.h"

namespace spaltvor {

std::vector<std::string> CommandArguments(int argc, char** argv) {
  // With argc 0 the range must be empty; starting at argv + 1 would put its beginning behind its
  // end.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::FILE* OpenToRead(const std::string& name, OpenFault& fault) {
  struct stat facts;
  // Tested before opening, because fopen can succeed in reading mode on a folder and the fault
  // would show only at the first read.
  if (::stat(name.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode)) {
    fault = OpenFault::Folder;
    return nullptr;
  }
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file) {
    fault = OpenFault::None;
  } else if (errno == ENOENT || errno == ENOTDIR) {
    fault = OpenFault::Missing;
  } else if (errno == EACCES || errno == EPERM) {
    fault = OpenFault::Denied;
  } else {
    fault = OpenFault::Other;
  }
  return file;
}

std::FILE* OpenToWrite(const std::string& name) { return std::fopen(name.c_str(), "wb"); }

bool RenameOver(const std::string& from, const std::string& to) {
  // On POSIX this replaces an existing file in one step, so no moment passes without a file of
  // that name.
  return std::rename(from.c_str(), to.c_str()) == 0;
}

void RemoveFile(const std::string& name) { std::remove(name.c_str()); }

bool FileExists(const std::string& name) {
  struct stat facts;
  return ::stat(name.c_str(), &facts) == 0;
}

// POSIX streams make no difference between text and binary, so there is nothing to switch.
void BinaryStandardOutput() {}

void ShowText(std::string_view text, bool onStandardOutput) {
  int descriptor = onStandardOutput ? 1 : 2;
  std::string shown;
  if (::isatty(descriptor)) {
    // Without this call the program stays in the "C" locale and nl_langinfo would not tell the
    // terminal's set.
    std::setlocale(LC_CTYPE, "");
    bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    for (unsigned char c : text) {
      if (c < 128) {
        shown += static_cast<char>(c);
      } else if (utf8) {
        spaltier::AppendUtf8(shown, spaltier::Cp437Character(c));
      } else {
        shown += '?';
      }
    }
  } else {
    shown.assign(text);
  }
  // The text bypasses stdio below, so what stdio still holds has to go out first to keep the
  // order.
  std::fflush(onStandardOutput ? stdout : stderr);
  std::size_t done = 0;
  while (done < shown.size()) {
    // write may take only part of the text, so the loop goes on from done. An interrupted call is
    // repeated; another failure ends the output without a message.
    ssize_t wrote = ::write(descriptor, shown.data() + done, shown.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    done += static_cast<std::size_t>(wrote);
  }
}

}  // namespace spaltvor

#include "fuzz_support.h"

#include <filesystem>

namespace spaltier::fuzz {

std::string captured;

namespace {

std::string scratch;

// At the fuzzer's normal end; after a finding the directory stays for a look.
void RemoveScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
}

}  // namespace

}  // namespace spaltier::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/spaltier-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
    std::perror("spaltier fuzzing: no scratch directory");
    std::abort();
  }
  spaltier::fuzz::scratch = pattern;
  std::atexit(spaltier::fuzz::RemoveScratch);
  spaltier::CaptureConsole(spaltier::ConsoleMode::Stream, "", &spaltier::fuzz::captured);
  return 0;
}

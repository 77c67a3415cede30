#include "fuzz_support.h"

namespace spaltier::fuzz {

std::string captured;

}  // namespace spaltier::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/spaltier-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
    std::perror("spaltier fuzzing: no scratch directory");
    std::abort();
  }
  spaltier::CaptureConsole(spaltier::ConsoleMode::Stream, false, &spaltier::fuzz::captured);
  return 0;
}

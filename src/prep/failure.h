// The one way a run of spaltvor fails: a message in code page 437, thrown
// from where the fault is found and shown by main, which ends with status 1.
// Files that the run writes are closed by their owners on the way out.
#pragma once

#include <string>

namespace spaltvor {

struct Failure {
  std::string message;  // code page 437, without a line end
};

[[noreturn]] inline void Fail(std::string message) { throw Failure{std::move(message)}; }

}  // namespace spaltvor

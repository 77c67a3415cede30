// The error number that a fault of the file system gives, where an operation
// has no rule of its own for it.
#pragma once

#include "text/platform.h"

namespace spaltier {

// Faults of the medium or device map to their own messages (a lock or a
// read-only medium to "Zugriff nicht gestattet", a full disk to
// "Diskette/Festplatte voll", ...); every other fault gives otherwise.
int FileErrorNumber(platform::Fault fault, int otherwise);

}  // namespace spaltier

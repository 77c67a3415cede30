// File calls that wait on something outside (a FIFO, a pipe), made again
// after each wait that a key or an interrupt signal broke off.
#pragma once

#include "channels/keyboard.h"
#include "platform/platform.h"

namespace spaltier {

// Makes call, a platform call whose result holds a fault, until that is no
// broken wait (Fault::Interrupted), and gives its last result. Each broken
// wait is taken by TakeBrokenWait first, which ends the run with the break
// or returns when the key only ended a pause; then cut is asked, and when
// it is true the broken wait is given back, not waited again.
template <typename Call, typename Cut>
auto RetryBrokenWaits(Call call, Cut cut) {
  for (;;) {
    auto result = call();
    if (result.fault != platform::Fault::Interrupted) return result;
    TakeBrokenWait();
    if (cut()) return result;
  }
}

template <typename Call>
auto RetryBrokenWaits(Call call) {
  return RetryBrokenWaits(call, [] { return false; });
}

}  // namespace spaltier

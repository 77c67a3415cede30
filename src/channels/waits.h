// File calls that wait on something outside (a FIFO, a pipe), made again
// after each wait that a key or an interrupt signal broke off.
#pragma once

#include "channels/keyboard.h"
#include "platform/platform.h"

namespace spaltier {

// Makes call, a platform call whose result holds a fault, until that is no
// broken wait (Fault::Interrupted), and gives its last result. A broken wait
// is given back at once when cut() is true; otherwise it is taken by
// TakeBrokenWait, which ends the run with the break or returns when the key
// only ended a pause, and the call is made again.
template <typename Call, typename Cut>
auto RetryBrokenWaits(Call call, Cut cut) {
  for (;;) {
    auto result = call();
    if (result.fault != platform::Fault::Interrupted || cut()) return result;
    TakeBrokenWait();
  }
}

template <typename Call>
auto RetryBrokenWaits(Call call) {
  return RetryBrokenWaits(call, [] { return false; });
}

}  // namespace spaltier

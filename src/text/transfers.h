// Writes beside the run: a block written by a thread of its own while the
// run goes on, for the output channels (channels.cc).
//
// One write at a time: started, then awaited before its buffer is filled
// again; its result is the platform's, which the caller turns into a report
// at the point where the run would have met it. The thread is started on
// first use and never ended; it touches nothing but the bytes and the
// handle of its write, which the caller leaves alone until it has awaited
// it.
#pragma once

#include <cstddef>

#include "text/platform.h"

namespace spaltier {

// Writes go beside the run only where a core is left beside the crew of
// threads (work_crew.h): where the crew takes every core, the writer would
// take turns with it, and the run takes longer than writing itself.
bool WritesBeside();
// Tests: writes beside the run also on a machine of one core, or again not.
void WriteBesideForTests(bool on);

// Starts writing size bytes from bytes to handle beside the run; the last
// write must have been awaited. False when no thread can be had: the caller
// then writes itself.
bool StartWriteBeside(int handle, const char* bytes, std::size_t size);
// Waits for the write to be done; its result.
platform::IoResult AwaitWriteBeside();

}  // namespace spaltier

#include "text/transfers.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "text/work_crew.h"

namespace spaltier {
namespace {

bool besideForTests = false;

// The writing thread and its one write. It is never destroyed, so that the
// thread still waiting at the end of the process finds it intact.
struct Writer {
  std::mutex lock;
  std::condition_variable changed;
  int handle = -1;
  const char* bytes = nullptr;
  std::size_t size = 0;
  bool started = false;  // a write waits for the thread or is under way
  bool done = false;
  platform::IoResult result;
  // started and done as the other side may look at them without the lock.
  std::atomic<bool> startedSeen{false};
  std::atomic<bool> doneSeen{false};
};

// Waking a thread that sleeps can cost more than the write of a block (tens
// of microseconds on a virtual machine): each side looks a while before it
// sleeps, yielding its core meanwhile, which the other side may need. The
// run looks for the write it waits for about as long as a block's write may
// take; the writer for the next block about as long as the run takes to
// fill one.
constexpr auto RunLooks = std::chrono::microseconds(500);
constexpr auto WriterLooks = std::chrono::microseconds(200);

void LookAWhile(const std::atomic<bool>& flag, std::chrono::microseconds span) {
  auto until = std::chrono::steady_clock::now() + span;
  while (!flag.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
  }
}

void Work(Writer& w) {
  for (;;) {
    int handle;
    const char* bytes;
    std::size_t size;
    LookAWhile(w.startedSeen, WriterLooks);
    {
      std::unique_lock<std::mutex> hold(w.lock);
      w.changed.wait(hold, [&] { return w.started && !w.done; });
      w.startedSeen.store(false);
      handle = w.handle;
      bytes = w.bytes;
      size = w.size;
    }
    platform::IoResult result = platform::WriteBytes(handle, bytes, size);
    std::lock_guard<std::mutex> hold(w.lock);
    w.result = result;
    w.done = true;
    w.doneSeen.store(true, std::memory_order_release);
    w.changed.notify_one();
  }
}

// The writer, its thread started on first use; null when no thread could
// be started.
Writer* TheWriter() {
  static Writer* writer = nullptr;
  static bool failed = false;
  if (writer == nullptr && !failed) {
    Writer* w = new Writer;
    try {
      std::thread([w] { Work(*w); }).detach();
      writer = w;
    } catch (const std::system_error&) {
      delete w;
      failed = true;  // the caller writes itself
    }
  }
  return writer;
}

}  // namespace

bool WritesBeside() { return besideForTests || platform::UsableCores() > CrewSize(); }

void WriteBesideForTests(bool on) { besideForTests = on; }

bool StartWriteBeside(int handle, const char* bytes, std::size_t size) {
  Writer* w = TheWriter();
  if (w == nullptr) return false;
  {
    std::lock_guard<std::mutex> hold(w->lock);
    w->handle = handle;
    w->bytes = bytes;
    w->size = size;
    w->done = false;
    w->started = true;
    w->doneSeen.store(false);
    w->startedSeen.store(true, std::memory_order_release);
  }
  w->changed.notify_one();
  return true;
}

platform::IoResult AwaitWriteBeside() {
  Writer* w = TheWriter();
  LookAWhile(w->doneSeen, RunLooks);
  std::unique_lock<std::mutex> hold(w->lock);
  w->changed.wait(hold, [&] { return w->done; });
  w->started = false;
  return w->result;
}

}  // namespace spaltier

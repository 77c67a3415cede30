#include "crew/work_crew.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/platform.h"

namespace spaltier {
namespace {

std::size_t pieceSize = PieceBytes;
bool piecesForTests = false;

// The threads wait for a round of jobs: each takes the next piece until none
// is left; the last one to finish wakes the caller. The crew is never
// destroyed, so that threads still waiting at the end of the process find
// it intact; its threads end only when memory runs short (LeaveMemory).
struct Crew {
  std::mutex lock;
  std::condition_variable roundStarts;
  std::condition_variable roundEnds;
  // A piece of RunPiecesInOrder is done; awaiting: the caller sleeps on it.
  std::condition_variable pieceDone;
  std::atomic<bool> awaiting{false};
  // What the first failing job of the round threw (out of memory), to be
  // thrown again on the caller's thread; its piece.
  std::exception_ptr failure;
  std::size_t failedPiece = 0;
  std::uint64_t round = 0;
  const std::function<void(std::size_t)>* job = nullptr;
  std::size_t count = 0;
  std::atomic<std::size_t> next{0};
  // done[k]: job(k) has returned (for RunPiecesInOrder; null otherwise).
  std::atomic<bool>* done = nullptr;
  int working = 0;  // threads of the crew still in the round
  int threads = 0;  // threads started, the caller not counted
  platform::Worker* workers[MaxCrew] = {};
  bool leaving = false;  // the threads end
  // The caller's thread, and whether it has a round under way.
  std::thread::id caller;
  std::atomic<bool> inRound{false};
  // The pieces from here on were not started when the threads ended in the
  // middle of a round (count while they did not).
  std::size_t cutAt = 0;
  // RunPiecesInOrder: the piece being taken, and what frees a piece.
  std::size_t taking = 0;
  const std::function<void(std::size_t)>* drop = nullptr;
};

Crew* crew = nullptr;
int crewSize = 0;
thread_local bool inJob = false;  // this thread runs a job

// Job k, on whichever thread: what it throws is kept for the caller.
void RunPiece(Crew& c, const std::function<void(std::size_t)>& job, std::size_t piece,
              std::atomic<bool>* done) {
  try {
    inJob = true;
    job(piece);
    inJob = false;
  } catch (...) {
    inJob = false;
    std::lock_guard<std::mutex> hold(c.lock);
    if (c.failure == nullptr || piece < c.failedPiece) {
      c.failure = std::current_exception();
      c.failedPiece = piece;
    }
  }
  if (done != nullptr) {
    done[piece].store(true);
    if (c.awaiting.load()) {
      std::lock_guard<std::mutex> hold(c.lock);
      c.pieceDone.notify_one();
    }
  }
}

// Runs the next piece not yet taken; false when none is left.
bool RunNextPiece(Crew& c, const std::function<void(std::size_t)>& job, std::size_t count,
                  std::atomic<bool>* done) {
  std::size_t piece = c.next.fetch_add(1);
  if (piece >= count) return false;
  RunPiece(c, job, piece, done);
  return true;
}

void TakePieces(Crew& c, const std::function<void(std::size_t)>& job, std::size_t count,
                std::atomic<bool>* done) {
  while (RunNextPiece(c, job, count, done)) {
  }
}

void Work(void* crewOfThread) {
  Crew& c = *static_cast<Crew*>(crewOfThread);
  std::uint64_t seen = 0;
  for (;;) {
    const std::function<void(std::size_t)>* job;
    std::size_t count;
    std::atomic<bool>* done;
    {
      std::unique_lock<std::mutex> hold(c.lock);
      c.roundStarts.wait(hold, [&] { return c.round != seen || c.leaving; });
      if (c.leaving) return;
      seen = c.round;
      job = c.job;
      count = c.count;
      done = c.done;
    }
    TakePieces(c, *job, count, done);
    std::lock_guard<std::mutex> hold(c.lock);
    if (--c.working == 0) c.roundEnds.notify_one();
  }
}

}  // namespace

int CrewSize() {
  if (crewSize == 0) {
    int cores = platform::UsableCores();
    crewSize = cores < 1 ? 1 : (cores > MaxCrew ? MaxCrew : cores);
  }
  return crewSize;
}

namespace {

// Memory that the caller's thread cannot get outside a job (between
// rounds, or while it takes a piece): the crew's threads finish the pieces
// they run and end, giving back their stacks, and the allocation is tried
// again; a round under way ends behind the piece being taken as if the
// next job had got no memory. Memory that a job cannot get fails the job.
// Either way the pass goes on line by line, the passes after it alone.
void LeaveMemory() {
  Crew* c = crew;
  if (c == nullptr || c->threads == 0 || inJob || std::this_thread::get_id() != c->caller) {
    throw std::bad_alloc();
  }
  const bool cut = c->inRound.load();
  if (cut) {
    std::size_t started = c->next.exchange(c->count);
    c->cutAt = started < c->count ? started : c->count;
    std::unique_lock<std::mutex> hold(c->lock);
    c->roundEnds.wait(hold, [&] { return c->working == 0; });
  }
  {
    std::lock_guard<std::mutex> hold(c->lock);
    c->leaving = true;
  }
  c->roundStarts.notify_all();
  for (int i = 0; i < c->threads; ++i) platform::JoinWorker(c->workers[i]);
  c->threads = 0;
  std::set_new_handler(nullptr);
  if (cut && c->drop != nullptr && *c->drop) {
    for (std::size_t k = 0; k < c->count; ++k) {
      if (k != c->taking) (*c->drop)(k);
    }
  }
}

// The crew, started on first use; null when no thread could be started,
// and once its threads have ended.
Crew* TheCrew() {
  if (crew == nullptr) {
    crew = new (std::nothrow) Crew;
    if (crew == nullptr) return nullptr;
    crew->caller = std::this_thread::get_id();
    for (int i = 1; i < CrewSize(); ++i) {
      platform::Worker* worker = platform::StartWorker(Work, crew);
      if (worker == nullptr) break;  // fewer threads, or the caller alone
      crew->workers[crew->threads++] = worker;
    }
    if (crew->threads > 0) std::set_new_handler(LeaveMemory);
  }
  return crew->threads > 0 ? crew : nullptr;
}

void StartRound(Crew& c, std::size_t count, const std::function<void(std::size_t)>& job,
                std::atomic<bool>* done) {
  {
    std::lock_guard<std::mutex> hold(c.lock);
    c.job = &job;
    c.count = count;
    c.done = done;
    c.failure = nullptr;
    c.next.store(0);
    c.working = c.threads;
    c.cutAt = count;
    ++c.round;
  }
  c.inRound.store(true);
  c.roundStarts.notify_all();
}

// Piece k is being run by the crew. While pieces behind it are left to
// start, the caller runs them: taking k waits for one piece at most, and
// on a machine of two cores the crew's one thread is not left to run the
// pieces alone while the caller sleeps. Pieces take a fraction of a
// millisecond: then the caller looks a while before it sleeps until the
// crew wakes it.
void AwaitPiece(Crew& c, std::size_t k, const std::function<void(std::size_t)>& job,
                std::size_t count, std::atomic<bool>* done) {
  while (!done[k].load(std::memory_order_acquire) && RunNextPiece(c, job, count, done)) {
  }
  for (int look = 0; look < 20000; ++look) {
    if (done[k].load(std::memory_order_acquire)) return;
  }
  std::unique_lock<std::mutex> hold(c.lock);
  c.awaiting.store(true);
  c.pieceDone.wait(hold, [&] { return done[k].load(); });
  c.awaiting.store(false);
}

void AwaitRound(Crew& c) {
  {
    std::unique_lock<std::mutex> hold(c.lock);
    c.roundEnds.wait(hold, [&] { return c.working == 0; });
  }
  c.inRound.store(false);
}

// True when a job of the crew ran out of memory in a piece up to this one;
// throws again what else it threw there.
bool OutOfMemory(Crew& c, std::size_t upTo) {
  std::exception_ptr failure;
  {
    std::lock_guard<std::mutex> hold(c.lock);
    if (c.failure != nullptr && c.failedPiece <= upTo) failure = c.failure;
  }
  if (failure == nullptr) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return true;
  }
}

}  // namespace

bool RunPieces(std::size_t count, const std::function<void(std::size_t)>& job) {
  Crew* c = TheCrew();
  if (c == nullptr || count < 2) {
    try {
      for (std::size_t piece = 0; piece < count; ++piece) job(piece);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  StartRound(*c, count, job, nullptr);
  TakePieces(*c, job, count, nullptr);
  AwaitRound(*c);
  return !OutOfMemory(*c, count);
}

bool RunPiecesInOrder(std::size_t count, const std::function<void(std::size_t)>& job,
                      const std::function<bool(std::size_t)>& take,
                      const std::function<void(std::size_t)>& drop) {
  Crew* c = TheCrew();
  std::unique_ptr<std::atomic<bool>[]> done;
  if (c != nullptr && count >= 2) done.reset(new (std::nothrow) std::atomic<bool>[count]);
  if (done == nullptr) {
    // Alone, one piece at a time: each is freed once taken.
    for (std::size_t piece = 0; piece < count; ++piece) {
      try {
        job(piece);
      } catch (const std::bad_alloc&) {
        return false;
      }
      bool more = take(piece);
      if (drop) drop(piece);
      if (!more) return true;
    }
    return true;
  }
  for (std::size_t piece = 0; piece < count; ++piece) done[piece].store(false);
  c->drop = &drop;
  StartRound(*c, count, job, done.get());
  bool outOfMemory = false;
  try {
    for (std::size_t piece = 0; piece < count; ++piece) {
      // Every piece before this one is done. When nobody has started this
      // one, the caller runs it rather than wait.
      std::size_t unstarted = piece;
      if (c->next.compare_exchange_strong(unstarted, piece + 1)) {
        RunPiece(*c, job, piece, done.get());
      } else {
        AwaitPiece(*c, piece, job, count, done.get());
      }
      outOfMemory = OutOfMemory(*c, piece);
      c->taking = piece;
      if (!outOfMemory && take(piece)) {
        if (c->cutAt == count) continue;
        // The threads ended while the piece was taken, for memory, and the
        // other pieces were dropped: as after a job without memory.
        outOfMemory = true;
      }
      c->next.store(count);  // the pieces not started stay so
      break;
    }
  } catch (...) {
    // The run ends: the crew must be out of the round before the pieces go.
    c->next.store(count);
    AwaitRound(*c);
    c->drop = nullptr;
    throw;
  }
  AwaitRound(*c);
  c->drop = nullptr;
  return !outOfMemory;
}

bool CrewWorksOn(std::int64_t tableBytes) {
  if (piecesForTests) return true;
  // A crew that got no thread, or whose threads ended, leaves the caller
  // alone: pieces would only cost it memory.
  if (crew != nullptr && crew->threads == 0) return false;
  return CrewSize() > 1 && tableBytes >= static_cast<std::int64_t>(CrewFromBytes);
}

bool PiecesPay(std::string_view lines) {
  if (piecesForTests) return true;
  std::string_view window = lines.substr(0, PiecesPayWindow);
  std::size_t ends = 0;
  for (std::size_t at = window.find('\r'); at != std::string_view::npos && ends < PiecesPayLines;
       at = window.find('\r', at + 1)) {
    ++ends;
  }
  return ends >= PiecesPayLines;
}

std::size_t PieceSize() { return pieceSize; }

void SetPiecesForTests(std::size_t pieceBytes) {
  pieceSize = pieceBytes > 0 ? pieceBytes : 1;
  piecesForTests = true;
}

}  // namespace spaltier

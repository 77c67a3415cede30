#include "crew/work_crew.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace spaltier {
namespace {

std::size_t pieceSize = PieceBytes;
bool piecesForTests = false;

// The threads wait for a round of jobs: each takes the next piece until none
// is left; the last one to finish wakes the caller. The crew is never
// destroyed, so that threads still waiting at the end of the process find
// it intact.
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
};

Crew* crew = nullptr;
int crewSize = 0;

// Runs the next piece not yet taken; false when none is left.
bool RunNextPiece(Crew& c, const std::function<void(std::size_t)>& job, std::size_t count,
                  std::atomic<bool>* done) {
  std::size_t piece = c.next.fetch_add(1);
  if (piece >= count) return false;
  try {
    job(piece);
  } catch (...) {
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
  return true;
}

void TakePieces(Crew& c, const std::function<void(std::size_t)>& job, std::size_t count,
                std::atomic<bool>* done) {
  while (RunNextPiece(c, job, count, done)) {
  }
}

void Work(Crew& c) {
  std::uint64_t seen = 0;
  for (;;) {
    const std::function<void(std::size_t)>* job;
    std::size_t count;
    std::atomic<bool>* done;
    {
      std::unique_lock<std::mutex> hold(c.lock);
      c.roundStarts.wait(hold, [&] { return c.round != seen; });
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

// The crew, started on first use; null when no thread could be started.
Crew* TheCrew() {
  if (crew == nullptr) {
    crew = new Crew;
    for (int i = 1; i < CrewSize(); ++i) {
      try {
        std::thread([c = crew] { Work(*c); }).detach();
        ++crew->threads;
      } catch (const std::system_error&) {
        break;  // fewer threads, or the caller alone
      }
    }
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
    ++c.round;
  }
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
  std::unique_lock<std::mutex> hold(c.lock);
  c.roundEnds.wait(hold, [&] { return c.working == 0; });
}

// Throws again what a job of the crew threw in a piece up to this one.
void ThrowFailure(Crew& c, std::size_t upTo) {
  std::exception_ptr failure;
  {
    std::lock_guard<std::mutex> hold(c.lock);
    if (c.failure != nullptr && c.failedPiece <= upTo) failure = c.failure;
  }
  if (failure != nullptr) std::rethrow_exception(failure);
}

}  // namespace

void RunPieces(std::size_t count, const std::function<void(std::size_t)>& job) {
  Crew* c = TheCrew();
  if (c == nullptr || count < 2) {
    for (std::size_t piece = 0; piece < count; ++piece) job(piece);
    return;
  }
  StartRound(*c, count, job, nullptr);
  TakePieces(*c, job, count, nullptr);
  AwaitRound(*c);
  ThrowFailure(*c, count);
}

void RunPiecesInOrder(std::size_t count, const std::function<void(std::size_t)>& job,
                      const std::function<bool(std::size_t)>& take) {
  Crew* c = TheCrew();
  if (c == nullptr || count < 2) {
    for (std::size_t piece = 0; piece < count; ++piece) {
      job(piece);
      if (!take(piece)) return;
    }
    return;
  }
  std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[count]);
  for (std::size_t piece = 0; piece < count; ++piece) done[piece].store(false);
  StartRound(*c, count, job, done.get());
  try {
    for (std::size_t piece = 0; piece < count; ++piece) {
      // Every piece before this one is done. When nobody has started this
      // one, the caller runs it rather than wait.
      std::size_t unstarted = piece;
      if (c->next.compare_exchange_strong(unstarted, piece + 1)) {
        job(piece);
      } else {
        AwaitPiece(*c, piece, job, count, done.get());
      }
      ThrowFailure(*c, piece);
      if (take(piece)) continue;
      c->next.store(count);  // the pieces not started stay so
      break;
    }
  } catch (...) {
    // The run ends: the crew must be out of the round before the pieces go.
    c->next.store(count);
    AwaitRound(*c);
    throw;
  }
  AwaitRound(*c);
}

bool CrewWorksOn(std::int64_t tableBytes) {
  if (piecesForTests) return true;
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

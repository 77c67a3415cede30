#include "text/work_crew.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "text/platform.h"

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
  std::uint64_t round = 0;
  const std::function<void(std::size_t)>* job = nullptr;
  std::size_t count = 0;
  std::atomic<std::size_t> next{0};
  int working = 0;  // threads of the crew still in the round
  int threads = 0;  // threads started, the caller not counted
};

Crew* crew = nullptr;
int crewSize = 0;

void TakePieces(Crew& c, const std::function<void(std::size_t)>& job, std::size_t count) {
  for (std::size_t piece = c.next.fetch_add(1); piece < count; piece = c.next.fetch_add(1)) {
    job(piece);
  }
}

void Work(Crew& c) {
  std::uint64_t seen = 0;
  for (;;) {
    const std::function<void(std::size_t)>* job;
    std::size_t count;
    {
      std::unique_lock<std::mutex> hold(c.lock);
      c.roundStarts.wait(hold, [&] { return c.round != seen; });
      seen = c.round;
      job = c.job;
      count = c.count;
    }
    TakePieces(c, *job, count);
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

void RunPieces(std::size_t count, const std::function<void(std::size_t)>& job) {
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
  Crew& c = *crew;
  if (c.threads == 0 || count < 2) {
    for (std::size_t piece = 0; piece < count; ++piece) job(piece);
    return;
  }
  {
    std::lock_guard<std::mutex> hold(c.lock);
    c.job = &job;
    c.count = count;
    c.next.store(0);
    c.working = c.threads;
    ++c.round;
  }
  c.roundStarts.notify_all();
  TakePieces(c, job, count);
  std::unique_lock<std::mutex> hold(c.lock);
  c.roundEnds.wait(hold, [&] { return c.working == 0; });
}

bool CrewWorksOn(std::int64_t tableBytes) {
  if (piecesForTests) return true;
  return CrewSize() > 1 && tableBytes >= static_cast<std::int64_t>(CrewFromBytes);
}

std::size_t PieceSize() { return pieceSize; }

void SetPiecesForTests(std::size_t pieceBytes) {
  pieceSize = pieceBytes > 0 ? pieceBytes : 1;
  piecesForTests = true;
}

}  // namespace spaltier

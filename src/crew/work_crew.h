// The crew of worker threads that the passes over the working copy share.
//
// A pass cuts the lines it has taken from the line reader into pieces and
// runs one job per piece; the calling thread works along and gets the pieces'
// results back in file order. Jobs only look at bytes and tables that stay
// unchanged while they run: they never print, use a channel, a Text or the
// keyboard, and never end the run. The crew follows the cores the process
// may use, at most MaxCrew threads with the caller; a machine of one core
// works alone. Where memory runs short the crew gives way: fewer threads
// start when no more can be had; a job that gets no memory makes its pass
// go on line by line; and memory that the caller's thread cannot get
// between rounds ends the crew's threads, whose stacks it then gets, and
// the run goes on alone. So a run converts on many cores wherever it would
// on one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace spaltier {

inline constexpr int MaxCrew = 8;
// Pieces of about this size; the passes work alone on tables of less than
// CrewFromBytes bytes.
inline constexpr std::size_t PieceBytes = 32 * 1024;
inline constexpr std::size_t CrewFromBytes = 4 * 1024 * 1024;

// Threads the crew works with, the caller included.
int CrewSize();
// Calls job(0) ... job(count - 1), each once, on the crew, and returns when
// all are done. False when a job ran out of memory (std::bad_alloc): the
// pass takes its lines one by one instead. What else a job throws is
// thrown again on the calling thread once the crew is out of the round; of
// the failing jobs, the lowest piece's failure counts.
bool RunPieces(std::size_t count, const std::function<void(std::size_t)>& job);
// The same, and take(k) on the calling thread for k = 0 ... count - 1 in
// this order, once job(k) is done, while the crew goes on with the pieces
// behind it; while it waits for job(k), the calling thread runs pieces
// behind k too. take returns false to take no more: the jobs still running
// are waited for, the others are not started. A job's failure comes in
// place of taking its piece: false for no memory, with the pieces before it
// taken and none from it on. Memory that take cannot get ends the crew's
// threads and frees every other piece by drop(k), which must not allocate;
// the allocation is tried again, and the call returns false once that
// piece is taken.
bool RunPiecesInOrder(std::size_t count, const std::function<void(std::size_t)>& job,
                      const std::function<bool(std::size_t)>& take,
                      const std::function<void(std::size_t)>& drop = {});

// When a pass goes back to taking lines one by one: behind a line that is
// not plain it takes LineByLine lines so, then tries pieces again, at most
// MaxGiveBacks times; and it stays with lines one by one when the reader has
// had no whole line to hand out MaxMisses times in a row.
struct PieceRetries {
  static constexpr int LineByLine = 64;
  static constexpr int MaxGiveBacks = 16;
  static constexpr int MaxMisses = 8;
  int lineByLine = 0;  // lines still to take one by one
  int giveBacks = 0;
  int misses = 0;
  // A piece gave its lines back; false: no more pieces in this pass.
  bool GaveBack() {
    lineByLine = LineByLine;
    return ++giveBacks < MaxGiveBacks;
  }
  // The reader had no whole line; false: no more pieces in this pass.
  bool Missed() { return ++misses < MaxMisses; }
};

// Pieces pay where lines are short: the crew's work is per line, and long
// lines cost it more to cut into pieces and look through than the line
// reader takes to hand them out one by one. True when the first
// PiecesPayWindow bytes of lines (a view of TakeLines) hold at least
// PiecesPayLines CRs, or when the tests set the pieces.
inline constexpr std::size_t PiecesPayWindow = 32 * 1024;
inline constexpr std::size_t PiecesPayLines = 32;
bool PiecesPay(std::string_view lines);

// The passes work in pieces on a table of that many bytes: on large tables,
// and when there is more than one core, unless the crew has no thread
// (none could be had, or they ended for memory).
bool CrewWorksOn(std::int64_t tableBytes);
// The pieces' size.
std::size_t PieceSize();
// Tests: pieces of this size (1 puts a boundary between every two lines)
// on tables of any size, also on one core.
void SetPiecesForTests(std::size_t pieceBytes);

}  // namespace spaltier

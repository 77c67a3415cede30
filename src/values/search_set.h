// A set of numbered search texts, and one pass over a text that finds which
// of them occur in it.
//
// Text i of the set has number i; the same text may come under several
// numbers, and an empty text never occurs. A set of a few texts is searched
// text by text, in number order; a larger one goes into an automaton that
// reads each byte of the scanned text once, however many texts it holds.
// Once made, the set is only read: it may be scanned on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace spaltier {

class SearchSet {
 public:
  // The set of texts[0], texts[1], ...; they need not outlive it.
  void Make(const std::vector<std::string_view>& texts);
  // The number of texts.
  int Count() const { return count_; }
  // The smallest number from `from` on whose text occurs in t; -1 when none.
  // One pass over t, however many texts the set holds.
  int FirstFound(std::string_view t, int from) const;

 private:
  // A state of the automaton: the texts' common beginnings, each place in
  // them once; the root (0) is the empty beginning.
  struct Node {
    std::int32_t fail = 0;     // the longest proper ending of it that is a node
    std::int32_t output = -1;  // the longest proper ending of it that ends a text
    std::int32_t edges = 0;    // its edges: edges_[edges, next node's edges)
    std::int32_t numbers = 0;  // the texts it ends: numbers_[numbers, next's)
    // The smallest and the largest number among the texts that end here,
    // itself or an ending of it; -1 when none.
    std::int32_t firstNumber = -1;
    std::int32_t lastNumber = -1;
  };
  struct Edge {
    unsigned char byte;
    std::int32_t node;
  };
  std::int32_t Child(std::int32_t node, unsigned char byte) const;
  std::int32_t Step(std::int32_t node, unsigned char byte) const;
  template <typename Next>
  int Scan(std::string_view t, int from, Next next) const;

  int count_ = 0;
  // A set of a few texts: each of them, by number; the automaton stays empty.
  // With each, its byte that is the least common in a table's values (a
  // mark before a digit, a digit before a letter or blank): a text whose
  // byte a value lacks is not searched for in it, and texts of the same
  // byte share that look.
  std::vector<std::string> few_;
  std::vector<char> fewKeys_;
  std::vector<Node> nodes_;            // one behind the last: the end of its lists
  std::vector<Edge> edges_;            // each node's edges by byte
  std::vector<std::int32_t> numbers_;  // each node's numbers, ascending
  std::int32_t rootChild_[256] = {};   // the root's edges, 0 for none
  // Where each node goes on each byte, all at hand when the set is small
  // enough: the bytes that the texts use in the same places form one class
  // (the bytes no text uses are class 0), and next_[node * classes_ + class]
  // is the node. Empty for a large set, which steps from node to node.
  std::uint8_t classOf_[256] = {};
  std::int32_t classes_ = 0;
  std::vector<std::int32_t> next_;
};

}  // namespace spaltier

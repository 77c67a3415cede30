#include "values/search_set.h"

#include <algorithm>

#include "values/texts.h"

namespace spaltier {
namespace {

// How common a byte is in a table's values: letters and blanks most, then
// digits, then everything else.
int Commonness(unsigned char byte) {
  if (byte == ' ' || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')) return 2;
  if (byte >= '0' && byte <= '9') return 1;
  return 0;
}

// The text's least common byte, the first of them.
char RarestByte(std::string_view text) {
  char rarest = text.empty() ? '\0' : text[0];
  for (char byte : text) {
    if (Commonness(static_cast<unsigned char>(byte)) <
        Commonness(static_cast<unsigned char>(rarest))) {
      rarest = byte;
    }
  }
  return rarest;
}

// The most entries of the table of next nodes (4 bytes each).
constexpr std::size_t MostNextEntries = std::size_t{1} << 20;
// Up to this many texts, a search for each (16 places at a time) costs less
// than the automaton's pass.
constexpr std::size_t FewTexts = 16;

}  // namespace

void SearchSet::Make(const std::vector<std::string_view>& texts) {
  count_ = static_cast<int>(texts.size());
  nodes_.assign(1, Node{});
  edges_.clear();
  numbers_.clear();
  std::fill(std::begin(rootChild_), std::end(rootChild_), 0);
  std::fill(std::begin(classOf_), std::end(classOf_), 0);
  classes_ = 0;
  next_.clear();
  few_.clear();
  fewKeys_.clear();

  // The trie, the texts taken in byte order: a text shares with all texts
  // before it no longer a beginning than with the one right before it, so
  // the nodes of that one's path are the only ones to look at, and each
  // node gets its edges in byte order.
  std::vector<std::int32_t> order;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (!texts[i].empty()) order.push_back(static_cast<std::int32_t>(i));
  }
  if (order.size() <= FewTexts) {
    few_.assign(texts.begin(), texts.end());
    for (const std::string& text : few_) fewKeys_.push_back(RarestByte(text));
    return;
  }
  std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    return texts[static_cast<std::size_t>(a)] < texts[static_cast<std::size_t>(b)];
  });
  struct Link {
    std::int32_t parent;
    Edge edge;
  };
  std::vector<Link> links;
  std::vector<std::int32_t> ends(texts.size(), -1);  // the node each text ends at
  std::vector<std::int32_t> path{0};                 // the nodes of the text before, by length
  std::string_view previous;
  for (std::int32_t i : order) {
    std::string_view text = texts[static_cast<std::size_t>(i)];
    std::size_t common = 0;
    while (common < previous.size() && common < text.size() && previous[common] == text[common]) {
      ++common;
    }
    path.resize(common + 1);
    for (std::size_t d = common; d < text.size(); ++d) {
      auto node = static_cast<std::int32_t>(nodes_.size());
      nodes_.emplace_back();
      links.push_back({path.back(), {static_cast<unsigned char>(text[d]), node}});
      path.push_back(node);
    }
    ends[static_cast<std::size_t>(i)] = path.back();
    previous = text;
  }

  // Each node's edges and numbers together, in the order they came.
  const std::size_t count = nodes_.size();
  nodes_.emplace_back();  // the end of the last node's lists
  for (const Link& link : links) ++nodes_[static_cast<std::size_t>(link.parent) + 1].edges;
  for (std::int32_t end : ends) {
    if (end >= 0) ++nodes_[static_cast<std::size_t>(end) + 1].numbers;
  }
  for (std::size_t n = 1; n <= count; ++n) {
    nodes_[n].edges += nodes_[n - 1].edges;
    nodes_[n].numbers += nodes_[n - 1].numbers;
  }
  std::vector<std::int32_t> edgeFill(count), numberFill(count);
  for (std::size_t n = 0; n < count; ++n) {
    edgeFill[n] = nodes_[n].edges;
    numberFill[n] = nodes_[n].numbers;
  }
  edges_.resize(links.size());
  for (const Link& link : links) {
    edges_[static_cast<std::size_t>(edgeFill[static_cast<std::size_t>(link.parent)]++)] = link.edge;
  }
  numbers_.resize(static_cast<std::size_t>(nodes_[count].numbers));
  for (std::size_t i = 0; i < ends.size(); ++i) {
    if (ends[i] < 0) continue;
    numbers_[static_cast<std::size_t>(numberFill[static_cast<std::size_t>(ends[i])]++)] =
        static_cast<std::int32_t>(i);
  }
  for (std::int32_t e = nodes_[0].edges; e < nodes_[1].edges; ++e) {
    rootChild_[edges_[static_cast<std::size_t>(e)].byte] = edges_[static_cast<std::size_t>(e)].node;
  }

  // Breadth first, so that a node's endings, all shorter, are done before
  // it: where the automaton goes on when the next byte leaves the trie,
  // and which texts end with the bytes read so far.
  std::vector<std::int32_t> queue{0};
  for (std::size_t at = 0; at < queue.size(); ++at) {
    std::int32_t u = queue[at];
    Node& node = nodes_[static_cast<std::size_t>(u)];
    if (u != 0) {
      const Node& fail = nodes_[static_cast<std::size_t>(node.fail)];
      bool failEnds = nodes_[static_cast<std::size_t>(node.fail) + 1].numbers > fail.numbers;
      node.output = failEnds ? node.fail : fail.output;
      node.firstNumber = fail.firstNumber;
      node.lastNumber = fail.lastNumber;
      std::int32_t own = node.numbers;
      std::int32_t ownEnd = nodes_[static_cast<std::size_t>(u) + 1].numbers;
      if (own < ownEnd) {
        std::int32_t first = numbers_[static_cast<std::size_t>(own)];
        std::int32_t last = numbers_[static_cast<std::size_t>(ownEnd - 1)];
        if (node.firstNumber < 0 || first < node.firstNumber) node.firstNumber = first;
        node.lastNumber = std::max(node.lastNumber, last);
      }
    }
    for (std::int32_t e = node.edges; e < nodes_[static_cast<std::size_t>(u) + 1].edges; ++e) {
      const Edge& edge = edges_[static_cast<std::size_t>(e)];
      nodes_[static_cast<std::size_t>(edge.node)].fail = u == 0 ? 0 : Step(node.fail, edge.byte);
      queue.push_back(edge.node);
    }
  }

  // The table of next nodes: one class for each byte that some text uses
  // (fewer would do, but these are few), each node's row from its own edges
  // and, for the rest, the row of its longest ending, made before it.
  std::int32_t representative[256] = {};
  classes_ = 1;
  for (const Edge& edge : edges_) {
    if (classOf_[edge.byte] == 0) {
      representative[classes_] = edge.byte;
      classOf_[edge.byte] = static_cast<std::uint8_t>(classes_++);
      if (classes_ == 256) break;
    }
  }
  if (classes_ == 256 || count * static_cast<std::size_t>(classes_) > MostNextEntries) {
    std::fill(std::begin(classOf_), std::end(classOf_), 0);
    classes_ = 0;
    return;
  }
  const auto width = static_cast<std::size_t>(classes_);
  next_.assign(count * width, 0);
  for (std::int32_t u : queue) {
    std::int32_t* row = next_.data() + static_cast<std::size_t>(u) * width;
    const std::int32_t* failRow =
        next_.data() + static_cast<std::size_t>(nodes_[static_cast<std::size_t>(u)].fail) * width;
    for (std::size_t c = 1; c < width; ++c) {
      std::int32_t child = u == 0 ? rootChild_[representative[c]]
                                  : Child(u, static_cast<unsigned char>(representative[c]));
      row[c] = child > 0 ? child : (u == 0 ? 0 : failRow[c]);
    }
  }
}

std::int32_t SearchSet::Child(std::int32_t node, unsigned char byte) const {
  std::int32_t end = nodes_[static_cast<std::size_t>(node) + 1].edges;
  for (std::int32_t e = nodes_[static_cast<std::size_t>(node)].edges; e < end; ++e) {
    const Edge& edge = edges_[static_cast<std::size_t>(e)];
    if (edge.byte >= byte) return edge.byte == byte ? edge.node : -1;
  }
  return -1;
}

// The node after node on byte: its child, else the same for its longest
// proper ending that is a node.
std::int32_t SearchSet::Step(std::int32_t node, unsigned char byte) const {
  for (;;) {
    if (node == 0) return rootChild_[byte];
    std::int32_t child = Child(node, byte);
    if (child >= 0) return child;
    node = nodes_[static_cast<std::size_t>(node)].fail;
  }
}

template <typename Next>
int SearchSet::Scan(std::string_view t, int from, Next next) const {
  int best = -1;
  std::int32_t state = 0;
  for (char c : t) {
    state = next(state, static_cast<unsigned char>(c));
    const Node& node = nodes_[static_cast<std::size_t>(state)];
    if (node.lastNumber < from || (best >= 0 && node.firstNumber >= best)) continue;
    // The texts ending here: this node's own, then those of its endings.
    bool ends = nodes_[static_cast<std::size_t>(state) + 1].numbers > node.numbers;
    for (std::int32_t n = ends ? state : node.output; n >= 0;) {
      const Node& at = nodes_[static_cast<std::size_t>(n)];
      if (at.lastNumber < from || (best >= 0 && at.firstNumber >= best)) break;
      auto begin = numbers_.begin() + at.numbers;
      auto end = numbers_.begin() + nodes_[static_cast<std::size_t>(n) + 1].numbers;
      auto found = std::lower_bound(begin, end, from);
      if (found != end && (best < 0 || *found < best)) best = *found;
      n = at.output;
    }
    if (best == from) return best;
  }
  return best;
}

int SearchSet::FirstFound(std::string_view t, int from) const {
  if (numbers_.empty()) {
    // The key bytes looked for so far, and whether t holds them.
    char keys[FewTexts];
    bool held[FewTexts];
    std::size_t looked = 0;
    for (std::size_t i = static_cast<std::size_t>(from < 0 ? 0 : from); i < few_.size(); ++i) {
      if (few_[i].empty()) continue;
      char key = fewKeys_[i];
      std::size_t k = 0;
      while (k < looked && keys[k] != key) ++k;
      if (k == looked) {
        keys[looked] = key;
        held[looked++] = HoldsByte(t, key);
      }
      if (held[k] && FindView(t, few_[i]) != 0) return static_cast<int>(i);
    }
    return -1;
  }
  if (!next_.empty()) {
    const std::int32_t* next = next_.data();
    const std::size_t width = static_cast<std::size_t>(classes_);
    return Scan(t, from, [&](std::int32_t node, unsigned char byte) {
      return next[static_cast<std::size_t>(node) * width + classOf_[byte]];
    });
  }
  return Scan(t, from, [&](std::int32_t node, unsigned char byte) { return Step(node, byte); });
}

}  // namespace spaltier

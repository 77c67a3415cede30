/*
 * Reads spaltier.snd into the run's list of substitution pairs. The file is read twice, first to
 * count its lines and then to parse them, so that the list is allocated once; the search set is
 * made last, from the finished pairs.
 */
#include "subst/substitution_list.h"

#include <new>
#include <string_view>
#include <vector>

#include "channels/channels.h"
#include "channels/keyboard.h"
#include "channels/messages.h"
#include "channels/stops.h"
#include "state/files.h"

namespace spaltier {

bool ParsePairLine(std::string_view line, SubstitutionPair& pair) {
  std::string_view stripped = TrimView(line);
  if (!stripped.empty() && stripped.front() == '\'') return false;
  std::size_t blank = stripped.find(' ');
  if (blank == std::string_view::npos) {
    pair.search.Assign(stripped);
    pair.replacement.Clear();
  } else {
    // The first blank divides the line: "ab  x y" gives the search text "ab" and the replacement
    // "x y".
    pair.search.Assign(stripped.substr(0, blank));
    pair.replacement.Assign(TrimView(stripped.substr(blank + 1)));
  }
  return true;
}

void LoadSubstitutionList(SubstitutionList& list) {
  StatementCheck();
  // Opening in mode R creates an absent file, which the opening for input below would report as
  // not found.
  OpenChannel("R", ReadChannel, SubstitutionFileName);
  CloseChannel(ReadChannel);

  std::size_t lines = 0;
  OpenChannel("I", ReadChannel, SubstitutionFileName);
  while (!ChannelAtEnd(ReadChannel)) {
    StatementCheck();
    ReadLineView(ReadChannel);
    ++lines;
  }
  CloseChannel(ReadChannel);

  try {
    list.pairs.clear();
    // Comment lines are counted too, so the estimate can only be too high; the 2 are the built-in
    // pairs, which take positions 1 and 2.
    list.pairs.reserve(lines + 2);
  } catch (const std::bad_alloc&) {
    FailRun(ErrOutOfMemory);
  }
  list.pairs.push_back({Text(" ; "), Text(", ")});
  list.pairs.push_back({Text("; "), Text(", ")});

  OpenChannel("I", ReadChannel, SubstitutionFileName);
  // Reused for each line: ParsePairLine sets both texts whenever it returns true, so nothing of
  // the previous pair remains.
  SubstitutionPair pair;
  while (!ChannelAtEnd(ReadChannel)) {
    StatementCheck();
    if (!ParsePairLine(ReadLineView(ReadChannel), pair)) continue;
    // The list was sized from the first reading; the file may not have grown.
    if (list.pairs.size() == list.pairs.capacity()) FailRun(ErrSubscriptOutOfRange);
    list.pairs.push_back(pair);
  }
  CloseChannel(ReadChannel);
  MakeSearchSet(list);
}

void MakeSearchSet(SubstitutionList& list) {
  try {
    std::vector<std::string_view> searches;
    searches.reserve(list.pairs.size());
    for (const SubstitutionPair& pair : list.pairs) searches.push_back(pair.search.View());
    list.searches.Make(searches);
  } catch (const std::bad_alloc&) {
    FailRun(ErrOutOfMemory);
  }
}

}  // namespace spaltier

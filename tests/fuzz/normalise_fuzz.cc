// Value normalisation with arbitrary pair lists against a plain model of its
// rules: the value trimmed of blanks, then each pair in turn applied until
// its search text no longer occurs, always searching from the first byte
// again; a pair whose replacement holds its own search text once for each
// occurrence, left to right; every replacement echoed. A match whose
// position behind it (a 16-bit sum) passes 32767 ends the run with
// "Überlauf", and else a value that would pass the text limit with
// "Unzulässiger Funktionsaufruf", right behind the echo of that
// replacement.
//
// The input: the raw value, then search texts and replacements by turns,
// all separated by NUL bytes (which no line of a table or of spaltier.snd
// holds). A value said to normalise without showing anything (which the conversion then
// stores without normalising it) must give the same value and show nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "channels/messages.h"
#include "channels/stops.h"
#include "convert/normalise.h"
#include "fuzz_support.h"
#include "subst/substitution_list.h"

namespace {

constexpr std::size_t MostPairs = 16;

struct Expected {
  std::string value;
  std::vector<std::size_t> echoes;  // the pairs, in the order of the replacements
  int failure = 0;                  // the error the run ends with; 0: none
};

Expected Model(const spaltier::SubstitutionList& list, std::string_view raw) {
  Expected expected;
  std::string& value = expected.value;
  std::size_t first = raw.find_first_not_of(' ');
  if (first != std::string_view::npos) {
    value = raw.substr(first, raw.find_last_not_of(' ') + 1 - first);
  }
  for (std::size_t i = 0; i < list.pairs.size(); ++i) {
    std::string_view search = list.pairs[i].search.View();
    std::string_view replacement = list.pairs[i].replacement.View();
    if (search.empty()) continue;
    bool once = replacement.find(search) != std::string_view::npos;
    for (std::size_t at = value.find(search); at != std::string::npos;) {
      expected.echoes.push_back(i);
      if (at + 1 + search.size() > 32767) {  // the largest 16-bit integer
        expected.failure = spaltier::ErrOverflow;
        return expected;
      }
      std::size_t grown = value.size() - search.size() + replacement.size();
      if (grown > static_cast<std::size_t>(spaltier::MaxTextLength)) {
        expected.failure = spaltier::ErrIllegalFunctionCall;
        return expected;
      }
      value.replace(at, search.size(), replacement);
      at = once ? value.find(search, at + replacement.size()) : value.find(search);
    }
  }
  return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace spaltier;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  for (std::size_t at = 0;;) {
    std::size_t end = bytes.find('\0', at);
    parts.push_back(bytes.substr(at, end == std::string_view::npos ? end : end - at));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  if (parts[0].size() > static_cast<std::size_t>(MaxTextLength)) return 0;
  SubstitutionList list;
  for (std::size_t i = 1; i + 1 < parts.size() && list.pairs.size() < MostPairs; i += 2) {
    if (parts[i].size() > 255 || parts[i + 1].size() > 255) return 0;
    list.pairs.push_back({Text(parts[i]), Text(parts[i + 1])});
  }
  MakeSearchSet(list);

  Expected expected = Model(list, parts[0]);
  std::string echoes;  // what the console shows of the model's echoes
  CaptureConsole(ConsoleMode::Stream, "", &echoes);
  for (std::size_t pair : expected.echoes) PrintText(list.pairs[pair].replacement.View(), false);
  FlushConsole();
  CaptureConsole(ConsoleMode::Stream, "", &fuzz::captured);
  fuzz::captured.clear();

  std::string_view readyValue;
  bool unshown = NormalisesWithoutShowing(list, parts[0], readyValue);
  Text changed;
  std::string_view value;
  int error = 0;
  try {
    value = NormaliseValue(list, parts[0], changed);
  } catch (const RunEnded& ended) {
    error = ended.errorNumber;
  }
  FlushConsole();
  std::string shown = fuzz::captured;
  fuzz::captured.clear();
  if (expected.failure != 0) {
    if (error != expected.failure) fuzz::Finding("the run did not end as the rules say");
    // The error report follows, on a line of its own.
    if (shown.compare(0, echoes.size(), echoes) != 0 ||
        shown.find(MessageText(expected.failure), echoes.size()) > echoes.size() + 2) {
      fuzz::Finding("the echoes before the run's end differ from the model's");
    }
  } else if (error != 0) {
    fuzz::Finding("a value within the text limit ended the run");
  } else {
    if (value != expected.value) fuzz::Finding("the value differs from the model of the rules");
    // Behind the echoes only the semicolon warning may follow.
    bool warned = expected.value.find(';') != std::string::npos;
    if (shown.compare(0, echoes.size(), echoes) != 0 || (shown.size() > echoes.size()) != warned) {
      fuzz::Finding("the echoes differ from the model's");
    }
  }
  // The value so given is taken without normalising: it must be the same value,
  // with nothing to show.
  if (unshown && (expected.failure != 0 || readyValue != expected.value || !shown.empty())) {
    fuzz::Finding("a value said to normalise without showing anything does not");
  }
  return 0;
}

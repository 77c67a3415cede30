// Value normalisation with arbitrary pair lists against a plain model of its
// rules: the value trimmed of blanks, then each pair in turn applied until
// its search text no longer occurs, always searching from the first byte
// again; a pair whose replacement holds its own search text once for each
// occurrence, left to right. A value that would pass the text limit ends the
// run with "Unzulässiger Funktionsaufruf".
//
// The input: the raw value, then search texts and replacements by turns,
// all separated by NUL bytes (which no line of a table or of spaltier.snd
// holds). A value said to normalise quietly (which the conversion then
// stores without normalising it) must give the same value and show nothing.
#include <cstdint>
#include <optional>

#include "convert/normalise.h"
#include "fuzz_support.h"
#include "text/messages.h"
#include "text/stops.h"

namespace {

constexpr std::size_t MostPairs = 16;

std::optional<std::string> Model(const spaltier::SubstitutionList& list, std::string_view raw) {
  std::size_t first = raw.find_first_not_of(' ');
  std::string value;
  if (first != std::string_view::npos) {
    value = raw.substr(first, raw.find_last_not_of(' ') + 1 - first);
  }
  auto replace = [&](std::size_t at, std::string_view search, std::string_view replacement) {
    std::size_t grown = value.size() - search.size() + replacement.size();
    if (grown > static_cast<std::size_t>(spaltier::MaxTextLength)) return false;
    value.replace(at, search.size(), replacement);
    return true;
  };
  for (const spaltier::SubstitutionPair& pair : list.pairs) {
    std::string_view search = pair.search.View();
    std::string_view replacement = pair.replacement.View();
    if (search.empty()) continue;
    if (replacement.find(search) != std::string_view::npos) {
      for (std::size_t at = value.find(search); at != std::string::npos;
           at = value.find(search, at + replacement.size())) {
        if (!replace(at, search, replacement)) return std::nullopt;
      }
    } else {
      for (std::size_t at = value.find(search); at != std::string::npos; at = value.find(search)) {
        if (!replace(at, search, replacement)) return std::nullopt;
      }
    }
  }
  return value;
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

  std::optional<std::string> expected = Model(list, parts[0]);
  std::string_view quiet;
  bool quietly = NormalisesQuietly(list, parts[0], quiet);
  Text changed;
  std::string_view value;
  int error = 0;
  try {
    value = NormaliseValue(list, parts[0], changed);
  } catch (const RunEnded& ended) {
    error = ended.errorNumber;
  }
  FlushConsole();
  bool shown = !fuzz::captured.empty();
  fuzz::captured.clear();
  if (!expected) {
    if (error != ErrIllegalFunctionCall) fuzz::Finding("a value past the text limit was kept");
  } else if (error != 0) {
    fuzz::Finding("a value within the text limit ended the run");
  } else if (value != *expected) {
    fuzz::Finding("the value differs from the model of the rules");
  }
  // The quiet form is taken without normalising: it must be the same value,
  // with nothing to show.
  if (quietly && (!expected || quiet != *expected || shown)) {
    fuzz::Finding("a value said to normalise quietly does not");
  }
  return 0;
}

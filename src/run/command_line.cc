/*
 * Interprets the command tail, either as a request for the usage or version line or as a table
 * name with an optional sort request. CutCommandTail works on a capitalised copy and applies each
 * cut to the typed text at the same positions, so both names stay the same bytes apart from case.
 * ReadCommandLine stores the result in the settings.
 */
#include "run/command_line.h"

#include "channels/console.h"
#include "channels/keyboard.h"
#include "channels/system_texts.h"
#include "run/usage.h"
#include "values/stamps.h"

namespace spaltier {
namespace {

constexpr std::string_view RedirectionMark = " >";
constexpr std::string_view SortOption = " /sort";

}  // namespace

TailRequest RequestOfTail(std::string_view typedTail) {
  if (typedTail == "--help" || typedTail == "-h" || typedTail == "/?") return TailRequest::Usage;
  if (typedTail == "--version") return TailRequest::Version;
  return TailRequest::Run;
}

void AnswerTailRequest(TailRequest request) {
  if (request == TailRequest::Version) {
    PrintText(BannerNotice, true);
  } else if (request == TailRequest::Usage) {
    for (std::string_view line : UsageLines) PrintText(line, true);
    for (std::string_view line : UsageEnd) PrintText(line, true);
  }
  WriteOutConsole();
}

TailCut CutCommandTail(std::string_view typedTail) {
  // The capitalised and the typed tail differ in letter case only, so every
  // cut found in one applies to both.
  Text shown = CapitaliseTail(typedTail);
  // Keeps as many bytes from the end as the capitalised text has, so that a position means the
  // same byte in both.
  Text typed = Text(typedTail.substr(typedTail.size() - shown.View().size()));
  TailCut cut;

  // Positions count from 1, with 0 for not found. This cut comes first, so a " /sort" behind " >"
  // is dropped without effect.
  int p = FindText(shown, Text(RedirectionMark));
  if (p > 0) {
    shown = TrimRight(LeftText(shown, p - 1));
    typed = LeftText(typed, shown.Length());
  }
  p = FindText(LowerText(shown), Text(SortOption));
  if (p > 0) {
    cut.sortColumns = true;
    // In "A.TXT /SORT X" p is 6 and after is 12, which leaves "A.TXT X".
    int after = p + static_cast<int>(SortOption.size());
    shown = JoinText(LeftText(shown, p - 1), MidText(shown, after, MaxTextLength));
    typed = JoinText(LeftText(typed, p - 1), MidText(typed, after, MaxTextLength));
  }
  std::string_view trimmedShown = TrimView(shown.View());
  std::size_t lead = trimmedShown.empty() ? 0 : trimmedShown.data() - shown.View().data();
  cut.sourceName = Text(trimmedShown);
  cut.typedSourceName = Text(typed.View().substr(lead, trimmedShown.size()));
  return cut;
}

void ReadCommandLine(RunSettings& settings) {
  StatementCheck();
  TailCut cut = CutCommandTail(TypedCommandTail().View());
  settings.sourceName = cut.sourceName;
  settings.typedSourceName = cut.typedSourceName;
  settings.sortColumns = cut.sortColumns;
  StatementCheck();
  if (!settings.sourceName.Empty()) {
    Text line = JoinText(Text("Datei: \""), settings.sourceName);
    line.Append("\"");
    PrintText(line.View(), true);
  }
}

}  // namespace spaltier

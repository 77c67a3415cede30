/*
 * Replays one recorded item of an entry built ahead: its kind picks the console or log routine,
 * its number, where used, the pair or column concerned.
 */
#include "convert/shown_entry.h"

#include "channels/console.h"
#include "channels/keyboard.h"

namespace spaltier {

void ShowItemBuiltAhead(RunState& state, std::string_view view, const ConvertedPiece& piece,
                        const ShownItem& item) {
  std::string_view value = ItemValue(view, piece, item);
  switch (item.kind) {
    case ShownItem::Kind::Echo:
      StatementCheck();
      // The number counts pairs from 0 here, but columns from 1 under Trace and Duplicate.
      ShowReplacement(state.substitutions, item.number);
      break;
    case ShownItem::Kind::Warning:
      WarnAboutSemicolon(value);
      break;
    case ShownItem::Kind::Trace:
      TraceField(ColumnName(state.columns, item.number), value);
      break;
    case ShownItem::Kind::Duplicate:
      ReportDuplicate(ColumnName(state.columns, item.number), item.occurrences, value,
                      state.counters);
      break;
  }
}

}  // namespace spaltier

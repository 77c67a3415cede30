#include "convert/shown_entry.h"

#include "channels/console.h"
#include "channels/keyboard.h"

namespace spaltier {

void ShowItemBuiltAhead(RunState& state, std::string_view view, const PieceOfLines& piece,
                        const AheadItem& item) {
  std::string_view value = ItemValue(view, piece, item);
  switch (item.kind) {
    case AheadItem::Kind::Echo:
      StatementCheck();
      ShowReplacement(state.substitutions, item.number);
      break;
    case AheadItem::Kind::Warning:
      WarnAboutSemicolon(value);
      break;
    case AheadItem::Kind::Trace:
      TraceField(ColumnName(state.columns, item.number), value);
      break;
    case AheadItem::Kind::Duplicate:
      ReportDuplicate(ColumnName(state.columns, item.number), item.occurrences, value,
                      state.counters);
      break;
  }
}

}  // namespace spaltier

#include "convert/ahead.h"

#include <algorithm>

#include "convert/csv_output.h"
#include "convert/duplicate_log.h"
#include "convert/normalise.h"
#include "line/field_rules.h"
#include "values/numbers.h"

namespace spaltier {
namespace {

// An entry whose lines take more than this is left to the conversion.
constexpr std::size_t EntryMostBytes = std::size_t{1} << 20;

std::size_t PieceBytesUsed(const ConvertedPiece& piece) {
  return piece.rows.size() + piece.bytes.size() + piece.items.size() * sizeof(ShownItem);
}

// The line that begins at begin of the view, its line end ending at end.
// A line with NULs is looked at as the reader hands it out, without them,
// in cleaned.
ViewLine LookAtLine(std::size_t begin, std::string_view line, std::size_t end, bool nul,
                    const AheadContext& context, std::string& cleaned) {
  ViewLine looked;
  looked.begin = static_cast<std::uint32_t>(begin);
  looked.length = static_cast<std::uint16_t>(line.size());
  looked.endLength = static_cast<std::uint8_t>(end - begin - line.size());
  looked.nul = nul;
  if (nul) {
    DropNuls(line, cleaned);
    line = cleaned;
  }
  LineKind kind = ClassifyLine(line, context.settings, context.columns);
  looked.marker = kind.marker;
  looked.p = static_cast<std::uint16_t>(kind.p);
  looked.position = static_cast<std::uint16_t>(kind.position);
  if (kind.p == 0 || nul) return looked;
  std::string_view value;
  looked.valueReady = NormalisesWithoutShowing(context.substitutions,
                                               RawValueOf(line, kind.p, context.settings), value);
  if (looked.valueReady && !value.empty()) {
    looked.valueAt = static_cast<std::uint16_t>(value.data() - line.data());
    looked.valueLength = static_cast<std::uint16_t>(value.size());
  }
  return looked;
}

// The rewrite of the crew: the value in its own bytes, every replacement
// recorded as an item of the line, given up where the conversion's own
// rewrite would end the run: at the text limit, or at a position behind a
// match out of the 16-bit range (the default ValueRewrite::Behind).
class RecordedRewrite final : public ValueRewrite {
 public:
  RecordedRewrite(ConvertedPiece& piece, std::size_t mostBytes, std::uint32_t line)
      : piece_(piece), mostBytes_(mostBytes), line_(line) {}
  void Start(std::string_view value) override {
    value_.assign(value);
    started = true;
    peak = value_.size();
  }
  std::string_view Value() const override { return value_; }
  bool Replace(int position, int count, std::string_view replacement) override {
    std::size_t length = value_.size() - static_cast<std::size_t>(count) + replacement.size();
    if (!FitsInText(length)) return false;
    if (PieceBytesUsed(piece_) > mostBytes_) return false;
    value_.replace(static_cast<std::size_t>(position - 1), static_cast<std::size_t>(count),
                   replacement);
    if (length > peak) peak = length;
    return true;
  }
  void Check() override {}
  void Shown(int pair) override {
    ShownItem item;
    item.kind = ShownItem::Kind::Echo;
    item.number = pair;
    item.line = line_;
    piece_.items.push_back(item);
  }
  void Warn(std::string_view) override { warned = true; }
  bool started = false;  // the value was rewritten
  bool warned = false;
  std::size_t peak = 0;  // the longest the rewritten value grew

 private:
  ConvertedPiece& piece_;
  std::size_t mostBytes_;
  std::uint32_t line_;
  std::string value_;
};

struct WorkSlot {
  std::uint32_t at = 0;
  std::uint32_t length = 0;
  bool inView = true;
  std::int16_t occurrences = 0;
};

// Builds entries, one at a time, by the rules of a field line, as the
// conversion would fill its slots; it is their sink (field_rules.h), which
// records what each line shows.
class EntryBuilder {
 public:
  EntryBuilder(std::string_view view, const AheadContext& context, ConvertedPiece& piece)
      : view_(view), context_(context), piece_(piece), slots_(MaxColumns) {}

  // The entry of lines[0..count): its marker line, then its other lines;
  // nothing is kept of it when it needs the conversion itself.
  template <typename LineAt>
  void Build(LineAt lineAt, std::size_t count) {
    std::size_t itemsBefore = piece_.items.size();
    std::size_t bytesBefore = piece_.bytes.size();
    if (!Fill(lineAt, count) || !AddRow(lineAt, count, itemsBefore, bytesBefore)) {
      piece_.items.resize(itemsBefore);
      piece_.bytes.resize(bytesBefore);
      // An entry given up at the piece's budget leaves room that every
      // piece of the view would keep: given back.
      if (PieceBytesUsed(piece_) < context_.pieceBuildBytes &&
          piece_.items.capacity() * sizeof(ShownItem) > context_.pieceBuildBytes) {
        piece_.items.shrink_to_fit();
        piece_.bytes.shrink_to_fit();
      }
    }
    for (int position : filled_.order) slots_[static_cast<std::size_t>(position - 1)] = WorkSlot{};
    filled_.Clear();
    duplicateInEntry_ = false;
    storeNeed_ = 0;
    logLineNeed_ = 0;
  }

  // The sink of the rules of a field line.
  WorkSlot& SlotOf(int position) { return slots_[static_cast<std::size_t>(position - 1)]; }
  std::int16_t Occurrences(const WorkSlot& slot) const { return slot.occurrences; }
  FilledColumns& Filled() { return filled_; }
  bool Normalise(WorkSlot& slot, std::string_view raw) {
    if (looked_->valueReady) {
      slot.inView = true;
      slot.at = looked_->begin + looked_->valueAt;
      slot.length = looked_->valueLength;
      storeNeed_ += slot.length;
      return true;
    }
    RecordedRewrite rewrite(piece_, context_.pieceMostBytes, line_);
    std::string_view normalised;
    if (!RewriteValue(context_.substitutions, raw, rewrite, normalised)) return false;
    slot.length = static_cast<std::uint32_t>(normalised.size());
    slot.inView = !rewrite.started;
    if (slot.inView) {
      slot.at = static_cast<std::uint32_t>(normalised.data() - view_.data());
    } else {
      slot.at = static_cast<std::uint32_t>(piece_.bytes.size());
      piece_.bytes.append(normalised);
    }
    // The conversion keeps a rewritten value in a text, which grew as far
    // as the rewrite did; any other value it may have to copy.
    storeNeed_ += rewrite.started ? rewrite.peak : normalised.size();
    if (rewrite.warned) AddItem(ShownItem::Kind::Warning, 0, slot);
    return true;
  }
  bool Count(WorkSlot& slot) {
    if (CanOverflow(slot.occurrences, 1)) return false;
    ++slot.occurrences;
    return true;
  }
  bool DuplicateInEntry() const { return duplicateInEntry_; }
  void Trace(int position, const WorkSlot& slot) {
    AddItem(ShownItem::Kind::Trace, position, slot);
    NeedLogLine(position, slot);
  }
  void Report(int position, const WorkSlot& slot) {
    AddItem(ShownItem::Kind::Duplicate, position, slot);
    NeedLogLine(position, slot);
    duplicateInEntry_ = true;
  }

 private:
  template <typename LineAt>
  bool Fill(LineAt lineAt, std::size_t count) {
    std::size_t bytes = lineAt(count - 1).End() - lineAt(0).begin;
    if (bytes > EntryMostBytes || lineAt(0).nul) return false;
    for (std::size_t k = 1; k < count; ++k) {
      const ViewLine& looked = lineAt(k);
      if (looked.nul) return false;  // the line is the reader's to close up
      if (looked.p == 0) continue;
      if (looked.position == 0) return false;  // the spare slot: the conversion's own
      looked_ = &looked;
      line_ = static_cast<std::uint32_t>(k);
      std::string_view line = view_.substr(looked.begin, looked.length);
      if (!TakeFieldLine(*this, looked.position, RawValueOf(line, looked.p, context_.settings))) {
        return false;
      }
      if (PieceBytesUsed(piece_) > context_.pieceMostBytes) return false;
    }
    return true;
  }

  void AddItem(ShownItem::Kind kind, int number, const WorkSlot& value) {
    ShownItem item;
    item.kind = kind;
    item.inView = value.inView;
    item.occurrences = value.occurrences;
    item.number = number;
    item.line = line_;
    item.at = value.at;
    item.length = value.length;
    piece_.items.push_back(item);
  }

  // The log line about the slot's value, built when the item is shown,
  // holds texts beside those the conversion keeps of the entry.
  void NeedLogLine(int position, const WorkSlot& slot) {
    std::size_t name = context_.columns.names[static_cast<std::size_t>(position - 1)].View().size();
    logLineNeed_ = std::max(logLineNeed_, LogLineStoreNeed(name, slot.length));
  }

  std::string_view SlotValue(const WorkSlot& slot) const {
    std::string_view base = slot.inView ? view_ : std::string_view(piece_.bytes);
    return base.substr(slot.at, slot.length);
  }

  template <typename LineAt>
  bool AddRow(LineAt lineAt, std::size_t count, std::size_t itemsBefore, std::size_t bytesBefore) {
    std::size_t lines = lineAt(count - 1).End() - lineAt(0).begin;
    std::size_t rewritten = piece_.bytes.size() - bytesBefore;
    std::size_t most = context_.emptyRow.size() + lines + rewritten;
    if (piece_.rows.size() + most > context_.pieceMostBytes) return false;
    AheadEntry entry;
    entry.begin = lineAt(0).begin;
    entry.end = lineAt(count - 1).End();
    entry.lines = static_cast<std::uint32_t>(count);
    entry.firstItem = static_cast<std::uint32_t>(itemsBefore);
    entry.items = static_cast<std::uint32_t>(piece_.items.size() - itemsBefore);
    entry.rowAt = static_cast<std::uint32_t>(piece_.rows.size());
    entry.storeNeed = storeNeed_ + logLineNeed_;
    std::size_t field = 2 + context_.settings.fieldSeparator.View().size();
    ForRowPieces(
        context_.emptyRow, field, filled_.bits,
        [&](std::size_t index) { return SlotValue(slots_[index]); },
        [&](std::string_view part) { piece_.rows.append(part); });
    entry.rowLength = static_cast<std::uint32_t>(piece_.rows.size() - entry.rowAt);
    piece_.entries.push_back(entry);
    return true;
  }

  std::string_view view_;
  const AheadContext& context_;
  ConvertedPiece& piece_;
  std::vector<WorkSlot> slots_;
  FilledColumns filled_;
  bool duplicateInEntry_ = false;
  std::size_t storeNeed_ = 0;
  std::size_t logLineNeed_ = 0;  // the most one of its log lines holds
  // The field line the rules are at, and its number within the entry.
  const ViewLine* looked_ = nullptr;
  std::uint32_t line_ = 0;
};

// The lines behind the piece's last one up to the next marker line, which
// ends its last entry: false when none comes in the view first, or a line
// with NULs does (no entry is built of it).
bool LookAtTail(std::string_view view, const ConvertedPiece& piece, const AheadContext& context,
                std::vector<ViewLine>& tail) {
  std::size_t at = piece.lines.back().End();
  std::string_view line;
  bool splittable = true;
  bool nul = false;
  std::string cleaned;
  for (;;) {
    std::size_t begin = at;
    if (!NextLineOfView(view, at, line, splittable, nul) || nul) return false;
    ViewLine looked = LookAtLine(begin, line, at, false, context, cleaned);
    if (looked.marker) return true;
    tail.push_back(looked);
  }
}

void BuildEntries(std::string_view view, const AheadContext& context, ConvertedPiece& piece) {
  const std::vector<ViewLine>& lines = piece.lines;
  std::size_t n = lines.size();
  std::size_t i = 0;
  while (i < n && !lines[i].marker) ++i;
  if (i == n) return;
  EntryBuilder builder(view, context, piece);
  std::vector<ViewLine> tail;
  while (i < n && PieceBytesUsed(piece) < context.pieceBuildBytes) {
    std::size_t j = i + 1;
    while (j < n && !lines[j].marker) ++j;
    if (j < n) {
      builder.Build([&](std::size_t k) -> const ViewLine& { return lines[i + k]; }, j - i);
      i = j;
      continue;
    }
    // The piece's last entry ends behind it, if in the view at all.
    if (!piece.splittable || !LookAtTail(view, piece, context, tail)) return;
    builder.Build(
        [&](std::size_t k) -> const ViewLine& {
          return i + k < n ? lines[i + k] : tail[i + k - n];
        },
        n - i + tail.size());
    return;
  }
}

}  // namespace

void LookAhead(std::string_view view, std::size_t from, std::size_t to, const AheadContext& context,
               ConvertedPiece& piece) {
  piece.lines.clear();
  piece.entries.clear();
  piece.items.clear();
  piece.rows.clear();
  piece.bytes.clear();
  bool splittable = true;
  std::size_t at = PieceStart(view, from, splittable);
  std::string_view line;
  bool nul = false;
  std::string cleaned;
  while (splittable && at < to) {
    std::size_t begin = at;
    if (!NextLineOfView(view, at, line, splittable, nul)) break;
    piece.lines.push_back(LookAtLine(begin, line, at, nul, context, cleaned));
  }
  piece.splittable = splittable;
  if (context.buildEntries) BuildEntries(view, context, piece);
}

std::string_view ItemValue(std::string_view view, const ConvertedPiece& piece,
                           const ShownItem& item) {
  std::string_view base = item.inView ? view : std::string_view(piece.bytes);
  return base.substr(item.at, item.length);
}

}  // namespace spaltier

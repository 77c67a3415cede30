#include "columns/discovery.h"

#include <cstdint>
#include <deque>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "channels/channels.h"
#include "channels/console.h"
#include "channels/keyboard.h"
#include "channels/stops.h"
#include "crew/work_crew.h"
#include "line/field_lines.h"
#include "state/files.h"
#include "values/numbers.h"

namespace spaltier {
namespace {

bool StartsWith(std::string_view line, std::string_view marker) {
  return line.substr(0, marker.size()) == marker;
}

// Line 2 or 3 without a leading marker, if it has one.
std::string_view CutMarker(std::string_view line, std::string_view marker) {
  return StartsWith(line, marker) ? line.substr(marker.size()) : line;
}

void PrintSetting(std::string_view lead, const Text& setting) {
  Text line(lead);
  line.Append("\"");
  line.Append(setting.View());
  line.Append("\"");
  PrintText(line.View(), true);
}

void StopAtColumnLimit() {
  Text line("Die max. Anzahl von");
  line.Append(FormatNumber(static_cast<std::int16_t>(MaxColumns)).View());
  line.Append(" Spalten ist erreicht.");
  PrintText(line.View(), true);
  PrintText("Kontaktieren Sie den Programmierer", true);
  StopRun();
}

// The label of a field line; false for any other line.
bool LabelOfLine(std::string_view line, const RunSettings& settings, std::string_view& label) {
  int p = DelimiterAt(line, settings);
  if (p == 0) return false;
  label = LabelOf(line, p);
  return true;
}

bool IsColumn(const ColumnTable& columns, std::string_view label) {
  return columns.index.Find(columns.names, label) != 0;
}

// A label that is no column yet becomes one.
void AddLabel(std::string_view label, ColumnTable& columns) {
  if (IsColumn(columns, label)) return;
  if (columns.Count() == MaxColumns) StopAtColumnLimit();
  columns.names.emplace_back(label);
  columns.index.Add(columns.names, columns.Count());
}

void TakeLabel(std::string_view line, const RunSettings& settings, ColumnTable& columns) {
  std::string_view label;
  if (LabelOfLine(line, settings, label)) AddLabel(label, columns);
}

// What a piece of lines gives: its labels that were no column when it
// began, in the order they first occur in it, and where its last line ends;
// or, when one of its lines is not splittable, nothing, and the lines from the
// end of the piece before on are read one by one.
struct PieceLabels {
  std::size_t end = 0;  // behind the piece's last line in the view
  bool splittable = true;
  std::vector<std::string_view> labels;
  std::deque<std::string> cleaned;  // the lines with NULs, without them
};

// The lines that start in view[from..to) (the first behind the end of the
// line that holds byte from - 1), with the labels that are no column of the table as
// it stands; the table does not change while the pieces are worked on.
void FindNewLabels(std::string_view view, std::size_t from, std::size_t to,
                   const RunSettings& settings, const ColumnTable& columns, PieceLabels& piece) {
  bool splittable = true;
  std::size_t at = PieceStart(view, from, splittable);
  if (!splittable) {
    // Where its first line starts is not known here (from may lie inside a
    // line): the piece before knows where its own last line ends.
    piece.splittable = false;
    return;
  }
  std::string_view line;
  std::unordered_set<std::string_view> seen;
  while (at < to) {
    bool nul = false;
    if (!NextLineOfView(view, at, line, splittable, nul)) {
      piece.splittable = splittable;
      break;
    }
    if (nul) {
      piece.cleaned.emplace_back();
      DropNuls(line, piece.cleaned.back());
      line = piece.cleaned.back();
    }
    std::string_view label;
    if (!LabelOfLine(line, settings, label) || IsColumn(columns, label)) continue;
    if (seen.insert(label).second) piece.labels.push_back(label);
  }
  piece.end = at;
}

// The lines the reader can hand out whole, cut into pieces that the crew
// looks through at the same time; the labels they found are added in file
// order, as line by line. A piece with a line that is not splittable gives its
// lines back: they are taken one by one for a while, then in pieces again.
void TakeLabelsInPieces(const RunSettings& settings, ColumnTable& columns) {
  const std::size_t pieceBytes = PieceSize();
  std::vector<PieceLabels> pieces;
  PieceRetries retries;
  for (;;) {
    StatementCheck();
    std::string_view view = retries.lineByLine == 0 ? TakeLines(ReadChannel) : std::string_view();
    if (view.empty()) {
      // No whole line buffered, or lines to take one by one behind a line
      // that was not splittable: one line the usual way, which reads on.
      if (retries.lineByLine > 0) {
        --retries.lineByLine;
      } else if (!retries.Missed()) {
        return;
      }
      if (ChannelAtEnd(ReadChannel)) return;
      TakeLabel(ReadLineView(ReadChannel), settings, columns);
      continue;
    }
    retries.misses = 0;
    if (!PiecesPay(view)) {
      // Long lines: read one by one for a while.
      GiveBackLines(ReadChannel, 0);
      if (!retries.GaveBack()) return;
      continue;
    }
    std::size_t count = (view.size() + pieceBytes - 1) / pieceBytes;
    bool looked = false;
    try {
      pieces.assign(count, PieceLabels{});
      looked = RunPieces(count, [&](std::size_t k) {
        std::size_t to = (k + 1) * pieceBytes < view.size() ? (k + 1) * pieceBytes : view.size();
        FindNewLabels(view, k * pieceBytes, to, settings, columns, pieces[k]);
      });
    } catch (const std::bad_alloc&) {
      looked = false;
    }
    if (!looked) {
      // No memory for the pieces: their memory goes back, and the lines
      // from here on are read one by one.
      std::vector<PieceLabels>().swap(pieces);
      GiveBackLines(ReadChannel, 0);
      return;
    }
    // The lines of the pieces whose labels were added end at taken: a piece
    // that is not splittable gives its lines back from there, which is always a
    // line start.
    std::size_t taken = 0;
    for (const PieceLabels& piece : pieces) {
      StatementCheck();
      if (!piece.splittable) {
        GiveBackLines(ReadChannel, taken);
        if (!retries.GaveBack()) return;
        break;
      }
      for (std::string_view label : piece.labels) AddLabel(label, columns);
      taken = piece.end;
    }
  }
}

}  // namespace

bool OverrideSetting(std::string_view line, std::string_view marker, std::string_view& setting) {
  if (!StartsWith(line, marker)) return false;
  std::string_view rest = line.substr(marker.size());
  if (rest.size() < marker.size() || rest.substr(rest.size() - marker.size()) != marker) {
    return false;
  }
  setting = rest.substr(0, rest.size() - marker.size());
  return true;
}

void DiscoverColumns(RunSettings& settings, ColumnTable& columns) {
  StatementCheck();
  OpenChannel("I", ReadChannel, WorkingCopyName);
  settings.workingCopyState = ChannelFileState(ReadChannel);
  settings.entryMarker = ReadLine(ReadChannel);
  settings.labelDelimiter = Text(": ");
  PrintText("Spalte Bezeichnung", true);
  std::string_view marker = settings.entryMarker.View();

  // Line 2, and lines 3 and 4 behind override lines.
  StatementCheck();
  std::string_view line = ReadLineView(ReadChannel);
  std::string_view setting;
  if (OverrideSetting(line, marker, setting)) {
    settings.labelDelimiter.Assign(setting);
    line = ReadLineView(ReadChannel);
    if (OverrideSetting(line, marker, setting)) {
      settings.fieldSeparator.Assign(setting);
      line = ReadLineView(ReadChannel);
    } else {
      line = CutMarker(line, marker);
    }
  } else {
    line = CutMarker(line, marker);
  }
  PrintSetting("Trennzeichen: ", settings.labelDelimiter);
  PrintSetting("Separierung:  ", settings.fieldSeparator);
  TakeLabel(line, settings, columns);

  if (CrewWorksOn(settings.workingCopyLength)) {
    TakeLabelsInPieces(settings, columns);
  }
  while (!ChannelAtEnd(ReadChannel)) {
    StatementCheck();
    TakeLabel(ReadLineView(ReadChannel), settings, columns);
  }
  CheckWorkingCopy(settings, ReadChannel);
  CloseChannel(ReadChannel);
}

}  // namespace spaltier

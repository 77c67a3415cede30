// spaltvor: an export turned into a text table for SPALTIER, or SPALTIER's
// CSV table into UTF-8 for spreadsheets. Reads the command line, runs the
// one or the other, and reports what it did on standard error; ends with
// status 0, or 1 after a message.
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "prep/detect.h"
#include "prep/failure.h"
#include "prep/line_source.h"
#include "prep/output.h"
#include "prep/system.h"
#include "prep/table_writer.h"
#include "prep/to_utf8.h"
#include "prep/usage.h"

#ifndef SPALTVOR_VERSION
// Must be a string literal, because Run joins it to its neighbours at compile time.
#define SPALTVOR_VERSION "0"
#endif

namespace spaltvor {
namespace {

// What the command line asked for. Prepare fills in settings.kind and settings.marker later, so
// Report shows the values that were really used.
struct Options {
  bool help = false;
  bool version = false;
  bool utf8Copy = false;
  bool strict = false;
  bool noSubstitutionList = false;
  unsigned char standIn = '?';
  Encoding encoding = Encoding::Unknown;
  PrepSettings settings;
  std::vector<std::string> names;
};

constexpr const char* CallLine = "Aufruf: spaltvor EXPORT [TABELLE]   (spaltvor --help zeigt mehr)";

void Say(const std::string& line) { ShowText(line + "\r\n"); }

// The one character of code page 437 that a UTF-8 argument names, or -1.
int Cp437CharacterOf(const std::string& text) {
  // A single byte is ASCII and has the same value in code page 437.
  if (text.size() == 1) return static_cast<unsigned char>(text[0]) < 128 ? text[0] : -1;
  unsigned char lead = static_cast<unsigned char>(text[0]);
  char32_t c = 0;
  if (text.size() == 2 && lead >= 0xC2 && lead <= 0xDF) {
    c = ((lead & 0x1F) << 6) | (text[1] & 0x3F);
  } else if (text.size() == 3 && lead >= 0xE0 && lead <= 0xEF) {
    // Three bytes are enough, as code page 437 has no character beyond FFFF. E2 96 88 gives 2000 +
    // 580 + 8 = 2588, the full block, which is byte DB. An empty text or a longer one ends in -1.
    c = ((lead & 0x0F) << 12) | ((text[1] & 0x3F) << 6) | (text[2] & 0x3F);
  } else {
    return -1;
  }
  return Cp437ByteOf(c);
}

// Goes through the arguments once, left to right, so of two contradicting values the later one
// holds. Names are gathered in order and counted later, by Prepare or CopyForSpreadsheets, since
// the two allow different numbers of them.
Options ReadOptions(const std::vector<std::string>& arguments) {
  Options options;
  bool namesOnly = false;
  for (const std::string& a : arguments) {
    auto value = [&](std::string_view option) -> std::string { return a.substr(option.size()); };
    // An empty argument counts as a name, and testing for it first keeps a[0] from being looked at
    // in an empty string. After "--" a name may begin with a hyphen.
    if (namesOnly || a.empty() || (a[0] != '-' && a != "/?")) {
      options.names.push_back(a);
    } else if (a == "--") {
      namesOnly = true;
    } else if (a == "--help" || a == "-h" || a == "/?") {
      options.help = true;
    } else if (a == "--version") {
      options.version = true;
    } else if (a == "--utf8") {
      options.utf8Copy = true;
    } else if (a == "--verbinden") {
      options.settings.joinLines = true;
    } else if (a == "--kuerzen") {
      options.settings.cutLongLines = true;
    } else if (a == "--streng") {
      options.strict = true;
    } else if (a == "--ohne-snd") {
      options.noSubstitutionList = true;
    } else if (a.starts_with("--art=")) {
      std::string kind = value("--art=");
      if (kind == "felder") {
        options.settings.kind = Kind::Fields;
      } else if (kind == "schluessel") {
        options.settings.kind = Kind::KeyValue;
      } else if (kind == "tabelle") {
        options.settings.kind = Kind::Table;
      } else {
        Fail("Unbekannte Art: " + kind + " (felder, schluessel oder tabelle)");
      }
    } else if (a.starts_with("--zeichensatz=")) {
      options.encoding = EncodingNamed(value("--zeichensatz="));
      if (options.encoding == Encoding::Unknown) {
        Fail("Unbekannter Zeichensatz: " + value("--zeichensatz=") +
             " (utf-8, utf-16le, utf-16be, latin1, cp1252, cp437)");
      }
    } else if (a.starts_with("--ersatz=")) {
      int byte = Cp437CharacterOf(value("--ersatz="));
      if (byte < 32 || byte == 127) {
        Fail("--ersatz= braucht ein Zeichen, das Codepage 437 hat (kein Steuerzeichen)");
      }
      options.standIn = static_cast<unsigned char>(byte);
    } else {
      Fail("Unbekannte Option: " + a + "\r\n" + CallLine);
    }
  }
  return options;
}

// Returns an open stream that the caller has to close, or ends the run. The cases without a break
// end in Fail, which does not return.
std::FILE* OpenExport(const std::string& name) {
  OpenFault fault = OpenFault::None;
  std::FILE* file = OpenToRead(name, fault);
  switch (fault) {
    case OpenFault::None:
      return file;
    case OpenFault::Missing:
      Fail("Datei " + name + " ist nicht vorhanden!");
    case OpenFault::Denied:
      Fail("Zugriff nicht gestattet: " + name + " kann nicht gelesen werden");
    case OpenFault::Folder:
      Fail(name + " ist ein Verzeichnis, keine Datei");
    case OpenFault::Other:
      break;
  }
  Fail("Pfad-/Datei-Zugriffsfehler: " + name + " kann nicht gelesen werden");
}

// A file written under a passing name and given its own name only when it
// is complete; removed when the run fails before.
class NewFile {
 public:
  // The passing name lies in the same folder as the final one, so "liste.txt" is written as
  // "liste.txt.teil" and a plain rename can put it in place. An existing table stays untouched
  // until Complete.
  explicit NewFile(std::string name) : name_(std::move(name)), passing_(name_ + ".teil") {
    file_ = OpenToWrite(passing_);
    if (!file_) Fail("Pfad-/Datei-Zugriffsfehler: " + name_ + " kann nicht angelegt werden");
  }
  // Runs on success too, where done_ keeps the removal away. After a failure the stream is closed
  // before the file is removed.
  ~NewFile() {
    if (file_) std::fclose(file_);
    if (!done_) RemoveFile(passing_);
  }
  std::FILE* File() { return file_; }
  void Complete() {
    // Closing writes out what stdio still holds, so its result decides whether the file is
    // complete. file_ is cleared before Fail can throw, otherwise the destructor would close the
    // stream a second time.
    bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) Fail("Schreibfehler bei " + name_ + " (Datentr\x84ger voll?)");
    if (!RenameOver(passing_, name_)) {
      Fail("Zugriff nicht gestattet: " + name_ + " kann nicht ersetzt werden");
    }
    done_ = true;
  }

 private:
  std::string name_, passing_;
  std::FILE* file_ = nullptr;
  bool done_ = false;
};

// A file read, closed at the end of its scope or before.
class Closed {
 public:
  // Takes over the stream: whoever hands it in must not close it as well. Close may be called
  // early, as the null pointer turns the destructor's later call into nothing. Copies are
  // forbidden because two owners would close one stream twice.
  explicit Closed(std::FILE* file) : file_(file) {}
  ~Closed() { Close(); }
  Closed(const Closed&) = delete;
  Closed& operator=(const Closed&) = delete;
  void Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
  }

 private:
  std::FILE* file_;
};

// A name as the command line takes it: in double quotes when it holds a
// blank.
std::string Typed(const std::string& name) {
  return name.find(' ') == std::string::npos ? name : "\"" + name + "\"";
}

std::string CodeOf(char32_t c) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  return code;
}

std::string KindName(Kind kind) {
  switch (kind) {
    case Kind::KeyValue:
      return "Zeilen SCHL\x9aSSEL=Wert";
    case Kind::Table:
      return "schon eine Texttabelle";
    default:
      return "Eintr\x84ge aus Zeilen \"Bezeichnung: Wert\"";
  }
}

// The line " "" among the pairs of a substitution list.
bool DoublesQuotes(std::FILE* list) {
  std::string line;
  int c;
  // Takes a line apart at its first run of blanks, after trimming both ends. The part before must
  // be one quote and the rest two quotes, so several blanks between them are accepted, while a
  // line without a blank is no pair.
  auto isPair = [](std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n')) {
      text.pop_back();
    }
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return false;
    text = text.substr(start);
    std::size_t blank = text.find(' ');
    if (blank == std::string::npos || text.substr(0, blank) != "\"") return false;
    return text.substr(text.find_first_not_of(' ', blank)) == "\"\"";
  };
  while ((c = std::fgetc(list)) != EOF) {
    if (c == '\r' || c == '\n') {
      if (isPair(line)) return true;
      // CR LF leads here twice; the second time the line is empty, which is no pair and does no
      // harm.
      line.clear();
    } else if (line.size() < 64) {
      line += static_cast<char>(c);
    }
  }
  // The last line may lack a line end and is tested here.
  return isPair(line);
}

// Looks at spaltier.snd in the current folder. An existing list is read and at most warned about,
// not changed; a missing one is created with the one pair. Trouble here is reported but does not
// fail the run, whose table is already finished.
void SeeToSubstitutionList(const PrepReport& report) {
  const std::string name = "spaltier.snd";
  OpenFault fault = OpenFault::None;
  std::FILE* list = OpenToRead(name, fault);
  if (list) {
    bool doubles = DoublesQuotes(list);
    std::fclose(list);
    if (!doubles && report.withQuotes > 0) {
      Say("Achtung: " + std::to_string(report.withQuotes) +
          " Werte enthalten \", aber spaltier.snd hat keine Zeile \" \"\"; ohne sie");
      Say("  verschieben CSV-Leser Zellen. Die Zeile \" \"\" in spaltier.snd schreiben.");
    }
    return;
  }
  // Opening for writing empties a file. A list that exists but cannot be read must therefore not
  // get that far.
  if (fault != OpenFault::Missing) return;
  std::FILE* created = OpenToWrite(name);
  if (!created) {
    Say("spaltier.snd kann nicht angelegt werden; die Zeile \" \"\" dort selbst schreiben.");
    return;
  }
  bool written = std::fputs("\" \"\"\r\n", created) >= 0;
  // fclose stands first in the condition so that the stream is closed even when fputs has failed.
  // A full disk may show itself only at this point.
  if (std::fclose(created) != 0 || !written) {
    Say("spaltier.snd kann nicht geschrieben werden; die Zeile \" \"\" dort selbst schreiben.");
    return;
  }
  Say("spaltier.snd angelegt mit der Zeile \" \"\": SPALTIER verdoppelt so");
  Say("  Anf\x81hrungszeichen in Werten, wie CSV es verlangt.");
}

void Report(const Options& options, const LineSource& source, const PrepReport& report,
            const std::string& table) {
  const PrepSettings& settings = options.settings;
  Say("Art: " + KindName(settings.kind));
  Say("Zeichensatz: " + std::string(EncodingName(source.TheEncoding())) +
      (source.HadMark() ? " mit Byte-Order-Mark" : ""));
  if (settings.kind == Kind::Table) {
    Say("Zeilen der Tabelle: " + std::to_string(report.lines));
  } else {
    Say("Markierungszeile: " + settings.marker);
    Say("Eintr\x84ge: " + std::to_string(report.records) +
        ", Zeilen der Tabelle: " + std::to_string(report.lines));
  }
  const MissingCharacters& missing = source.Missing();
  if (missing.count > 0) {
    Say(std::to_string(missing.count) + " Zeichen fehlen in Codepage 437 und stehen als \"" +
        std::string(1, static_cast<char>(options.standIn)) + "\" in der Tabelle:");
    for (const MissingCharacter& m : missing.first) {
      Say("  Zeile " + std::to_string(m.line) + ": " + CodeOf(m.codePoint));
    }
    // The kept findings are fewer than the count once it passes FirstFindings: with 25 missing
    // characters, 10 are listed and "und 15 weitere" follows.
    if (missing.count > static_cast<long long>(missing.first.size())) {
      Say("  und " + std::to_string(missing.count - static_cast<long long>(missing.first.size())) +
          " weitere");
    }
  }
  if (report.unlabelled > 0) {
    std::string lines;
    for (long number : report.firstUnlabelled) lines += " " + std::to_string(number);
    if (report.unlabelled > static_cast<long long>(report.firstUnlabelled.size())) lines += " ...";
    Say(std::to_string(report.unlabelled) + " Zeilen ohne Bezeichnung ausgelassen, Zeile" + lines);
  }
  if (report.cut > 0) {
    Say(std::to_string(report.cut) + " Zeilen auf 32766 Bytes gek\x81rzt:");
    for (const LongLine& cut : report.firstCut) {
      Say("  Zeile " + std::to_string(cut.line) + " (Eintrag ab Zeile " +
          std::to_string(cut.recordLine) + "): " + std::to_string(cut.length) + " Bytes");
    }
    if (report.cut > static_cast<long long>(report.firstCut.size())) {
      Say("  und " + std::to_string(report.cut - static_cast<long long>(report.firstCut.size())) +
          " weitere");
    }
  }
  if (!options.noSubstitutionList) SeeToSubstitutionList(report);
  // The table's name is empty when it went to standard output, and then there is no file to name
  // in the next call.
  if (!table.empty()) Say("Weiter mit: spaltier " + Typed(table));
}

// Reads the first lines into a window, settles the kind and the marker, then sends the window and
// the rest of the export through one TableWriter. The new table gets its name only after
// everything was written, and the report comes last, when the counts are final.
int Prepare(Options& options) {
  if (options.names.empty() || options.names.size() > 2) Fail(CallLine);
  const std::string& name = options.names[0];
  std::FILE* file = OpenExport(name);
  Closed closeFile(file);
  LineSource source(file, name, options.encoding, options.standIn, options.strict);

  std::vector<HeldLine> window;
  std::size_t held = 0;
  bool more = true;
  // Lines are copied because Text() is good only until the next call of Next. The limits are
  // tested before reading, so the last line may go past WindowBytes. more stays true when a limit
  // ended the loop, and is false when the export did, in which case Next is not called again
  // below.
  while (window.size() < WindowLines && held < WindowBytes && (more = source.Next())) {
    window.push_back({std::string(source.Text()), source.Length(), source.Number()});
    held += source.Text().size();
  }
  if (window.empty()) Fail("Datei " + name + " ist leer");
  PrepSettings& settings = options.settings;
  // A kind given with --art= is kept; the window decides only when none was named.
  if (settings.kind == Kind::Unknown) settings.kind = KindOf(window);
  if (settings.kind != Kind::Table) {
    // The marker has to be known before the first line is written, but depends on a scan of the
    // export. A second stream does that scan, so that source keeps its place behind the window. A
    // mark is stepped over here by hand: three bytes in UTF-8, two in UTF-16.
    std::FILE* again = OpenExport(name);
    Closed closeAgain(again);
    if (source.HadMark())
      std::fseek(again, source.TheEncoding() == Encoding::Utf8 ? 3 : 2, SEEK_SET);
    settings.marker = MarkerBeyond(LongestLeadingStars(again, source.TheEncoding()));
  }

  PrepReport report;
  // An empty second name has the same effect as none: the table goes to standard output.
  std::string table = options.names.size() == 2 ? options.names[1] : std::string();
  std::FILE* target = stdout;
  std::unique_ptr<NewFile> newFile;
  if (!table.empty()) {
    newFile = std::make_unique<NewFile>(table);
    target = newFile->File();
  } else {
    BinaryStandardOutput();
  }
  {
    Output out(target, table.empty() ? "der Standardausgabe" : table);
    TableWriter writer(out, settings, report);
    for (const HeldLine& line : window) writer.Take(line.text, line.length, line.number);
    window.clear();
    window.shrink_to_fit();
    while (more && source.Next()) writer.Take(source.Text(), source.Length(), source.Number());
    writer.Finish();
    // Output has no destructor that writes, so without this call the last part of the block would
    // be lost. It must come before Complete closes the stream.
    out.Flush();
  }
  // Tested before Complete, so an export without a usable line leaves an older table of that name
  // as it was.
  if (report.lines == 0) {
    Fail("Datei " + name +
         " hat keine Zeile \"Bezeichnung: Wert\" und keine Zeile SCHL\x9aSSEL=Wert");
  }
  closeFile.Close();  // the export may be the table's old name
  if (newFile) newFile->Complete();
  Report(options, source, report, table);
  return 0;
}

// Without names this reads spaltier.out and writes tabelle.csv; one name replaces the source, a
// second the copy. The copy "-" stands for standard output.
int CopyForSpreadsheets(const Options& options) {
  if (options.names.size() > 2) Fail("Aufruf: spaltvor --utf8 [CSV [KOPIE]]");
  std::string name = options.names.empty() ? "spaltier.out" : options.names[0];
  std::string copy = options.names.size() == 2 ? options.names[1] : "tabelle.csv";
  Encoding from = options.encoding;
  // The probe has its own stream and scope: it is closed again here, and the copy below starts at
  // the first byte of a fresh stream.
  if (from == Encoding::Unknown) {
    std::FILE* probe = OpenExport(name);
    Closed closeProbe(probe);
    from = CsvEncodingOf(probe);
  }
  if (from == Encoding::Utf16Le || from == Encoding::Utf16Be) {
    Fail("--utf8 liest UTF-8 oder einen Zeichensatz von einem Byte je Zeichen");
  }
  std::FILE* file = OpenExport(name);
  Closed closeFile(file);
  std::unique_ptr<NewFile> newFile;
  std::FILE* target = stdout;
  if (copy == "-") {
    BinaryStandardOutput();
  } else {
    newFile = std::make_unique<NewFile>(copy);
    target = newFile->File();
  }
  {
    Output out(target, copy == "-" ? "der Standardausgabe" : copy);
    CopyAsUtf8(file, from, out);
    out.Flush();
  }
  // Closed before the rename, because the copy may bear the name of the file it was read from.
  closeFile.Close();
  if (newFile) newFile->Complete();
  Say(copy + ": UTF-8 mit Byte-Order-Mark, aus " + std::string(EncodingName(from)) +
      (from == Encoding::Utf8 ? " (die Tabelle war schon UTF-8)" : ""));
  return 0;
}

int Run(const std::vector<std::string>& arguments) {
  Options options = ReadOptions(arguments);
  // Help and version come before the names are counted, so they work without an export. An unknown
  // option still fails first, in ReadOptions.
  if (options.help) {
    std::string usage;
    for (std::string_view line : UsageLines) (usage += line) += "\r\n";
    ShowText(usage, true);
    return 0;
  }
  if (options.version) {
    ShowText("spaltvor Version " SPALTVOR_VERSION
             " vom 31.12.2026, freie Software der SPALTIER-Entwickler\r\n",
             true);
    return 0;
  }
  return options.utf8Copy ? CopyForSpreadsheets(options) : Prepare(options);
}

}  // namespace
}  // namespace spaltvor

int main(int argc, char** argv) {
  try {
    // A Failure unwinds the stack before its message is shown, so by then streams are closed and
    // an unfinished table has been removed.
    return spaltvor::Run(spaltvor::CommandArguments(argc, argv));
  } catch (const spaltvor::Failure& failure) {
    spaltvor::Say("spaltvor: " + failure.message);
    return 1;
  } catch (const std::bad_alloc&) {
    spaltvor::Say("spaltvor: Speicherkapazit\x84t reicht nicht aus");
    return 1;
  }
}

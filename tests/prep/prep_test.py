#!/usr/bin/env python3
"""spaltvor on real exports of their kind, then spaltier on the table it
wrote, in a fresh folder each, as a user does it; every cell of spaltier.out
(read by Python's csv module) is checked against what a reader of the
export's own format finds in it (the readers below, not spaltvor's code):

  status, Packages, copyright   Debian's control format: records separated
                                by empty lines, continuation lines, " ."
  cpuinfo                       /proc/cpuinfo: "label<TAB>: value"
  os-release                    KEY=value with shell quotes (shlex)

Each export also with CR LF, CR and mixed line ends, behind a byte-order
mark, and as UTF-16 LE and BE: every form gives the same table. Then the
faults: characters that code page 437 lacks (reported with their lines), a
line over 32766 bytes, a binary file, a missing file, an unknown character
set, bytes that are not UTF-8; the marker line, spaltier.snd, the other
kinds, the UTF-8 copy for spreadsheets, the usage.

Usage: prep_test.py --program SPALTVOR --spaltier SPALTIER [--native SPALTVOR]
With --native, PROGRAM is another build (the Windows one under Wine): every
table, message and file it writes must be the same bytes as the native
build's on the same input.
"""

import argparse
import csv
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
EXPORTS = os.path.join(HERE, "exports")
MAX_LINE = 32766
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED: " + message)
    return condition


# ---------------------------------------------------------------- readers

def lines_of(text):
    """The lines of a text, any line ends (LF, CR LF, CR)."""
    return re.split(r"\r\n|\r|\n", text[:-1] if text.endswith("\n") else text)


def read_control(text, join=False):
    """Records of Debian's control format: fields "Name: value", a line that
    begins with a blank or a tab continues the field above (" ." is an empty
    line), empty lines (also of blanks and tabs) separate records. A value
    is its first line and its continuation lines without their first blank;
    an empty first line is no line of the value. join: the lines joined with
    one blank, without their leading blanks, empty lines dropped."""
    records, record, name = [], None, None
    for line in lines_of(text):
        if line.strip(" \t") == "":
            record = None
            continue
        if line[0] in " \t":
            record[name].append(line[1:].rstrip(" \t"))
            continue
        field, _, value = line.partition(":")
        if record is None:
            record = {}
            records.append(record)
        name = field.rstrip(" \t")
        record[name] = [value.strip(" \t")]
    result = []
    for record in records:
        values = {}
        for field, parts in record.items():
            parts = [parts[0]] + ["" if p == "." else p for p in parts[1:]]
            if join:
                values[field] = " ".join(p.strip(" \t") for p in parts if p.strip(" \t"))
            else:
                if parts[0] == "" and len(parts) > 1:
                    parts = parts[1:]
                values[field] = "\n".join(parts)
        result.append(values)
    return result


def read_cpuinfo(text):
    records, record = [], None
    for line in lines_of(text):
        if not line.strip():
            record = None
            continue
        name, value = line.split(":", 1)
        if record is None:
            record = {}
            records.append(record)
        record[name.strip()] = value.strip()
    return records


def read_key_values(text):
    records, record = [], None
    for line in lines_of(text):
        if not line.strip():
            record = None
            continue
        if line.lstrip().startswith("#"):
            continue
        name, value = line.split("=", 1)
        if record is None:
            record = {}
            records.append(record)
        record[name.strip()] = " ".join(shlex.split(value))
    return records


# What a field is in spaltier.out: its characters in code page 437 (a "?"
# for each it lacks), trimmed of blanks, with spaltier's own pairs " ; " and
# "; " turned into ", "; the quotes that " "" doubles are single again once
# the csv module has read them.
def expected_cell(value, stand_in="?"):
    value = value.encode("cp437", errors="replace").decode("cp437")
    if stand_in != "?":
        raise ValueError("stand-in")
    value = value.strip(" ")
    for pair in (" ; ", "; "):
        while pair in value:
            value = value.replace(pair, ", ")
    return value


def expected_rows(records):
    header = []
    for record in records:
        for name in record:
            if name not in header:
                header.append(name)
    return [header] + [[expected_cell(r.get(n, "")) for n in header] for r in records]


# ---------------------------------------------------------------- runs

class Runner:
    def __init__(self, args, scratch):
        self.args = args
        self.scratch = scratch
        self.count = 0

    def folder(self):
        self.count += 1
        path = os.path.join(self.scratch, str(self.count))
        os.makedirs(path)
        return path

    def spaltvor(self, folder, arguments, files, program=None):
        """Runs spaltvor in a folder holding the files; gives (status,
        stderr bytes, stdout bytes)."""
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        done = subprocess.run([program or self.args.program] + arguments, cwd=folder,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        return done.returncode, done.stderr, done.stdout

    def prepare(self, arguments, files):
        """spaltvor in a fresh folder; against another build also the native
        one in another, and every byte compared. Gives (folder, status,
        stderr, stdout)."""
        folder = self.folder()
        status, err, out = self.spaltvor(folder, arguments, files)
        if self.args.native:
            native = self.folder()
            n_status, n_err, n_out = self.spaltvor(native, arguments, files, self.args.native)
            what = "spaltvor %s" % " ".join(arguments)
            check(status == n_status, "%s: status %d, native %d" % (what, status, n_status))
            check(err == n_err, "%s: messages\n%r\nnative\n%r" % (what, err, n_err))
            check(out == n_out, "%s: standard output differs from the native build's" % what)
            for name in sorted(set(os.listdir(folder)) | set(os.listdir(native))):
                a, b = read(folder, name), read(native, name)
                check(a == b, "%s: %s differs from the native build's" % (what, name))
        return folder, status, err, out

    def spaltier(self, folder, table):
        done = subprocess.run([self.args.spaltier, table], cwd=folder, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=120)
        check(done.returncode == 0, "spaltier %s in %s: status %d\n%s"
              % (table, folder, done.returncode, done.stdout.decode("cp437")))
        with open(os.path.join(folder, "spaltier.out"), encoding="cp437", newline="") as f:
            return list(csv.reader(f, delimiter=";"))


def read(folder, name):
    path = os.path.join(folder, name)
    if not os.path.isfile(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def shown(err):
    return err.decode("cp437")


# The forms of an export: line ends, marks and sets.
def forms(text):
    # A CR before an empty line would end both lines as one CR LF.
    lines = lines_of(text)
    mixed = "".join(line + ("\n", "\r\n", "\r" if n + 1 < len(lines) and lines[n + 1] else "\n")[n % 3]
                    for n, line in enumerate(lines)) if text.endswith("\n") else None
    crlf = text.replace("\n", "\r\n")
    return {
        "LF": text.encode(),
        "CR LF": crlf.encode(),
        "CR": text.replace("\n", "\r").encode(),
        "mixed line ends": mixed.encode() if mixed else text.encode(),
        "byte-order mark": b"\xef\xbb\xbf" + text.encode(),
        "UTF-16 LE": b"\xff\xfe" + crlf.encode("utf-16-le"),
        "UTF-16 BE": b"\xfe\xff" + crlf.encode("utf-16-be"),
    }


READERS = {
    "status": read_control,
    "Packages": read_control,
    "copyright": read_control,
    "cpuinfo": read_cpuinfo,
    "os-release": read_key_values,
}


def missing_characters(text):
    """The characters of a text that code page 437 lacks, with their lines."""
    found = []
    for number, line in enumerate(lines_of(text), 1):
        for c in line:
            if c.encode("cp437", errors="replace") == b"?" and c != "?":
                found.append((number, "U+%04X" % ord(c)))
    return found


def check_table_bytes(what, table, text):
    """Every line of the table ends with CR LF, none is longer than 32766
    bytes, and its marker line equals no line of the export."""
    check(table.endswith(b"\r\n"), "%s: the table does not end with CR LF" % what)
    lines = table.split(b"\r\n")[:-1]
    check(all(b"\r" not in l for l in lines), "%s: a CR inside a line" % what)
    check(all(len(l) <= MAX_LINE for l in lines), "%s: a line over 32766 bytes" % what)
    marker = lines[0].decode("cp437")
    check(marker not in lines_of(text), "%s: the marker %r is a line of the export" % (what, marker))


def case_exports(runner):
    for name, reader in READERS.items():
        with open(os.path.join(EXPORTS, name), encoding="utf-8") as f:
            text = f.read()
        rows = expected_rows(reader(text))
        missing = missing_characters(text)
        first_table = None
        for form, data in forms(text).items():
            what = "%s (%s)" % (name, form)
            folder, status, err, _ = runner.prepare(["export.txt", "liste.txt"], {"export.txt": data})
            if not check(status == 0, "%s: status %d: %s" % (what, status, shown(err))):
                continue
            table = read(folder, "liste.txt")
            check_table_bytes(what, table, text)
            if first_table is None:
                first_table = table
            check(table == first_table, "%s: another table than from the LF form" % what)
            check(read(folder, "spaltier.snd") == b'" ""\r\n',
                  "%s: spaltier.snd is not the line \" \"\"" % what)
            got = runner.spaltier(folder, "liste.txt")
            check(len(got) == len(rows), "%s: %d rows, the export has %d records"
                  % (what, len(got) - 1, len(rows) - 1))
            for n, (g, e) in enumerate(zip(got, rows)):
                for column, (a, b) in enumerate(zip(g, e)):
                    check(a == b, "%s: row %d, column %r: %r, the export says %r"
                          % (what, n, rows[0][column], a[:200], b[:200]))
                check(len(g) == len(e), "%s: row %d has %d cells, expected %d"
                      % (what, n, len(g), len(e)))
            report = shown(err)
            if missing:
                check("%d Zeichen fehlen in Codepage 437" % len(missing) in report,
                      "%s: the report does not count the %d characters that code page 437 "
                      "lacks:\n%s" % (what, len(missing), report))
                listed = re.findall(r"  Zeile (\d+): (U\+[0-9A-F]{4,6})", report)
                check([(int(l), c) for l, c in listed] == missing[:10],
                      "%s: the first characters reported %s, expected %s"
                      % (what, listed, missing[:10]))
            else:
                check("fehlen" not in report, "%s: characters reported as lacking:\n%s"
                      % (what, report))
        print("%s: %d records in %d forms, every cell as the export's reader has it"
              % (name, len(rows) - 1, len(forms(text))))


def case_joined(runner):
    with open(os.path.join(EXPORTS, "Packages"), encoding="utf-8") as f:
        text = f.read()
    rows = expected_rows(read_control(text, join=True))
    folder, status, err, _ = runner.prepare(["--verbinden", "Packages", "liste.txt"],
                                            {"Packages": text.encode()})
    check(status == 0, "--verbinden: status %d: %s" % (status, shown(err)))
    check(runner.spaltier(folder, "liste.txt") == rows,
          "--verbinden: the cells are not the values joined by one blank")


def long_export(length):
    value = "".join(chr(ord("a") + n % 26) for n in range(length))
    return ("Package: kurz\nText: eins\n\nPackage: lang\nVersion: 1\nText: %s\n\n"
            "Package: danach\nText: zwei\n" % value), value


def case_long_line(runner):
    text, value = long_export(MAX_LINE - len("Text: ") + 1)
    folder, status, err, _ = runner.prepare(["export.txt", "liste.txt"], {"export.txt": text.encode()})
    report = shown(err)
    check(status == 1, "a line over the limit: status %d" % status)
    check("des Eintrags ab Zeile 4 (Zeile 6)" in report and "32767 Bytes" in report,
          "a line over the limit: the message does not name the record's line and the "
          "length:\n%s" % report)
    check(read(folder, "liste.txt") is None and read(folder, "liste.txt.teil") is None,
          "a line over the limit: a table was left behind")
    # One byte less is a whole line.
    text, value = long_export(MAX_LINE - len("Text: "))
    folder, status, err, _ = runner.prepare(["export.txt", "liste.txt"], {"export.txt": text.encode()})
    check(status == 0, "a line of 32766 bytes: status %d: %s" % (status, shown(err)))
    # Cut on request, and reported.
    text, value = long_export(75649)
    folder, status, err, _ = runner.prepare(["--kuerzen", "export.txt", "liste.txt"],
                                            {"export.txt": text.encode()})
    report = shown(err)
    check(status == 0, "--kuerzen: status %d: %s" % (status, report))
    check("1 Zeilen auf 32766 Bytes gek\u00fcrzt" in report and
          "Zeile 6 (Eintrag ab Zeile 4): %d Bytes" % (75649 + len("Text: ")) in report,
          "--kuerzen: the cut is not reported:\n%s" % report)
    lines = read(folder, "liste.txt").split(b"\r\n")
    check(max(len(l) for l in lines) == MAX_LINE, "--kuerzen: the longest line is not 32766 bytes")
    rows = runner.spaltier(folder, "liste.txt")
    check(rows == [["Package", "Text", "Version"], ["kurz", "eins", ""],
                   ["lang", value[:MAX_LINE - len("Text: ")], "1"], ["danach", "zwei", ""]],
          "--kuerzen: the cells are not the values, the long one cut")


def case_faults(runner):
    status_text = open(os.path.join(EXPORTS, "status"), "rb").read()
    cases = [
        ("a missing file", ["fehlt.txt"], {}, "Datei fehlt.txt ist nicht vorhanden!"),
        ("a folder", ["ordner"], None, "ist ein Verzeichnis"),
        ("a binary file", ["bild.bin"], {"bild.bin": b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR"},
         "Nullbyte: eine Bin\u00e4rdatei"),
        ("UTF-16 without its mark", ["export.txt"],
         {"export.txt": "Name: Meier\r\n".encode("utf-16-le")}, "--zeichensatz=utf-16le"),
        ("an unknown character set", ["--zeichensatz=ebcdic", "export.txt"],
         {"export.txt": status_text}, "Unbekannter Zeichensatz: ebcdic"),
        ("bytes that are not UTF-8", ["export.txt"],
         {"export.txt": "Name: M\u00fcller\n".encode("latin-1")},
         "kein UTF-8 (--zeichensatz=latin1 oder cp1252 w\u00e4hlen) in Zeile 1 (Byte 8)"),
        ("an unknown option", ["--schnell", "export.txt"], {"export.txt": status_text},
         "Unbekannte Option: --schnell"),
        ("no export", [], {}, "Aufruf: spaltvor EXPORT [TABELLE]"),
        ("an empty export", ["leer.txt"], {"leer.txt": b""}, "Datei leer.txt ist leer"),
        ("an export without fields", ["text.txt", "liste.txt"],
         {"text.txt": b"Nur Text\nund noch mehr Text\n"}, "Datei text.txt hat keine Zeile"),
        ("a character code page 437 lacks, strict", ["--streng", "export.txt", "liste.txt"],
         {"export.txt": "Name: a\nPreis: 5 \u20ac\n".encode()},
         "das Zeichen U+20AC fehlt in Codepage 437 in Zeile 2"),
    ]
    for what, arguments, files, message in cases:
        if files is None:
            folder = runner.folder()
            os.mkdir(os.path.join(folder, "ordner"))
            status, err, _ = runner.spaltvor(folder, arguments, {})
        else:
            folder, status, err, _ = runner.prepare(arguments, files)
        check(status == 1, "%s: status %d" % (what, status))
        check(message in shown(err), "%s: the message\n%s\nlacks %r" % (what, shown(err), message))
        check(not any(n.startswith("liste") for n in os.listdir(folder)),
              "%s: a table was left behind" % what)


def case_character_sets(runner):
    text = "Name: M\u00fcller\nOrt: K\u00f6ln\nPreis: 5 \u20ac\n\nName: \u00c5se\nOrt: \u00c4\u00df\n"
    rows = expected_rows(read_control(text))
    for chosen, data, lacking in [("latin1", text.replace("\u20ac", "EUR").encode("latin-1"), 0),
                                  ("cp1252", text.encode("cp1252"), 1),
                                  ("utf-8", text.encode(), 1)]:
        folder, status, err, _ = runner.prepare(["--zeichensatz=" + chosen, "e.txt", "liste.txt"],
                                                {"e.txt": data})
        check(status == 0, "%s: status %d: %s" % (chosen, status, shown(err)))
        want = rows if lacking else expected_rows(read_control(text.replace("\u20ac", "EUR")))
        check(runner.spaltier(folder, "liste.txt") == want, "%s: the cells are not right" % chosen)
        check(lacking == 0 or "1 Zeichen fehlen in Codepage 437" in shown(err),
              "%s: the euro sign is not reported" % chosen)
    # Another stand-in, stated in the report.
    folder, status, err, _ = runner.prepare(["--ersatz=#", "e.txt", "liste.txt"], {"e.txt": text.encode()})
    check(b"Preis: 5 #\r\n" in read(folder, "liste.txt"), "--ersatz=#: the stand-in is not #")
    check('stehen als "#" in der Tabelle' in shown(err), "--ersatz=#: the stand-in is not stated")


def case_marker(runner):
    # Lines of stars in the export: the marker has one more.
    text = ("Name: a\nText: eins\n zwei\n *****\n\n****\n\nName: b\n  ****** x\n")
    folder, status, err, _ = runner.prepare(["e.txt", "liste.txt"], {"e.txt": text.encode()})
    table = read(folder, "liste.txt")
    check(table.startswith(b"*******\r\n"), "the marker is %r, not seven stars" % table[:12])
    check_table_bytes("stars in the export", table, text)
    check("1 Zeilen ohne Bezeichnung ausgelassen, Zeile 6" in shown(err),
          "the line without a label is not reported:\n%s" % shown(err))
    check(runner.spaltier(folder, "liste.txt") ==
          [["Name", "Text"], ["a", "eins\nzwei\n*****"], ["b\n ****** x", ""]],
          "the cells of the export with stars are not right")


def case_substitution_list(runner):
    text = 'Firma: Gasthaus "Zur Post"\nPLZ: 01067\n'
    # An own spaltier.snd stays as it is; one without the pair gets a warning.
    folder, status, err, _ = runner.prepare(["e.txt", "liste.txt"],
                                            {"e.txt": text.encode(), "spaltier.snd": b"Str. Strasse\r\n"})
    check(read(folder, "spaltier.snd") == b"Str. Strasse\r\n", "an own spaltier.snd was changed")
    check('1 Werte enthalten ", aber spaltier.snd hat keine Zeile " ""' in shown(err),
          "no warning for a spaltier.snd without the pair:\n%s" % shown(err))
    folder, status, err, _ = runner.prepare(["e.txt", "liste.txt"],
                                            {"e.txt": text.encode(), "spaltier.snd": b"  \"  \"\"  \r\n"})
    check("Achtung" not in shown(err), "a warning although spaltier.snd has the pair")
    folder, status, err, _ = runner.prepare(["--ohne-snd", "e.txt", "liste.txt"], {"e.txt": text.encode()})
    check(read(folder, "spaltier.snd") is None, "--ohne-snd: spaltier.snd was written")
    # In a fresh folder: written, said, and the quotes come out right.
    folder, status, err, _ = runner.prepare(["e.txt", "liste.txt"], {"e.txt": text.encode()})
    check('spaltier.snd angelegt mit der Zeile " ""' in shown(err), "the new spaltier.snd is not said")
    check(runner.spaltier(folder, "liste.txt") == [["Firma", "PLZ"], ['Gasthaus "Zur Post"', "01067"]],
          "the quotes of a value are not right in a fresh folder")


def case_kinds(runner):
    # key=value records separated by empty lines, with comments.
    text = '# Rechner\nNAME="Debian GNU/Linux"\nID=debian\n\nNAME=\'Zweiter\'\nHOME_URL="https://x.org/"\n'
    folder, status, err, _ = runner.prepare(["e.txt", "liste.txt"], {"e.txt": text.encode()})
    check(runner.spaltier(folder, "liste.txt") == expected_rows(read_key_values(text)),
          "key=value records: the cells are not right")
    # A text table already, in UTF-8 with LF line ends: the table as it was.
    for name in ("adressen.txt", "dossier.txt"):
        with open(os.path.join(HERE, "..", "..", "examples", name), "rb") as f:
            original = f.read()
        utf8 = original.decode("cp437").replace("\r\n", "\n").encode()
        folder, status, err, _ = runner.prepare(["e.txt", "liste.txt"], {"e.txt": utf8})
        check(status == 0 and "schon eine Texttabelle" in shown(err),
              "%s: not taken for a text table:\n%s" % (name, shown(err)))
        check(read(folder, "liste.txt") == original, "%s: the table is not the example" % name)
    # Standard output, when no table is named.
    data = open(os.path.join(EXPORTS, "cpuinfo"), "rb").read()
    folder, status, err, out = runner.prepare(["cpuinfo", "liste.txt"], {"cpuinfo": data})
    folder2, status, err, out2 = runner.prepare(["cpuinfo"], {"cpuinfo": data})
    check(out2 == read(folder, "liste.txt"), "the table on standard output differs from the file")
    # The table in place of its export, and a name with a blank.
    folder, status, err, _ = runner.prepare(["cpuinfo", "cpuinfo"], {"cpuinfo": data})
    check(status == 0 and read(folder, "cpuinfo") == out2,
          "the table in place of the export: status %d, %s" % (status, shown(err)))
    folder, status, err, _ = runner.prepare(["cpuinfo", "meine liste.txt"], {"cpuinfo": data})
    check('Weiter mit: spaltier "meine liste.txt"' in shown(err), "a name with a blank is not quoted")


def case_utf8_copy(runner):
    csv_bytes = '"Name";"Ort"\r\n"Müller";"Köln"\r\n"Σ ½ ±";"\x01"\r\n'.encode("cp437")
    folder, status, err, _ = runner.prepare(["--utf8"], {"spaltier.out": csv_bytes})
    copy = read(folder, "tabelle.csv")
    check(status == 0 and copy == b"\xef\xbb\xbf" + csv_bytes.decode("cp437").encode(),
          "--utf8: tabelle.csv is not the table in UTF-8 behind a mark: %r" % copy)
    check("aus Codepage 437" in shown(err), "--utf8: the set is not said")
    utf8 = '"Name"\r\n"Jürgen"\r\n'.encode()
    folder, status, err, _ = runner.prepare(["--utf8", "a.csv", "b.csv"], {"a.csv": utf8})
    check(read(folder, "b.csv") == b"\xef\xbb\xbf" + utf8, "--utf8 on a UTF-8 table: not only the mark")
    check("schon UTF-8" in shown(err), "--utf8 on a UTF-8 table: not said")
    folder, status, err, _ = runner.prepare(["--utf8", "--zeichensatz=cp437", "a.csv", "b.csv"],
                                            {"a.csv": utf8})
    check(read(folder, "b.csv") == b"\xef\xbb\xbf" + utf8.decode("cp437").encode(),
          "--utf8 --zeichensatz=cp437: the table is not read as code page 437")


def case_usage(runner):
    for request in ("--help", "-h", "/?"):
        folder, status, err, out = runner.prepare([request], {})
        text = out.decode("cp437")
        check(status == 0 and text.startswith("SPALTVOR - Exporte f\u00fcr SPALTIER"),
              "%s: status %d, %r" % (request, status, text[:80]))
        check(all(len(l) <= 79 for l in text.split("\r\n")), "%s: a row over 79 columns" % request)
        for said in ("--verbinden", "Zeilenumbr\u00fcche bleiben in der Zelle", '" ""', "--kuerzen",
                     "--streng", "--utf8", "Status: 0"):
            check(said in text, "%s does not say %r" % (request, said))
        check(os.listdir(folder) == [], "%s touched a file" % request)


def readme_commands():
    """The spaltvor commands of the README's "Preparing other exports", up to
    its recipes with POSIX tools."""
    with open(os.path.join(HERE, "..", "..", "README.md"), encoding="utf-8") as f:
        text = f.read()
    part = text[text.index("\n## Preparing other exports\n"):text.index("\n### With sed, awk and iconv\n")]
    return [l.strip() for l in part.split("\n") if l.startswith("    spaltvor ")]


def case_readme(runner):
    """Each spaltvor command of the README, then spaltier: on this machine's
    file where it names one, on a copy of its kind where it names a file of
    the folder; every cell as the export's reader has it."""
    def fixture(name):
        with open(os.path.join(EXPORTS, name), encoding="utf-8") as f:
            return f.read()
    with open(os.path.join(HERE, "..", "..", "examples", "adressen.txt"), "rb") as f:
        adressen = f.read()
    ran = 0
    for command in readme_commands():
        words = command.split()
        if words[0] != "spaltvor" or "--utf8" in words:
            continue
        arguments = words[1:]
        names = [a for a in arguments if not a.startswith("--")]
        export, table = names[0], names[1] if len(names) > 1 else None
        files, text, reader = {}, None, read_control
        if export.startswith("/"):
            if not os.path.isfile(export):
                print("not run (no %s here): %s" % (export, command))
                continue
            with open(export, "rb") as f:
                data = f.read()
            text = data.decode("utf-8")
            reader = (read_cpuinfo if "cpuinfo" in export
                      else read_key_values if "os-release" in export else read_control)
        elif export == "adressen-utf8.txt":
            files[export] = adressen.decode("cp437").replace("\r\n", "\n").encode()
        elif "--zeichensatz=cp1252" in arguments:
            text = fixture("status").encode("cp1252", errors="replace").decode("cp1252")
            files[export] = text.encode("cp1252")
        elif "--streng" in arguments:
            text = fixture("cpuinfo")
            reader = read_cpuinfo
        else:
            text = fixture("Packages" if export == "Packages" else "status")
        if text is not None and export not in files:
            files[export if not export.startswith("/") else "unused"] = text.encode()
        folder, status, err, _ = runner.prepare(arguments, files)
        ran += 1
        if not check(status == 0, "the README's %r: status %d: %s" % (command, status, shown(err))):
            continue
        if export == "adressen-utf8.txt":
            check(read(folder, table) == adressen, "the README's %r: not the example's table" % command)
            continue
        check(table == "liste.txt", "the README's %r writes no liste.txt" % command)
        got = runner.spaltier(folder, "liste.txt")
        want = expected_rows(reader(text))
        check(got == want, "the README's %r: the cells are not those of the export" % command)
    check(ran >= 8, "only %d spaltvor commands of the README ran" % ran)
    print("%d spaltvor commands of the README run" % ran)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--spaltier", required=True)
    parser.add_argument("--native")
    parser.add_argument("cases", nargs="*")
    args = parser.parse_args()
    cases = {"exports": case_exports, "joined": case_joined, "long": case_long_line,
             "faults": case_faults, "sets": case_character_sets, "marker": case_marker,
             "snd": case_substitution_list, "kinds": case_kinds, "utf8": case_utf8_copy,
             "usage": case_usage, "readme": case_readme}
    scratch = tempfile.mkdtemp(prefix="spaltvor-test-")
    runner = Runner(args, scratch)
    for name in args.cases or cases:
        cases[name](runner)
    if failures:
        print("%d failures; the folders stay in %s" % (len(failures), scratch))
        return 1
    shutil.rmtree(scratch)
    print("spaltvor: all cases passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

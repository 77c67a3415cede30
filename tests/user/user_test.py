#!/usr/bin/env python3
"""What a user does with a build: install it, package it, open the CSV table.

Cases (one per run, named on the command line):
  install   cmake --install into a temporary prefix; the installed program
            converts the bundled example (copied from the installed examples)
            and the installed manual pages, English and German, are those of
            the source tree, which man -L C and man -L de find; the same for
            spaltvor, run in one step with spaltier on an export.
  package   cpack -G DEB into a temporary folder; the package's fields, its
            file list, and its program, unpacked, on the bundled example.
  python    the README's Python line reads spaltier.out cell by cell.
  office    the README's LibreOffice line turns the UTF-8 copy of
            spaltier.out (spaltvor --utf8) into a spreadsheet with the
            postcodes kept as text.
  example   the README's run on the example: its console and spaltier.out,
            byte for byte (trailing blanks too).
  spreadsheet  the README's copy of spaltier.out for Excel (spaltvor
            --utf8): a byte-order mark, then UTF-8, read back cell by cell.
  exports   the recipes of the README's section "Preparing other exports",
            each on an export of its kind: spaltier.out holds one row per
            record, every value whole and in its column.
  messages  the commands of the README's table of messages that find the
            line of a message's cause, each on a table with that fault (a
            run shows the message), and the same commands in the manual pages.
  windows-zip  (with --build naming the Windows build) the zip of
            cpack -G ZIP: its files, the German manual set for Windows as
            text with CR LF line ends, the licence's whole text, the
            examples, and its spaltier.exe under Wine; configuring without
            the licence's text fails and says why.
  readme    the commands of the README's section "Before relying on the CSV",
            run in order in one folder: each "$ " command shows the lines the
            README shows below it, byte for byte (only the log's date and
            time may differ); a command without "$ " must succeed.

Usage: user_test.py --build DIR --source DIR CASE
Exits 77 (skipped) when a tool the case needs is missing, 1 when it failed.
"""

import argparse
import ast
import csv
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile
import xml.etree.ElementTree as ET

SKIP = 77

# What the bundled example gives with /sort, in code page 437.
EXAMPLE_CSV = (
    '"Bemerkung";"Name";"Ort";"PLZ";"Straße";"Telefon";"Vorname"\r\n'
    '"";"Meier";"Bonn";"53111";"Hauptstraße 5";"0228 123456";"Hans"\r\n'
    '"Kundin seit 1998, bevorzugt Post";"Schulz";"Köln";"50667";"Am Markt 2";'
    '"0171 5550123";"Erika"\r\n'
    '"Termine nur vormittags;nachmittags geschlossen";"Müller-Lüdenscheidt";'
    '"Düsseldorf";"";"";"";"Otto"\r\n'
).encode("cp437")
# The version line without its version, which comes from CMakeLists.txt.
VERSION_LINE = b"Version %s vom 31.12.2026, freie Software der SPALTIER-Entwickler\r\n"

# A table whose cells trouble CSV readers: a postcode with a leading zero, an
# umlaut, a semicolon inside a value and double quotes, which the pair of
# spaltier.snd doubles.
READER_TABLE = (
    "****\r\nName: Müller\r\nPLZ: 01067\r\nOrt: Dresden\r\n"
    "Bemerkung: vormittags;nachmittags\r\n"
    '****\r\nName: Gasthaus "Zur Post"\r\nPLZ: 53111\r\nOrt: Bonn\r\n'
).encode("cp437")
READER_PAIRS = b'" ""\r\n'
READER_CELLS = [
    ["Name", "PLZ", "Ort", "Bemerkung"],
    ["Müller", "01067", "Dresden", "vormittags;nachmittags"],
    ['Gasthaus "Zur Post"', "53111", "Bonn", ""],
]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(command, **options):
    """Runs a command; its output comes back as bytes, a failure raises."""
    result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, **options)
    if result.returncode != 0:
        raise Failure(
            "%s ended with %d\n--- stdout\n%s\n--- stderr\n%s"
            % (command, result.returncode, result.stdout.decode("latin-1"),
               result.stderr.decode("latin-1")))
    return result.stdout


def convert_example(args, program, examples, folder):
    """Copies the example files into folder and runs `program adressen.txt /sort`."""
    os.makedirs(folder)
    for name in ("adressen.txt", "dossier.txt", "spaltier.snd"):
        shutil.copy(os.path.join(examples, name), folder)
    out = run([program, "adressen.txt", "/sort"], cwd=folder)
    check(out.endswith(b"\r\nAusgegebene Zeilen: 3 \r\n"), "console of the example:\n%r" % out)
    with open(os.path.join(folder, "spaltier.out"), "rb") as f:
        csv = f.read()
    check(csv == EXAMPLE_CSV, "spaltier.out of the example:\n%r\nexpected\n%r" % (csv, EXAMPLE_CSV))
    version = run([program, "--version"], cwd=folder)
    check(version == VERSION_LINE % project_version(args).encode(), "--version shows %r" % version)


def case_install(args, scratch):
    prefix = os.path.join(scratch, "prefix")
    run(["cmake", "--install", args.build, "--prefix", prefix])
    program = os.path.join(prefix, "bin", "spaltier")
    check(os.access(program, os.X_OK), "no program in bin/")
    # The English page and the German one beside it, each as in the source
    # tree and naming the version of CMakeLists.txt.
    for folder, source in (("man1", "spaltier.1"), (os.path.join("de", "man1"), "spaltier.de.1")):
        manual = os.path.join(prefix, "share", "man", folder, "spaltier.1")
        with open(os.path.join(args.source, "doc", source), "rb") as f:
            source_page = f.read()
        if os.path.exists(manual + ".gz"):
            with gzip.open(manual + ".gz") as f:
                check(f.read() == source_page, "the installed %s differs from doc/%s" % (manual, source))
        else:
            with open(manual, "rb") as f:
                check(f.read() == source_page, "the installed %s differs from doc/%s" % (manual, source))
        check(re.search(rb'^\.TH SPALTIER 1 \S+ "SPALTIER %s" ' % re.escape(project_version(args)).encode(),
                        source_page, re.M), "the .TH line of doc/%s names another version" % source)
    # man finds the German page by its language, the English one without.
    if shutil.which("man") is None:
        print("not run (no man): man -L de spaltier")
    else:
        # man looks into the folders of a language in MANPATH, not in -M.
        environment = dict(os.environ, MANPATH=os.path.join(prefix, "share", "man"),
                           MANPAGER="cat", PAGER="cat", MANWIDTH="80")
        for language, heading in (("de", "BESCHREIBUNG"), ("C", "DESCRIPTION")):
            shown = run(["man", "-L", language, "spaltier"], env=environment).decode("utf-8")
            check(re.search(r"^%s$" % heading, shown, re.M),
                  "man -L %s spaltier shows no %s:\n%s" % (language, heading, shown[:400]))
    doc = os.path.join(prefix, "share", "doc", "spaltier")
    check(os.path.isfile(os.path.join(doc, "copyright")), "no copyright file in share/doc/spaltier/")
    convert_example(args, program, os.path.join(doc, "examples"), os.path.join(scratch, "run"))
    # The companion beside it, with its manual page.
    companion = os.path.join(prefix, "bin", "spaltvor")
    check(os.access(companion, os.X_OK), "no spaltvor in bin/")
    page = os.path.join(prefix, "share", "man", "man1", "spaltvor.1")
    with open(os.path.join(args.source, "doc", "spaltvor.1"), "rb") as f:
        source_page = f.read()
    installed = gzip.open(page + ".gz").read() if os.path.exists(page + ".gz") else open(page, "rb").read()
    check(installed == source_page, "the installed spaltvor.1 differs from doc/spaltvor.1")
    prepare_in_one_step(companion, program, os.path.join(scratch, "companion"))


def case_package(args, scratch):
    tools = ("cpack", "dpkg-deb", "dpkg-shlibdeps", "file")
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        print("SKIPPED: the package needs %s (dpkg-shlibdeps comes with dpkg-dev; cpack"
              " finds the program's libraries through file)" % ", ".join(missing))
        return SKIP
    packages = os.path.join(scratch, "packages")
    run(["cpack", "-G", "DEB", "--config", os.path.join(args.build, "CPackConfig.cmake"),
         "-B", packages])
    debs = [n for n in os.listdir(packages) if n.endswith(".deb")]
    check(len(debs) == 1, "cpack made %s" % debs)
    deb = os.path.join(packages, debs[0])

    def field(name):
        return run(["dpkg-deb", "-f", deb, name]).decode().strip()

    check(field("Package") == "spaltier", "Package: " + field("Package"))
    check(field("Version") == project_version(args), "Version: " + field("Version"))
    check(re.fullmatch(r"[^<>]+ <[^<>@\s]+@[^<>@\s]+>", field("Maintainer")),
          "Maintainer: " + field("Maintainer"))
    depends = field("Depends")
    for library in ("libc6", "libstdc++6"):
        check(re.search(r"(^|, )%s \(>= [^)]+\)" % re.escape(library), depends),
              "Depends lacks %s: %s" % (library, depends))

    listing = run(["dpkg-deb", "-c", deb]).decode().splitlines()
    files = {}
    for line in listing:
        parts = line.split()
        files[parts[-1]] = (parts[0], parts[1])
    for path, mode in (("./usr/bin/spaltier", "-rwxr-xr-x"),
                       ("./usr/bin/spaltvor", "-rwxr-xr-x"),
                       ("./usr/share/man/man1/spaltier.1.gz", "-rw-r--r--"),
                       ("./usr/share/man/man1/spaltvor.1.gz", "-rw-r--r--"),
                       ("./usr/share/man/de/man1/spaltier.1.gz", "-rw-r--r--"),
                       ("./usr/share/doc/spaltier/copyright", "-rw-r--r--"),
                       ("./usr/share/doc/spaltier/examples/adressen.txt", "-rw-r--r--")):
        check(path in files, "the package lacks %s:\n%s" % (path, "\n".join(listing)))
        check(files[path] == (mode, "root/root"), "%s is %s" % (path, files[path]))
    outside = [p for p in files if p != "./" and not p.startswith("./usr/")]
    check(not outside, "the package writes outside /usr: %s" % outside)

    root = os.path.join(scratch, "root")
    run(["dpkg-deb", "-x", deb, root])
    with open(os.path.join(root, "usr", "share", "doc", "spaltier", "copyright")) as f:
        copyright = f.read()
    check("GPL-3.0-or-later" in copyright and "/usr/share/common-licenses/GPL-3" in copyright,
          "the copyright file names no licence")
    convert_example(args, os.path.join(root, "usr", "bin", "spaltier"),
                    os.path.join(root, "usr", "share", "doc", "spaltier", "examples"),
                    os.path.join(scratch, "run"))
    prepare_in_one_step(os.path.join(root, "usr", "bin", "spaltvor"),
                        os.path.join(root, "usr", "bin", "spaltier"), os.path.join(scratch, "companion"))


# An export of records separated by empty lines, in UTF-8 with LF line ends,
# a continuation line and a value with quotes, and the cells it gives.
ONE_STEP_EXPORT = ("Package: zlib1g\nDescription: Kompression\n zweite Zeile\n\n"
                   "Package: tar\nMaintainer: J\u00fcrgen \"Tar\" M\u00fcller\n").encode()
ONE_STEP_CELLS = [["Package", "Description", "Maintainer"],
                  ["zlib1g", "Kompression\nzweite Zeile", ""], ["tar", "", 'J\u00fcrgen "Tar" M\u00fcller']]


def prepare_in_one_step(companion, program, folder, prefix=(), environment=None):
    """spaltvor, then spaltier, on an export in a fresh folder: the cells of
    spaltier.out."""
    os.makedirs(folder)
    with open(os.path.join(folder, "export.txt"), "wb") as f:
        f.write(ONE_STEP_EXPORT)
    run(list(prefix) + [companion, "export.txt", "liste.txt"], cwd=folder, env=environment)
    run(list(prefix) + [program, "liste.txt"], cwd=folder, env=environment)
    with open(os.path.join(folder, "spaltier.out"), encoding="cp437", newline="") as f:
        cells = list(csv.reader(f, delimiter=";"))
    check(cells == ONE_STEP_CELLS, "spaltvor and spaltier in %s give %s" % (folder, cells))


def project_version(args):
    """The version of the project line of CMakeLists.txt."""
    with open(os.path.join(args.source, "CMakeLists.txt")) as f:
        found = re.search(r"^project\(spaltier VERSION ([0-9.]+) ", f.read(), re.M)
    check(found, "CMakeLists.txt has no project line with a version")
    return found.group(1)


GPL_TEXT = "/usr/share/common-licenses/GPL-3"


def case_windows_zip(args, scratch):
    version = project_version(args)
    top = "spaltier-%s-win64" % version
    archive = os.path.join(args.build, top + ".zip")
    check(os.path.isfile(archive), "no %s: cpack -G ZIP in the Windows build makes it" % archive)
    with zipfile.ZipFile(archive) as z:
        names = sorted(n for n in z.namelist() if not n.endswith("/"))
        expected = sorted(top + "/" + n for n in (
            "spaltier.exe", "spaltvor.exe", "ANLEITUNG.TXT", "COPYING.TXT", "beispiele/adressen.txt",
            "beispiele/dossier.txt", "beispiele/spaltier.snd"))
        check(names == expected, "the zip holds %s\nexpected %s" % (names, expected))
        z.extractall(scratch)
    folder = os.path.join(scratch, top)

    def read(name):
        with open(os.path.join(folder, name), "rb") as f:
            return f.read()

    def check_crlf(name, text):
        check(b"\r\n" in text and text.count(b"\n") == text.count(b"\r\n")
              and text.count(b"\r") == text.count(b"\r\n"),
              "%s has line ends other than CR LF" % name)

    # The manual: plain UTF-8 behind a byte-order mark (Notepad's umlauts), no
    # overstriking or terminal sequences, and every section of the German
    # manual page in the order of doc/spaltier.de.1, from this version, set
    # for Windows.
    manual = read("ANLEITUNG.TXT")
    check_crlf("ANLEITUNG.TXT", manual)
    check(manual.startswith(b"\xef\xbb\xbf"), "ANLEITUNG.TXT has no byte-order mark")
    text = manual[3:].decode("utf-8")
    check(not re.search("[\x00-\x09\x0b\x0c\x0e-\x1f]", text),
          "ANLEITUNG.TXT holds control characters")
    with open(os.path.join(args.source, "doc", "spaltier.de.1"), encoding="utf-8") as f:
        headings = [re.sub(r'^\.SH "?(.*?)"?$', r"\1", l.rstrip("\n")) for l in f
                    if l.startswith(".SH ")]
    lines = text.split("\r\n")
    at = [lines.index(h) if h in lines else -1 for h in headings]
    check(-1 not in at and at == sorted(at),
          "ANLEITUNG.TXT lacks sections of doc/spaltier.de.1 or has them out of order: %s"
          % list(zip(headings, at)))
    check(re.search(r"^SPALTIER %s +\S+ +SPALTIER\(1\)$" % re.escape(version), "\n".join(lines), re.M),
          "ANLEITUNG.TXT is not the manual of version %s" % version)
    check("Straße" in text and "Unzulässiger Funktionsaufruf" in text,
          "ANLEITUNG.TXT lost its umlauts")
    check("%ERRORLEVEL%" in text and "/dev/null" not in text,
          "ANLEITUNG.TXT is not the manual for Windows")

    # The licence: the whole text of the build machine's copy, with CR LF.
    licence = read("COPYING.TXT")
    check_crlf("COPYING.TXT", licence)
    if os.path.exists(GPL_TEXT):
        with open(GPL_TEXT, "rb") as f:
            check(licence.replace(b"\r\n", b"\n") == f.read(),
                  "COPYING.TXT is not the whole text of %s" % GPL_TEXT)
    check(licence.lstrip().startswith(b"GNU GENERAL PUBLIC LICENSE\r\n")
          and b"Version 3, 29 June 2007" in licence
          and b"END OF TERMS AND CONDITIONS" in licence
          and licence.rstrip().endswith(b"<https://www.gnu.org/licenses/why-not-lgpl.html>."),
          "COPYING.TXT is not the GNU GPL version 3, whole")

    for name in ("adressen.txt", "dossier.txt", "spaltier.snd"):
        with open(os.path.join(args.source, "examples", name), "rb") as f:
            check(read("beispiele/" + name) == f.read(), "beispiele/%s differs" % name)

    # The program of the zip, under Wine: its version, its usage, and the
    # example converted in the folder of the examples.
    if shutil.which("wine") is None:
        print("not run (no wine): spaltier.exe of the zip")
    else:
        program = ["wine", os.path.join(folder, "spaltier.exe")]
        environment = dict(os.environ, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        shown = run(program + ["--version"], env=environment)
        check(shown == VERSION_LINE % version.encode(),
              "--version of the zip's program shows %r" % shown)
        usage = run(program + ["/?"], env=environment)
        check(("Anleitung: ANLEITUNG.TXT neben spaltier.exe (im Paket %s.zip)\r\n"
               % top).encode() in usage, "the usage does not name the zip:\n%r" % usage)
        examples = os.path.join(folder, "beispiele")
        out = run(program + ["adressen.txt", "/sort"], cwd=examples, env=environment)
        check(b"Anleitung: ANLEITUNG.TXT neben spaltier.exe" in out, "banner: %r" % out)
        with open(os.path.join(examples, "spaltier.out"), "rb") as f:
            csv = f.read()
        check(csv == EXAMPLE_CSV, "spaltier.out of the zip's program:\n%r" % csv)
        prepare_in_one_step(os.path.join(folder, "spaltvor.exe"), os.path.join(folder, "spaltier.exe"),
                            os.path.join(scratch, "companion"), ["wine"], environment)

    # Configuring a Windows build where the licence's text is missing fails,
    # and says so.
    toolchain = os.path.join(args.source, "cmake", "mingw-w64-x86_64.cmake")
    result = subprocess.run(
        ["cmake", "-S", args.source, "-B", os.path.join(scratch, "no-licence"),
         "-DCMAKE_TOOLCHAIN_FILE=" + toolchain,
         "-DSPALTIER_GPL_TEXT=" + os.path.join(scratch, "GPL-3")],
        stdin=subprocess.DEVNULL, capture_output=True)
    said = re.sub(r"\s+", " ", result.stderr.decode("latin-1"))
    check(result.returncode != 0 and "carries the full text of the GNU GPL version 3" in said
          and os.path.join(scratch, "GPL-3") + " is missing" in said,
          "configuring without the licence's text ended with %d:\n%s"
          % (result.returncode, result.stderr.decode("latin-1")))


def readme_line(args, start):
    """The command of the README that begins with start (after a "$ " prompt);
    where the README shows it more than once, every time the same."""
    with open(os.path.join(args.source, "README.md"), encoding="utf-8") as f:
        lines = {re.sub(r"^\$ ", "", l.strip()) for l in f}
    commands = sorted(l for l in lines if l.startswith(start))
    check(len(commands) == 1, "the README has %d commands beginning with %r" % (len(commands), start))
    return commands[0]


def convert_reader_table(args, folder):
    os.makedirs(folder)
    with open(os.path.join(folder, "t.txt"), "wb") as f:
        f.write(READER_TABLE)
    with open(os.path.join(folder, "spaltier.snd"), "wb") as f:
        f.write(READER_PAIRS)
    run([args.program, "t.txt"], cwd=folder)


def case_python(args, scratch):
    command = readme_line(args, "python3 -c 'import csv")
    folder = os.path.join(scratch, "run")
    convert_reader_table(args, folder)
    cells = ast.literal_eval(run(["bash", "-c", command], cwd=folder).decode())
    check(cells == READER_CELLS, "the README's Python line reads\n%r" % cells)


def case_example(args, scratch):
    """The README's run on the example: the console and spaltier.out it
    shows are what `spaltier adressen.txt /sort` prints and writes."""
    blocks = code_blocks(readme_part(args, "### A run on the example"))
    check(len(blocks) == 2, "the README's run on the example has %d code blocks" % len(blocks))
    folder = os.path.join(scratch, "run")
    os.makedirs(folder)
    for name in ("adressen.txt", "dossier.txt", "spaltier.snd"):
        shutil.copy(os.path.join(args.source, "examples", name), folder)
    console = run([args.program, "adressen.txt", "/sort"], cwd=folder).decode("cp437")
    with open(os.path.join(folder, "spaltier.out"), encoding="cp437", newline="") as f:
        out = f.read()
    for shown, got in ((blocks[0], console), (blocks[1], out)):
        while shown and not shown[-1]:
            shown = shown[:-1]
        got = got.split("\r\n")[:-1]
        check(got == shown, "the README shows\n%s\nbut the program gives\n%s"
              % ("\n".join(shown), "\n".join(got)))


def beside_program(args):
    """The environment with the folder of the program (and of spaltvor
    beside it) first on PATH."""
    return dict(os.environ, PATH=os.path.dirname(os.path.abspath(args.program)) + os.pathsep
                + os.environ["PATH"])


def case_spreadsheet(args, scratch):
    """The README's copy for Excel: a byte-order mark, then UTF-8, the cells
    whole (postcode with its leading zero, quotes, umlauts)."""
    command = readme_line(args, "spaltvor --utf8")
    folder = os.path.join(scratch, "run")
    convert_reader_table(args, folder)
    run(["bash", "-c", command], cwd=folder, env=beside_program(args))
    with open(os.path.join(folder, "tabelle.csv"), "rb") as f:
        copy = f.read()
    with open(os.path.join(folder, "spaltier.out"), "rb") as f:
        out = f.read()
    check(copy[:3] == b"\xef\xbb\xbf", "tabelle.csv begins with %r" % copy[:3])
    check(copy[3:] == out.decode("cp437").encode("utf-8"),
          "tabelle.csv is not spaltier.out in UTF-8 behind the mark")
    with open(os.path.join(folder, "tabelle.csv"), encoding="utf-8-sig", newline="") as f:
        cells = list(csv.reader(f, delimiter=";"))
    check(cells == READER_CELLS, "tabelle.csv reads\n%r" % cells)


def case_office(args, scratch):
    if shutil.which("soffice") is None:
        print("SKIPPED: soffice (LibreOffice) is not installed, so the README's "
              "LibreOffice line was not run")
        return SKIP
    command = readme_line(args, "soffice --headless")
    folder = os.path.join(scratch, "run")
    convert_reader_table(args, folder)
    # A profile of its own, so that no other office process is disturbed.
    environment = dict(beside_program(args), HOME=os.path.join(scratch, "home"))
    run(["bash", "-c", readme_line(args, "spaltvor --utf8")], cwd=folder, env=environment)
    run(["bash", "-c", command], cwd=folder, env=environment)
    ods = os.path.join(folder, "tabelle.ods")
    check(os.path.exists(ods), "the README's LibreOffice line made no spaltier.ods")
    ns = {
        "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
        "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
        "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    }
    content = ET.fromstring(zipfile.ZipFile(ods).read("content.xml"))
    cells = []
    for row in content.iter("{%s}table-row" % ns["table"]):
        shown = []
        for cell in row.iter("{%s}table-cell" % ns["table"]):
            text = "\n".join("".join(p.itertext()) for p in cell.iter("{%s}p" % ns["text"]))
            kind = cell.get("{%s}value-type" % ns["office"])
            repeat = int(cell.get("{%s}number-columns-repeated" % ns["table"], "1"))
            shown += [(kind, text)] * min(repeat, 8)
        while shown and shown[-1] == (None, ""):
            shown.pop()
        if shown:
            cells.append(shown)
    # Empty cells show as cells without a value; those at a row's end are not
    # told apart from the empty rest of the sheet.
    expected = [[("string", c) if c else (None, "") for c in row] for row in READER_CELLS]
    for row in expected:
        while row and row[-1] == (None, ""):
            row.pop()
    check(cells == expected, "the spreadsheet holds\n%r\nexpected\n%r" % (cells, expected))


def readme_part(args, heading):
    """The text of a README section ("## title") or subsection ("### title"),
    up to the next heading of its level or a higher one."""
    with open(os.path.join(args.source, "README.md"), encoding="utf-8") as f:
        text = f.read()
    level = heading.split(" ")[0]
    start = text.index("\n%s\n" % heading)
    ends = [text.find("\n%s " % ("#" * n), start + 1) for n in range(2, len(level) + 1)]
    ends = [e for e in ends if e >= 0]
    return text[start:min(ends) if ends else len(text)]


def readme_section_blocks(args, title):
    """The code blocks of a README section, each a list of lines without
    their indent."""
    return code_blocks(readme_part(args, "## " + title))


def code_blocks(text):
    blocks, block, indent = [], None, None
    for line in text.split("\n"):
        stripped = line.lstrip(" ")
        if block is not None and (line.startswith(" " * indent) or not stripped):
            block.append(line[indent:])
            continue
        if block is not None:
            blocks.append(block)
            block = None
        # A code block: four blanks more than the text around it, after an
        # empty line; inside a list item the text stands two blanks in.
        depth = len(line) - len(stripped)
        if stripped and depth in (4, 6) and not stripped.startswith("- "):
            block, indent = [line[depth:]], depth
    if block is not None:
        blocks.append(block)
    return [[l for l in b] for b in blocks]


# Exports of each kind that "Preparing other exports" in the README has a
# recipe for, as bytes, and the cells that spaltier.out must hold after the
# recipe and a run: one row per record, every value whole and in its column.
LONG_VALUE = "0123456789" * 4000
EXPORTS = {
    "Records separated by empty lines": (
        "\nName: Meier\nOrt: Bonn\nPLZ: 01067\n\n\n   \nName: Schulz\nOrt: Köln\n\n"
        "Name: Müller\nTelefon: 0228 123\n\n".encode(),
        [["Name", "Ort", "PLZ", "Telefon"], ["Meier", "Bonn", "01067", ""],
         ["Schulz", "Köln", "", ""], ["Müller", "", "", "0228 123"]]),
    "Continuation lines": (
        "Package: zlib1g\nDescription: Kompression\n Zeile zwei: mit Doppelpunkt\n .\n"
        "\tnoch eine\nVersion: 1.2\n\nPackage: tar\nVersion: 1.34\n".encode(),
        [["Package", "Description", "Version"],
         ["zlib1g", "Kompression Zeile zwei: mit Doppelpunkt . noch eine", "1.2"],
         ["tar", "", "1.34"]]),
    "Lines over 32766 bytes": (
        ("Name: a\nText: %s\n\nName: b\nText: %s\n\nName: c\nText: kurz\n"
         % (LONG_VALUE, "y" * (32766 - len("Text: ")))).encode(),
        [["Name", "Text"], ["a", LONG_VALUE[:32766 - len("Text: ")]],
         ["b", "y" * (32766 - len("Text: "))], ["c", "kurz"]]),
    "A byte-order mark": (
        "\ufeffName: Meier\nOrt: Köln\n\nName: Schulz\nOrt: Bonn\n".encode(),
        [["Name", "Ort"], ["Meier", "Köln"], ["Schulz", "Bonn"]]),
    "UTF-16": (
        "Name: Müller\r\nOrt: Köln\r\n\r\nName: Schulz\r\nOrt: Bonn\r\n".encode("utf-16"),
        [["Name", "Ort"], ["Müller", "Köln"], ["Schulz", "Bonn"]]),
    "Characters that code page 437 lacks": (
        "****\nPreis: 5 €\nZitat: „gut“ – sagt er…\nPfeil: → ✓ ß\n****\nPreis: 7 €\n".encode(),
        [["Preis", "Zitat", "Pfeil"], ["5 EUR", ',,gut" - sagt er...', "-> ? ß"],
         ["7 EUR", "", ""]]),
    "All at once": (
        ("\ufeffPackage: zlib1g\r\nDescription: Kompression\r\n  mit: Doppelpunkt\r\n"
         "Preis: 5 €\r\n\r\n\r\nPackage: tar\r\nText: %s\r\n" % LONG_VALUE).encode(),
        [["Package", "Description", "Preis", "Text"],
         ["zlib1g", "Kompression mit: Doppelpunkt", "5 EUR", ""],
         ["tar", "", "", LONG_VALUE[:32766 - len("Text: ")]]]),
}
# The exports in UTF-8 that the last recipe turns into the same table as
# their own recipe does.
ALL_AT_ONCE_TOO = ("Records separated by empty lines", "Continuation lines",
                   "Lines over 32766 bytes", "A byte-order mark")


def convert_export(args, folder, export, recipe):
    """Runs a recipe on an export in a folder of its own, then the program on
    its liste437.txt; gives the cells of spaltier.out."""
    os.makedirs(folder)
    with open(os.path.join(folder, "export.txt"), "wb") as f:
        f.write(export)
    with open(os.path.join(folder, "spaltier.snd"), "wb") as f:
        f.write(b'" ""\r\n')
    run(["bash", "-e", "-o", "pipefail", "-c", recipe], cwd=folder)
    run([args.program, "liste437.txt"], cwd=folder)
    with open(os.path.join(folder, "spaltier.out"), encoding="cp437", newline="") as f:
        return list(csv.reader(f, delimiter=";"))


def case_exports(args, scratch):
    recipes = {}
    recipes_part = readme_part(args, "### With sed, awk and iconv")
    for title in EXPORTS:
        at = recipes_part.index("\n#### %s\n" % title)
        part = recipes_part[at:]
        following = part.find("\n#### ", 1)
        blocks = code_blocks(part[:following] if following >= 0 else part)
        check(len(blocks) == 1, "the README's %r has %d code blocks" % (title, len(blocks)))
        recipes[title] = "\n".join(blocks[0]).strip() + "\n"
    runs = [(title, title) for title in EXPORTS]
    runs += [(title, "All at once") for title in ALL_AT_ONCE_TOO]
    for n, (kind, recipe) in enumerate(runs):
        export, cells = EXPORTS[kind]
        got = convert_export(args, os.path.join(scratch, str(n)), export, recipes[recipe])
        check(got == cells, "the recipe %r on an export of the kind %r gives\n%s\nexpected\n%s"
              % (recipe, kind, [[c[:40] for c in r] for r in got],
                 [[c[:40] for c in r] for r in cells]))
    print("%d recipes of the README run on %d exports" % (len(recipes), len(runs)))


def message_rows(args):
    """The rows of the README's table of messages: (message, finder command
    or None)."""
    rows = []
    for line in readme_part(args, "## Messages").split("\n"):
        if not line.startswith("| ") or line.startswith("| message "):
            continue
        cells = [c.strip() for c in line.strip("|").split(" | ")]
        check(len(cells) == 4, "a row of the table of messages has %d cells: %r"
              % (len(cells), line))
        finder = re.match(r"`([^`]+)`", cells[3])
        rows.append((cells[0], finder.group(1) if finder else None))
    return rows


def long_line(length):
    return "Text: " + "x" * (length - len("Text: "))


def table(lines):
    return "".join(l + "\r\n" for l in lines).encode("cp437")


def labels_401():
    """A table whose 401st distinct label stands on the line it gives, with
    repeats and lines without ": " among the labels before it."""
    lines = ["****"]
    for i in range(1, 402):
        if i == 5:
            lines += ["L1: again", "no label here"]
        if i == 400:
            lines += ["****", "L7: entry two"]
        lines.append("L%d: v" % i)
    return lines, len(lines)


def entries_7():
    """Seven entries, "Ort" twice in the seventh; the line where it begins."""
    lines = ["####"]
    for i in range(1, 8):
        if i > 1:
            lines.append("####")
        lines += ["Name: n%d" % i, "Ort: o%d" % i]
    begins = len(lines) - 2
    lines.append("Ort: again")
    return lines, begins


# For each message of the README's table with a command that finds the line
# of its cause: the files of a folder with that fault, what the command
# prints there (its lines), and what a run on liste.txt shows, if anything.
def message_cases():
    long_lines = ["****", long_line(32766), long_line(32767), "Name: a"]
    columns, column_line = labels_401()
    entries, entry_line = entries_7()
    return {
        "Eingabe nach Dateiende": (
            {"liste.txt": b"****\nName: a\nOrt: b\n"}, ["1", "2", "3"], "Eingabe nach Dateiende"),
        "Unzulässiger Funktionsaufruf": (
            {"liste.txt": table(long_lines)}, ["3"], "Unzulässiger Funktionsaufruf"),
        "Die max. Anzahl von 400 Spalten": (
            {"liste.txt": table(columns)}, [str(column_line)],
            "Die max. Anzahl von 400 Spalten ist erreicht."),
        "zum 2 Mal beim Eintrag 7": (
            {"liste.txt": table(entries)}, [str(entry_line)],
            '"Ort" zum 2 Mal beim Eintrag 7 (again).'),
        "In the following line is a semicolon": (
            {"liste.txt": table(["****", "Name: a", "****",
                                 "Bemerkung: Termine nur vormittags;nachmittags geschlossen"])},
            ["4:Bemerkung: Termine nur vormittags;nachmittags geschlossen\r"],
            "In the following line is a semicolon (edit spaltier.snd):"),
        "one row, or all records in one row": (
            {"liste.txt": b"\xef\xbb\xbf" + table(["****", "Name: a", "****", "Name: b"])},
            [" ef bb bf 2a"], '"Name" zum 2 Mal beim Eintrag 1 (b).'),
        "far more columns than labels": (
            {"liste.txt": table(["****", "Beschreibung: kurz", " lang: mehr", "\tnoch: mehr",
                                 "Name: a"])}, ["3", "4"], " 4 Spalten"),
        "pairs of `spaltier.snd` merged": (
            {"liste.txt": table(["****", "Ort: Bonn Hbf"]),
             "spaltier.snd": b"Hbf Hauptbahnhof\r\nStr. Strasse\nX Y\r\n"}, ["2"], None),
    }


def case_messages(args, scratch):
    cases = message_cases()
    rows = message_rows(args)
    check(len(rows) > 10, "the README's table of messages has %d rows" % len(rows))
    finders = [(m, f) for m, f in rows if f]
    for message, finder in finders:
        keys = [k for k in cases if k in message]
        check(len(keys) == 1, "no fixture for the finder of %r" % message)
        files, printed, shown = cases[keys[0]]
        folder = os.path.join(scratch, str(len(os.listdir(scratch))))
        os.makedirs(folder)
        for name, content in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(content)
        got = run(["bash", "-c", finder], cwd=folder).decode("cp437").split("\n")
        check(got[:-1] == printed and got[-1] == "",
              "%r prints %r, expected %r" % (finder, got, printed))
        if shown is not None:
            console = subprocess.run([args.program, "liste.txt"], cwd=folder,
                                     stdin=subprocess.DEVNULL,
                                     capture_output=True).stdout.decode("cp437")
            check(shown in console, "a run on the fixture of %r shows\n%s" % (message, console))
    check(len(finders) == len(cases), "the README has finders for %d messages, the test %d"
          % (len(finders), len(cases)))
    # The manual pages, English and German, give the same commands.
    if shutil.which("groff") is None:
        print("not checked (no groff): the finders in the manual pages")
    else:
        for source in ("spaltier.1", "spaltier.de.1"):
            page = run(["groff", "-k", "-man", "-Tutf8", "-P-cbou", "-rHY=0",
                        os.path.join(args.source, "doc", source)]).decode("utf-8")
            shown_lines = {l.strip() for l in page.split("\n")}
            for message, finder in finders:
                check(finder in shown_lines, "doc/%s lacks the line %r" % (source, finder))
    print("%d commands that find the line of a message's cause run" % len(finders))


def shown_pattern(line):
    """A line the README shows, as a pattern for the line the program
    printed: the same bytes, code addresses and trailing blanks included;
    only the log's date and time may differ."""
    pattern = re.escape(line)
    pattern = re.sub(r"Ende\\ am\\ [0-9\\-]+\\ [0-9:]+", r"Ende am [0-9]{2}-[0-9]{2}-[0-9]{4} "
                     r"[0-9]{2}:[0-9]{2}:[0-9]{2}", pattern)
    return pattern


def case_readme(args, scratch):
    folder = os.path.join(scratch, "run")
    os.makedirs(folder)
    environment = dict(os.environ, HOME=os.path.join(scratch, "home"),
                       PATH=os.path.dirname(os.path.abspath(args.program)) + os.pathsep
                       + os.environ["PATH"])
    ran = 0
    for block in readme_section_blocks(args, "Before relying on the CSV"):
        while block and not block[-1]:
            block.pop()
        prompted = any(l.startswith("$ ") for l in block)
        i = 0
        while i < len(block):
            command = block[i][2:] if prompted else block[i]
            i += 1
            shown = []
            while prompted and i < len(block) and not block[i].startswith("$ "):
                shown.append(block[i])
                i += 1
            if command.startswith("soffice ") and shutil.which("soffice") is None:
                print("not run (no soffice): " + command)
                continue
            result = subprocess.run(["bash", "-c", command], cwd=folder, env=environment,
                                    stdin=subprocess.DEVNULL, capture_output=True)
            ran += 1
            # The console's CR LF shows as a line end, as on a terminal.
            got = result.stdout.decode("utf-8", "replace").replace("\r\n", "\n").split("\n")
            if got and got[-1] == "":
                got.pop()
            if not prompted:
                check(result.returncode == 0, "%r ended with %d: %s"
                      % (command, result.returncode, result.stderr.decode("latin-1")))
                continue
            check(len(got) == len(shown)
                  and all(re.fullmatch(shown_pattern(s), g) for s, g in zip(shown, got)),
                  "the README shows for %r\n%s\nbut it printed\n%s"
                  % (command, "\n".join(shown), "\n".join(got)))
    check(ran > 10, "only %d commands of the README were found" % ran)
    print("%d commands of the README run" % ran)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the build folder")
    parser.add_argument("--source", required=True, help="the source tree")
    parser.add_argument("--program", help="the built program (python, office)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    parser.add_argument("case", choices=["install", "package", "python", "office", "readme",
                                         "example", "spreadsheet", "exports", "messages",
                                         "windows-zip"])
    args = parser.parse_args()
    args.build, args.source = os.path.abspath(args.build), os.path.abspath(args.source)
    if args.program:
        args.program = os.path.abspath(args.program)
    scratch = tempfile.mkdtemp(prefix="spaltier-user-")
    try:
        status = globals()["case_" + args.case.replace("-", "_")](args, scratch) or 0
    except Failure as failure:
        print("FAILED %s: %s\n(folder %s)" % (args.case, failure, scratch))
        return 1
    if not args.keep:
        shutil.rmtree(scratch, ignore_errors=True)
    if status == 0:
        print("passed: " + args.case)
    return status


if __name__ == "__main__":
    sys.exit(main())

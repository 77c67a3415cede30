#!/usr/bin/env python3
"""What a user does with a build: install it, package it, open the CSV table.

Cases (one per run, named on the command line):
  install   cmake --install into a temporary prefix; the installed program
            converts the bundled example (copied from the installed examples)
            and the installed manual page is the one of the source tree.
  package   cpack -G DEB into a temporary folder; the package's fields, its
            file list, and its program, unpacked, on the bundled example.
  python    the README's Python line reads spaltier.out cell by cell.
  office    the README's LibreOffice line turns spaltier.out into a
            spreadsheet with the postcodes kept as text.

Usage: user_test.py --build DIR --source DIR CASE
Exits 77 (skipped) when a tool the case needs is missing, 1 when it failed.
"""

import argparse
import ast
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
VERSION_LINE = b"Version 1.26 vom 31.12.2026, freie Software der SPALTIER-Entwickler\r\n"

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


def convert_example(program, examples, folder):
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
    check(version == VERSION_LINE, "--version shows %r" % version)


def case_install(args, scratch):
    prefix = os.path.join(scratch, "prefix")
    run(["cmake", "--install", args.build, "--prefix", prefix])
    program = os.path.join(prefix, "bin", "spaltier")
    check(os.access(program, os.X_OK), "no program in bin/")
    manual = os.path.join(prefix, "share", "man", "man1", "spaltier.1")
    with open(os.path.join(args.source, "doc", "spaltier.1"), "rb") as f:
        source_page = f.read()
    if os.path.exists(manual + ".gz"):
        with gzip.open(manual + ".gz") as f:
            check(f.read() == source_page, "the installed manual page differs from doc/spaltier.1")
    else:
        with open(manual, "rb") as f:
            check(f.read() == source_page, "the installed manual page differs from doc/spaltier.1")
    doc = os.path.join(prefix, "share", "doc", "spaltier")
    check(os.path.isfile(os.path.join(doc, "copyright")), "no copyright file in share/doc/spaltier/")
    convert_example(program, os.path.join(doc, "examples"), os.path.join(scratch, "run"))


def case_package(args, scratch):
    missing = [t for t in ("cpack", "dpkg-deb", "dpkg-shlibdeps") if shutil.which(t) is None]
    if missing:
        print("SKIPPED: the package needs %s (dpkg-shlibdeps comes with dpkg-dev)"
              % ", ".join(missing))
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
    check(field("Version") == "1.26", "Version: " + field("Version"))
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
                       ("./usr/share/man/man1/spaltier.1.gz", "-rw-r--r--"),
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
    convert_example(os.path.join(root, "usr", "bin", "spaltier"),
                    os.path.join(root, "usr", "share", "doc", "spaltier", "examples"),
                    os.path.join(scratch, "run"))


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


def case_office(args, scratch):
    if shutil.which("soffice") is None:
        print("SKIPPED: soffice (LibreOffice) is not installed, so the README's "
              "LibreOffice line was not run")
        return SKIP
    command = readme_line(args, "soffice --headless")
    folder = os.path.join(scratch, "run")
    convert_reader_table(args, folder)
    # A profile of its own, so that no other office process is disturbed.
    environment = dict(os.environ, HOME=os.path.join(scratch, "home"))
    run(["bash", "-c", command], cwd=folder, env=environment)
    ods = os.path.join(folder, "spaltier.ods")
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the build folder")
    parser.add_argument("--source", required=True, help="the source tree")
    parser.add_argument("--program", help="the built program (python, office)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    parser.add_argument("case", choices=["install", "package", "python", "office"])
    args = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix="spaltier-user-")
    try:
        status = globals()["case_" + args.case](args, scratch) or 0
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

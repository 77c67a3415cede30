#!/usr/bin/env python3
"""spaltier on a real terminal.

Each case runs spaltier in a fresh folder inside a pane of a private tmux
server, types keys with send-keys and reads the screen with capture-pane. The
pane runs a small shell script that records the terminal's mode (stty -g)
before and after spaltier and the exit status, so every case also proves that
the terminal got its mode back. Waits poll the screen or a file up to a
generous deadline; nothing is assumed to have happened after a fixed sleep.

Usage: terminal_test.py --binary PATH [--keep] [case ...]
Exits 77 when tmux is missing, 1 when a case failed.
"""

import argparse
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import traceback

WIDTH, HEIGHT = 100, 30
PROMPT = "Beliebige Taste zum Fortsetzen drücken"
LOCATION = r" in Zeile Keine Zeilennummer in Modul SPALTIER an Adresse [0-9A-F]{4}:[0-9A-F]{4}"


def project_version():
    """The version, which stands only in the project line of CMakeLists.txt."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "CMakeLists.txt")
    with open(path, encoding="utf-8") as cmake:
        return re.search(r"project\(spaltier VERSION ([0-9.]+)", cmake.read()).group(1)


BANNER = [
    "SPALTIER - Texttabellen in CSV Tabellen umwandeln.",
    f"Version {project_version()} vom 31.12.2026, freie Software der SPALTIER-Entwickler",
    "Anleitung: man spaltier",
]
SETTINGS = ["Spalte Bezeichnung", 'Trennzeichen: ": "', 'Separierung:  ";"']
LONG = 120.0  # seconds: the bound of every wait for the program
# Runs its arguments in the pane's foreground, writes the child's pid to
# spaltier.pid and its raw status to the file status: the exit status, or
# minus the signal that ended it (a shell shows both as 128 + n).
RAW_STATUS = ("import subprocess, sys; p = subprocess.Popen(sys.argv[1:]); "
              "open('spaltier.pid', 'w').write(str(p.pid)); "
              "status = p.wait(); open('status', 'w').write(str(status))")
CSV_BUFFER = 65536


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(predicate, what, timeout=LONG, describe=None):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            detail = "\n" + describe() if describe else ""
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}{detail}")
        time.sleep(0.05)


# ---- Tables ------------------------------------------------------------------


class SlowTable:
    """A table that converts slowly: the street of every entry ends in a
    chain of nested marks ("<Ab<Aa>Aa>Ab" for a chain of two), and the
    substitution pairs delete the innermost pair of marks, then the next,
    each by a pair of its own, so that every street is looked through again
    for each pair of the chain; the deletions show nothing, and the streets
    are stored without the chain. Every 500th entry has a "!" that the pair
    "! ." turns into "." (echoed as "." on the console)."""

    def __init__(self, entries, chain=200):
        marks = [b"%c%c" % (65 + i // 26, 97 + i % 26) for i in range(chain)]
        nested = b"".join(b"<" + m for m in reversed(marks)) + b"".join(b">" + m for m in marks)
        table, csv = [], [b'"Name";"Ort";"Strasse"\r\n']
        for i in range(entries):
            mark = b"!" if i % 500 == 0 else b""
            table.append(b"****\r\nName: Meier %d\r\nOrt: Bonn%s\r\nStrasse: Hauptstrasse %d%s\r\n"
                         % (i, mark, i, nested))
            shown = b"." if mark else b""
            csv.append(b'"Meier %d";"Bonn%s";"Hauptstrasse %d"\r\n' % (i, shown, i))
        self.table = b"".join(table)
        self.csv = b"".join(csv)
        self.substitutions = b"! .\r\n" + b"".join(b"<%s>%s\r\n" % (m, m) for m in marks)

    def place(self, folder, name="slow.txt"):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(self.table)
        with open(os.path.join(folder, "spaltier.snd"), "wb") as f:
            f.write(self.substitutions)


LOG_HEAD = b"Mitschnitt von mehrfachen Dossiereintraegen:\r\nDatei: SLOW.TXT\r\n\r\n"


# ---- The terminal ------------------------------------------------------------


class Server:
    """A private tmux server; one session per case."""

    def __init__(self):
        self.name = f"spaltier-test-{os.getpid()}"
        env = {k: v for k, v in os.environ.items() if k not in ("LC_ALL", "LC_CTYPE", "TMUX")}
        env["LANG"] = "C.UTF-8"
        env.setdefault("TERM", "xterm-256color")
        self.env = env
        self.tmux("new-session", "-d", "-s", "base", "-x", str(WIDTH), "-y", str(HEIGHT),
                  "sh", "-c", "exec sleep 100000", ";", "set-option", "-g", "remain-on-exit", "on")

    def tmux(self, *args, check_status=True):
        done = subprocess.run(["tmux", "-u", "-L", self.name, "-f", "/dev/null", *args],
                              env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True, timeout=60)
        if check_status and done.returncode != 0:
            raise Failure(f"tmux {' '.join(args)} failed: {done.stderr.strip()}")
        return done.stdout

    def close(self):
        self.tmux("kill-server", check_status=False)


class Pane:
    """One run of a shell script in a pane of its own, in a fresh folder."""

    counter = 0

    def __init__(self, server, binary, keep):
        Pane.counter += 1
        self.server = server
        self.binary = binary
        self.keep = keep
        self.session = f"case{Pane.counter}"
        self.folder = tempfile.mkdtemp(prefix="spaltier-terminal-")
        self.started = False

    def path(self, name):
        return os.path.join(self.folder, name)

    def start(self, body, before="", width=WIDTH, height=HEIGHT):
        """Runs body (a shell command line; SPALTIER stands for the binary)
        between two readings of the terminal's mode, in a pane of the given
        size."""
        body = body.replace("SPALTIER", shlex.quote(self.binary))
        # The script outlives an interrupt signal from the terminal (Ctrl+C
        # when spaltier has not taken the keyboard); the programs it starts
        # get the signal's default action back.
        script = ("trap true INT\n"
                  f"{before}\n"
                  "stty -g > stty.before\n"
                  f"{body}\n"
                  "status=$?\n"
                  "echo EXIT=$status\n"
                  "stty -g > stty.after\n"
                  "echo $status > exit.status\n"
                  "exec sleep 100000\n")
        self.server.tmux("new-session", "-d", "-s", self.session, "-x", str(width), "-y",
                         str(height), "-c", self.folder, "-e", "LANG=C.UTF-8",
                         "sh", "-c", script)
        self.started = True

    def mode_now(self):
        """The terminal's mode at this moment, as stty -g gives it."""
        tty = self.server.tmux("display-message", "-p", "-t", self.session, "#{pane_tty}").strip()
        done = subprocess.run(["stty", "-g", "-F", tty], stdout=subprocess.PIPE, text=True,
                              timeout=30)
        return done.stdout.strip()

    def region(self):
        """The pane's scrolling region: its first and last row, from 0."""
        shown = self.server.tmux("display-message", "-p", "-t", self.session,
                                 "#{scroll_region_upper} #{scroll_region_lower}")
        upper, lower = shown.split()
        return int(upper), int(lower)

    def mode_before(self):
        wait_until(lambda: os.path.exists(self.path("stty.before")) and
                   os.path.getsize(self.path("stty.before")) > 0, "stty.before")
        with open(self.path("stty.before")) as f:
            return f.read().strip()

    def fake_spooler(self, script):
        """Puts a program lp, first on the PATH of the pane's script, that
        runs script (a shell command line); gives what to put before the run."""
        folder = self.path("fakebin")
        os.mkdir(folder)
        with open(os.path.join(folder, "lp"), "w") as f:
            f.write(f"#!/bin/sh\n{script}\n")
        os.chmod(os.path.join(folder, "lp"), 0o755)
        return f"PATH={shlex.quote(folder)}:$PATH; export PATH"

    def screen(self):
        text = self.server.tmux("capture-pane", "-p", "-t", self.session)
        rows = [row.rstrip() for row in text.split("\n")]
        while rows and rows[-1] == "":
            rows.pop()
        return rows

    def describe(self):
        rows = self.screen()
        listing = "\n".join(f"  {i:2}|{row}" for i, row in enumerate(rows))
        sizes = {n: os.path.getsize(self.path(n)) for n in ("spaltier.out", "spaltier.log")
                 if os.path.exists(self.path(n))}
        return f"screen:\n{listing}\nfiles: {sizes}\nfolder: {self.folder}"

    def send(self, *keys, literal=False):
        args = ["send-keys", "-t", self.session] + (["-l"] if literal else []) + list(keys)
        self.server.tmux(*args)

    def wait_for_break(self, lead=r"\.*", timeout=LONG):
        """Waits until the break text stands on the screen behind text that
        matches lead, on one row or wrapped over the end of an 80-column row
        into the next; gives the rows and the index of the row it ends on."""
        def found():
            rows = self.screen()
            at = break_row(rows, lead)
            return (rows, at) if at is not None else None

        return wait_until(found, "the break text", timeout, self.describe)

    def wait_for_row(self, pattern, what, timeout=LONG):
        """Waits until a row matches pattern (a regular expression, whole row);
        gives the rows and the index of the last matching one."""
        regex = re.compile(pattern)

        def found():
            rows = self.screen()
            hits = [i for i, row in enumerate(rows) if regex.fullmatch(row)]
            return (rows, hits[-1]) if hits else None

        return wait_until(found, what, timeout, self.describe)

    def size(self, name="spaltier.out"):
        try:
            return os.path.getsize(self.path(name))
        except OSError:
            return -1

    def wait_for_size(self, at_least, what, timeout=LONG):
        wait_until(lambda: self.size() >= at_least, what, timeout, self.describe)
        return self.size()

    def wait_until_still(self, quiet=1.5, timeout=LONG):
        """Waits until spaltier.out has not grown for quiet seconds."""
        deadline = time.monotonic() + timeout
        last, since = self.size(), time.monotonic()
        while time.monotonic() - since < quiet:
            check(time.monotonic() < deadline,
                  f"spaltier.out kept growing for {timeout:.0f} s\n{self.describe()}")
            check(not self.ended(), f"the run ended instead of pausing\n{self.describe()}")
            time.sleep(0.05)
            now = self.size()
            if now != last:
                last, since = now, time.monotonic()
        return last

    def ended(self):
        return os.path.exists(self.path("exit.status"))

    def still_waiting(self, seconds=1.5):
        """The process has not ended within seconds (a negative check: it
        has to take some time)."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.ended():
                return False
            time.sleep(0.05)
        return True

    def answer_prompt(self, key="z"):
        """Proves that the key wait goes on past its short pause, then
        presses one key."""
        check(self.still_waiting(), ("the key wait ended without a key pressed after the prompt"
                                    f"\n{self.describe()}"))
        self.send(key, literal=True)

    def finish(self, expected_status, timeout=LONG):
        """Waits for the end of the script, checks the exit status and that
        the terminal has its mode back."""
        wait_until(self.ended, "the end of the run", timeout, self.describe)
        with open(self.path("exit.status")) as f:
            status = int(f.read().strip() or "-1")
        check(status == expected_status,
              f"exit status {status}, expected {expected_status}\n{self.describe()}")
        with open(self.path("stty.before")) as f:
            before = f.read().strip()
        with open(self.path("stty.after")) as f:
            after = f.read().strip()
        check(before != "", "stty -g gave nothing")
        check(before == after, f"terminal mode changed:\n  before {before}\n  after  {after}")

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def close(self, passed):
        if self.started:
            self.server.tmux("kill-session", "-t", self.session, check_status=False)
        if passed and not self.keep:
            shutil.rmtree(self.folder, ignore_errors=True)


# ---- Checks shared by the cases ------------------------------------------------


BREAK_TEXT = "*Unterbrochen*"


def break_row(rows, lead=r"\.*"):
    """The index of the last row on which the break text ends behind text that
    matches lead: the text stands on that row alone, or it began at the end
    of the full row before it and wrapped. None when there is none."""
    text = lead + re.escape(BREAK_TEXT)
    for at in reversed(range(len(rows))):
        if re.fullmatch(text, rows[at]) is not None:
            return at
        if at > 0 and len(rows[at - 1]) == 80 and re.fullmatch(text, rows[at - 1] + rows[at]):
            return at
    return None


def check_break_rows(pane, rows, at):
    """The break text stands right behind the last text: behind the dots that
    the echoes of "! ." wrote since the column count line (wrapped after 80
    columns, the break text too), and the prompt of the key wait on the row
    below."""
    count_row = max(i for i, row in enumerate(rows) if row == " 3 Spalten")
    check(break_row(rows[:at + 1]) == at, f"break row {rows[at]!r}\n{pane.describe()}")
    first = at if re.fullmatch(r"\.*\*Unterbrochen\*", rows[at]) else at - 1
    for row in rows[count_row + 1:first]:
        check(row == "." * 80, f"row {row!r} between the count and the break\n{pane.describe()}")
    check(at > count_row + 1 or rows[at] != "*Unterbrochen*",
          f"no echo before the break\n{pane.describe()}")
    check(at + 1 < len(rows) and rows[at + 1] == PROMPT,
          f"no prompt on the row below the break\n{pane.describe()}")


def check_csv_prefix(pane, table):
    """spaltier.out holds whole rows, exactly those of a complete run."""
    csv = pane.read("spaltier.out")
    check(len(csv) >= CSV_BUFFER, f"spaltier.out has only {len(csv)} bytes")
    check(len(csv) < len(table.csv), "spaltier.out is complete: the run was not broken off")
    check(table.csv.startswith(csv), "spaltier.out is not a prefix of the complete output")
    check(csv.endswith(b"\r\n"), "spaltier.out ends inside a row")
    check(pane.read("spaltier.log") == LOG_HEAD, f"spaltier.log: {pane.read('spaltier.log')!r}")


# ---- Steps shared by the cases -------------------------------------------------


def signal_the_run(pane, folder, number, what):
    """Sends the signal to the run that RAW_STATUS started in folder, waits
    for its end and gives its raw status as text."""
    with open(os.path.join(folder, "spaltier.pid")) as f:
        pid = int(f.read())
    binary = os.path.realpath(pane.binary)
    check(os.path.realpath(f"/proc/{pid}/exe") == binary, f"pid {pid} is not spaltier")
    os.kill(pid, number)
    status = os.path.join(folder, "status")
    wait_until(lambda: os.path.exists(status) and os.path.getsize(status) > 0,
               f"the end by {what}", describe=pane.describe)
    with open(status) as f:
        return f.read().strip()



def start_slow_run(pane, tables, body="SPALTIER slow.txt"):
    """Places the slow table, starts body and waits until the first buffer
    of spaltier.out is written; gives the table."""
    table = tables.slow()
    table.place(pane.folder)
    pane.start(body)
    pane.wait_for_size(CSV_BUFFER, "the first buffer of spaltier.out")
    return table


def break_with_ctrl_c(pane, table):
    """Ctrl+C on a running conversion: the break text right behind the last
    text and the prompt below it, a key ends the run with status 130, and
    spaltier.out holds whole rows."""
    pane.send("C-c")
    _, at = pane.wait_for_break()
    pane.wait_for_row(re.escape(PROMPT), "the prompt")
    check_break_rows(pane, pane.screen(), at)
    pane.answer_prompt()
    pane.finish(130)
    check_csv_prefix(pane, table)


# ---- Cases -----------------------------------------------------------------------

CASES = []


def case(function):
    CASES.append(function)
    return function


@case
def report_shows_prompt_and_waits_for_a_key_typed_after_it(pane, tables):
    # Junk on the screen, and keys typed while the shell sleeps before the
    # run: they wait in the terminal's input and reach spaltier at its start.
    before = ("i=0; while [ $i -lt 40 ]; do echo JUNK $i; i=$((i+1)); done\n"
              "echo READY\nsleep 3")
    pane.start("SPALTIER fehlt.txt", before=before)
    pane.wait_for_row("READY", "the shell before the run")
    pane.send("abc", literal=True)
    pane.send("Enter")
    pane.send("x", literal=True)
    rows, at = pane.wait_for_row(re.escape(PROMPT), "the prompt of the key wait")
    expected = BANNER + ['Datei: "FEHLT.TXT"', "Datei FEHLT.TXT ist nicht vorhanden!", "", ""]
    check(rows[:len(expected)] == expected, f"screen does not begin as expected\n{pane.describe()}")
    check(re.fullmatch("STOP" + LOCATION, rows[len(expected)]) is not None,
          f"no stop line\n{pane.describe()}")
    check(rows[len(expected) + 1:] == ["", PROMPT],
          f"not one empty line and the prompt\n{pane.describe()}")
    pane.answer_prompt("q")
    pane.finish(1)
    rows = pane.screen()
    # The key is not shown; the cursor went to the start of the next row.
    check(rows[at + 1:] == ["EXIT=1"], f"rows after the prompt: {rows[at + 1:]}\n{pane.describe()}")


@case
def redirected_standard_output_or_input_has_no_key_wait(pane, tables):
    body = ("SPALTIER fehlt.txt > console.txt; echo $? > redirected.status\n"
            "SPALTIER fehlt.txt < /dev/null")
    pane.start(body)
    pane.finish(1, timeout=30)
    rows = pane.screen()
    check(pane.read("redirected.status") == b"1\n", "exit status of the redirected run")
    check(PROMPT not in rows, f"a key wait was shown\n{pane.describe()}")
    stop_rows = [row for row in rows if re.fullmatch("STOP" + LOCATION, row)]
    check(len(stop_rows) == 1, f"the run on the screen shows no stop line\n{pane.describe()}")
    console = pane.read("console.txt")
    check(re.search(rb"\r\n\r\n\r\nSTOP" + LOCATION.encode() + rb"\r\n\Z", console) is not None,
          f"redirected output: {console[-200:]!r}")


@case
def ctrl_c_during_conversion_breaks_right_behind_the_last_text(pane, tables):
    table = start_slow_run(pane, tables)
    # Keys typed during the run go to the keyboard buffer, and the key wait drops them.
    pane.send("abc", literal=True)
    break_with_ctrl_c(pane, table)


@case
def ctrl_c_with_output_redirected_breaks_without_a_key_wait(pane, tables):
    table = start_slow_run(pane, tables, "SPALTIER slow.txt > console.txt")
    pane.send("C-c")
    pane.finish(130, timeout=30)
    console = pane.read("console.txt")
    check(re.search(rb" 3 Spalten\r\n\.+\*Unterbrochen\*\Z", console) is not None,
          f"redirected output ends {console[-120:]!r}")
    check_csv_prefix(pane, table)


@case
def failure_while_closing_gives_a_second_report_and_one_key_wait(pane, tables):
    # The last value grows past the longest text; spaltier.out, still in its
    # buffer, then meets a full device when the ending closes it.
    with open(pane.path("t.txt"), "wb") as f:
        f.write(b"****\r\nName: Meier\r\n****\r\nName: " + b"W" * 330 + b"\r\n")
    with open(pane.path("spaltier.snd"), "wb") as f:
        f.write(b"W " + b"X" * 100 + b"\r\n")
    os.symlink("/dev/full", pane.path("spaltier.out"))
    pane.start("SPALTIER t.txt")
    rows, prompt = pane.wait_for_row(re.escape(PROMPT), "the prompt")
    # Both report lines are longer than a screen row and wrap after 80
    # columns; each begins with a line end, so an empty row stands between them.
    tail = rows[prompt - 6:prompt + 1]
    check(len(tail[0]) == 80 and len(tail[3]) == 80, f"report rows\n{pane.describe()}")
    check(re.fullmatch("Unzul\u00e4ssiger Funktionsaufruf" + LOCATION, tail[0] + tail[1]) is not None,
          f"first report\n{pane.describe()}")
    check(re.fullmatch("Diskette/Festplatte voll" + LOCATION, tail[3] + tail[4]) is not None,
          f"second report\n{pane.describe()}")
    check(tail[2] == "" and tail[5] == "", f"empty rows\n{pane.describe()}")
    check(sum(row == PROMPT for row in rows) == 1, f"more than one prompt\n{pane.describe()}")
    pane.answer_prompt()
    pane.finish(1)
    check(pane.screen()[-1] == "EXIT=1", f"a second key wait\n{pane.describe()}")


@case
def ctrl_s_holds_the_run_and_the_next_key_resumes_it(pane, tables):
    table = start_slow_run(pane, tables)
    pane.send("C-s")
    held = pane.wait_until_still()
    pane.send("x", literal=True)
    pane.wait_for_size(held + 1, "spaltier.out to grow again after the key")
    rows = pane.screen()
    count_row = rows.index(" 3 Spalten")
    check(not any("x" in row for row in rows[count_row:]), f"the key was shown\n{pane.describe()}")
    break_with_ctrl_c(pane, table)


@case
def ctrl_c_during_a_pause_only_ends_the_pause(pane, tables):
    table = start_slow_run(pane, tables)
    pane.send("C-s")
    held = pane.wait_until_still()
    pane.send("C-c")
    pane.wait_for_size(held + 1, "spaltier.out to grow again after Ctrl+C")
    check("Unterbrochen" not in "".join(pane.screen()),
          f"Ctrl+C in the pause broke the run\n{pane.describe()}")
    break_with_ctrl_c(pane, table)


@case
def ctrl_p_without_a_print_spooler_fails_at_the_next_console_output(pane, tables):
    if shutil.which("lp") is not None:
        return "skipped: a print spooler (lp) is installed"
    start_slow_run(pane, tables)
    pane.send("C-p")
    rows, prompt = pane.wait_for_row(re.escape(PROMPT), "the prompt")
    # The next echo "." could not be printed: the report follows it. The
    # report line is longer than the 80 columns of a screen row and wraps.
    at = next((i for i, row in enumerate(rows) if row.startswith("Ger\u00e4te")), None)
    check(at is not None, f"no device error report\n{pane.describe()}")
    line = rows[at] + rows[at + 1] if len(rows[at]) == 80 else rows[at]
    check(re.fullmatch("Ger\u00e4te-E/A-Fehler" + LOCATION, line) is not None,
          f"report line {line!r}\n{pane.describe()}")
    check(re.fullmatch(r"\.+", rows[at - 1]) is not None,
          f"row before the report: {rows[at - 1]!r}\n{pane.describe()}")
    check(rows[prompt - 1] == "" and prompt - 1 > at, f"no empty row before the prompt\n{pane.describe()}")
    pane.answer_prompt()
    pane.finish(1)


def semicolon_table(entries):
    """A table whose every value holds a semicolon: two console lines an
    entry (the warning and the value)."""
    return b"".join(b"****\r\nName: a;%d\r\n" % i for i in range(entries))


@case
def a_pager_behind_the_run_keeps_the_terminal_and_its_keys(pane, tables):
    # The pager reads the keyboard from the terminal itself while spaltier
    # writes into the pipe: spaltier must neither change the terminal's mode
    # nor read its keys. Ctrl+C is then the terminal's interrupt signal.
    # The semicolon warnings at the start fill the console's buffer, so the
    # pager gets its first bytes at once; the slow rest keeps the run going.
    table = tables.slow()
    table.place(pane.folder)
    with open(pane.path("slow.txt"), "wb") as f:
        f.write(semicolon_table(3000) + table.table)
    pager = ("trap '' INT; head -c 1 > /dev/null; stty -g < /dev/tty > stty.during; "
             "echo PAGER READY > /dev/tty; read answer < /dev/tty; echo \"$answer\" > answer.txt; "
             "cat > pager.txt")
    pane.start("{ trap true INT; SPALTIER slow.txt; echo $? > spaltier.status; } | "
               f"sh -c {shlex.quote(pager)}")
    pane.wait_for_row("PAGER READY", "the pager")
    check(pane.read("stty.during").strip().decode() == pane.mode_before(),
          f"the terminal's mode changed while spaltier ran\n{pane.describe()}")
    pane.send("hallo", literal=True)
    pane.send("Enter")
    wait_until(lambda: os.path.exists(pane.path("answer.txt")), "the pager's answer",
               timeout=30, describe=pane.describe)
    check(pane.read("answer.txt") == b"hallo\n", f"the pager read {pane.read('answer.txt')!r}")
    check(not os.path.exists(pane.path("spaltier.status")), "the run ended too soon")
    pane.send("C-c")
    pane.finish(0)
    check(pane.read("spaltier.status") == b"130\n", f"spaltier: {pane.read('spaltier.status')!r}")
    console = pane.read("pager.txt")
    check(console.endswith(b"*Unterbrochen*"), f"the pager got {console[-100:]!r}")


@case
def an_interrupt_signal_ends_a_run_stalled_on_its_pipe(pane, tables):
    # The reader behind the pipe reads nothing: the console's writes wait
    # for it. An interrupt signal ends the run at once all the same, with
    # the break's status and its files closed; the break text has nowhere
    # to go.
    entries = 20000
    with open(pane.path("t.txt"), "wb") as f:
        f.write(semicolon_table(entries))
    pane.start("{ sh -c 'echo $$ > spaltier.pid; exec SPALTIER t.txt'; echo $? > spaltier.status; }"
               " | sh -c 'echo $$ > reader.pid; exec sleep 600'; true")
    wait_until(lambda: os.path.exists(pane.path("reader.pid")) and
               os.path.exists(pane.path("spaltier.pid")), "the pipeline", describe=pane.describe)
    check(pane.still_waiting(2) and not os.path.exists(pane.path("spaltier.status")),
          f"the run ended without waiting for its reader\n{pane.describe()}")
    with open(pane.path("spaltier.pid")) as f:
        pid = int(f.read())
    with open(pane.path("reader.pid")) as f:
        reader = int(f.read())
    try:
        os.kill(pid, signal.SIGINT)
        status = pane.path("spaltier.status")
        wait_until(lambda: os.path.exists(status) and os.path.getsize(status) > 0,
                   "the end of the run after the interrupt signal", timeout=3,
                   describe=pane.describe)
    finally:
        os.kill(reader, signal.SIGTERM)
    check(pane.read("spaltier.status") == b"130\n", f"status {pane.read('spaltier.status')!r}")
    pane.finish(0)
    csv = pane.read("spaltier.out")
    expected = b'"Name"\r\n' + b"".join(b'"a;%d"\r\n' % i for i in range(entries))
    check(len(csv) > 0 and expected.startswith(csv) and csv.endswith(b"\r\n"),
          f"spaltier.out is not whole rows of the complete output: {csv[-80:]!r}")


def wait_until_file_still(pane, path, quiet=1.5):
    """Waits until the file at path has not grown for quiet seconds."""
    def size():
        return os.path.getsize(path) if os.path.exists(path) else -1

    last, since = size(), time.monotonic()
    deadline = since + LONG
    while time.monotonic() - since < quiet:
        check(time.monotonic() < deadline, f"{path} kept growing\n{pane.describe()}")
        time.sleep(0.05)
        if size() != last:
            last, since = size(), time.monotonic()


@case
def a_break_or_sigterm_ends_a_run_whose_terminal_output_is_stopped(pane, tables):
    # Standard input redirected: the terminal keeps its own mode, and Ctrl+S
    # stops its output (flow control), so that the run's writes to it wait.
    # An interrupt signal ends the run as on a stalled pipe, with status 130;
    # SIGTERM ends it by the signal with every file closed (the log with its
    # opening lines), not by the fall-back that loses what is buffered. Both
    # end while the output is still stopped: Ctrl+Q comes only afterwards,
    # and the terminal then has its mode and its whole region as before.
    entries = 200000
    moments = [("int", signal.SIGINT, "130"), ("term", signal.SIGTERM, str(-signal.SIGTERM))]
    for name, _, _ in moments:
        os.mkdir(pane.path(name))
        with open(os.path.join(pane.path(name), "t.txt"), "wb") as f:
            f.write(semicolon_table(entries))
    names = " ".join(name for name, _, _ in moments)
    # Each run begins when the line "go" is typed.
    body = (f"for name in {names}; do\n"
            "  read go\n"
            f"  (cd $name && python3 -c \"{RAW_STATUS}\" SPALTIER t.txt < /dev/null)\n"
            "done; true")
    pane.start(body)
    for name, number, expected in moments:
        folder = pane.path(name)
        pane.send("go", "Enter")
        wait_until(lambda: os.path.exists(os.path.join(folder, "spaltier.log")),
                   f"{name}: the conversion", describe=pane.describe)
        pane.send("C-s")
        # The conversion waits for the terminal: spaltier.out stops growing.
        wait_until_file_still(pane, os.path.join(folder, "spaltier.out"))
        with open(os.path.join(folder, "spaltier.pid")) as f:
            pid = int(f.read())
        status = os.path.join(folder, "status")
        try:
            os.kill(pid, number)
            # Far more than the second the ending waits for the terminal;
            # a run held until Ctrl+Q never ends within it.
            wait_until(lambda: os.path.exists(status) and os.path.getsize(status) > 0,
                       f"{name}: the end of the run with the output stopped", timeout=10,
                       describe=pane.describe)
        finally:
            pane.send("C-q")
        with open(status) as f:
            code = f.read().strip()
        check(code == expected, f"{name}: the run ended with {code}, not {expected}")
        # Its whole region, which the terminal could take only after Ctrl+Q.
        wait_until(lambda: pane.region() == (0, HEIGHT - 1), f"{name}: the whole region",
                   timeout=10, describe=pane.describe)
        with open(os.path.join(folder, "spaltier.log"), "rb") as f:
            log = f.read()
        head = b"Mitschnitt von mehrfachen Dossiereintraegen:\r\nDatei: T.TXT\r\n\r\n"
        check(log == head, f"{name}: spaltier.log holds {log!r}")
    pane.finish(0)


# Runs a program in a process group of its own in the terminal's foreground,
# as a shell with job control would, and waits for its end without looking
# at its stops.
FOREGROUND_JOB = """
import os, signal, sys
signal.signal(signal.SIGTTOU, signal.SIG_IGN)
pid = os.fork()
if pid == 0:
    os.setpgid(0, 0)
    os.tcsetpgrp(0, os.getpgrp())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    os.execvp(sys.argv[1], sys.argv[1:])
with open("spaltier.pid", "w") as f:
    f.write(str(pid))
_, status = os.waitpid(pid, 0)
os.tcsetpgrp(0, os.getpgrp())
sys.exit(os.waitstatus_to_exitcode(status))
"""


def place_slower_table(pane, tables):
    """The slow table with chains twice as long: a run that takes long
    enough for the steps of job control around it (the slow table alone
    takes a second or two on many cores, this one four times as long)."""
    table = tables.slower()
    table.place(pane.folder)
    return table


def spaltier_pid(pane):
    """The process id that the run's shell wrote to spaltier.pid, once it is
    spaltier's."""
    binary = os.path.realpath(pane.binary)

    def found():
        try:
            with open(pane.path("spaltier.pid")) as f:
                pid = int(f.read())
            return pid if os.path.realpath(f"/proc/{pid}/exe") == binary else None
        except (OSError, ValueError):
            return None

    return wait_until(found, "spaltier's process id", describe=pane.describe)


def start_stopped_job(pane, tables, job):
    """Starts the run on the slower table under the launcher job, checks that
    it took the terminal and stops it with SIGTSTP; gives the table, the
    run's pid, the key reader's mode and the terminal's own mode, which the
    stopped run has given back."""
    table = place_slower_table(pane, tables)
    pane.start(f"python3 -c {shlex.quote(job)} SPALTIER slow.txt")
    pane.wait_for_size(CSV_BUFFER, "the first buffer of spaltier.out")
    pid = spaltier_pid(pane)
    keys = pane.mode_now()
    before = pane.mode_before()
    check(keys != before and pane.region() == (0, 23),
          f"the run did not take the terminal: {pane.region()}\n{pane.describe()}")
    os.kill(pid, signal.SIGTSTP)
    wait_until(lambda: pane.mode_now() == before, "the terminal's own mode during the stop",
               timeout=10, describe=pane.describe)
    return table, pid, keys, before


def break_continued_run(pane, table, when):
    """Ctrl+C ends a run continued in the foreground: the break text, the
    prompt below the output area, which is limited again, status 130 and
    whole rows in spaltier.out."""
    pane.send("C-c")
    pane.wait_for_break()
    pane.wait_for_row(re.escape(PROMPT), "the prompt")
    check(pane.region() == (0, 23), f"the region {when}: {pane.region()}")
    pane.answer_prompt()
    pane.finish(130)
    check_csv_prefix(pane, table)


@case
def a_stopped_run_gives_the_terminal_back_and_takes_it_again(pane, tables):
    # SIGTSTP and SIGCONT from another program, under a shell without job
    # control that does not see the stop: what the terminal has meanwhile is
    # what the run gave it.
    table, pid, keys, before = start_stopped_job(pane, tables, FOREGROUND_JOB)
    wait_until(lambda: pane.region() == (0, HEIGHT - 1), "the whole region during the stop",
               timeout=10, describe=pane.describe)
    held = pane.size()
    check(pane.still_waiting(1) and pane.size() == held, "the run went on while stopped")
    os.kill(pid, signal.SIGCONT)
    wait_until(lambda: pane.mode_now() == keys, "the key reader's mode after SIGCONT",
               timeout=10, describe=pane.describe)
    pane.wait_for_size(held + 1, "spaltier.out to grow again")
    break_continued_run(pane, table, "after SIGCONT")


# Like FOREGROUND_JOB, and on SIGUSR1 the launcher takes the terminal's
# foreground for itself (as a shell does at bg), on SIGUSR2 it gives it back
# to the job (as at fg); the job's SIGCONT is the test's to send.
SWITCHING_JOB = FOREGROUND_JOB.replace(
    "with open(\"spaltier.pid\"",
    "signal.signal(signal.SIGUSR1, lambda *_: os.tcsetpgrp(0, os.getpgrp()))\n"
    "signal.signal(signal.SIGUSR2, lambda *_: os.tcsetpgrp(0, pid))\n"
    "with open(\"launcher.pid\", \"w\") as f:\n"
    "    f.write(str(os.getpid()))\n"
    "with open(\"spaltier.pid\"")


@case
def a_run_continued_in_the_background_leaves_the_terminal_alone(pane, tables):
    # Stopped, then continued while another process group has the
    # terminal's foreground: the run goes on and leaves the terminal's mode
    # alone; once it has the foreground again and is continued, it takes it.
    table, pid, keys, before = start_stopped_job(pane, tables, SWITCHING_JOB)
    with open(pane.path("launcher.pid")) as f:
        launcher = int(f.read())
    os.kill(launcher, signal.SIGUSR1)
    time.sleep(0.3)
    held = pane.size()
    os.kill(pid, signal.SIGCONT)
    pane.wait_for_size(held + 1, "spaltier.out to grow in the background")
    check(pane.still_waiting(1) and pane.mode_now() == before,
          f"the run in the background changed the terminal's mode\n{pane.describe()}")
    check(pane.region() == (0, HEIGHT - 1), f"the region in the background: {pane.region()}")
    os.kill(launcher, signal.SIGUSR2)
    time.sleep(0.3)
    os.kill(pid, signal.SIGCONT)
    wait_until(lambda: pane.mode_now() == keys, "the key reader's mode in the foreground again",
               timeout=10, describe=pane.describe)
    break_continued_run(pane, table, "in the foreground again")


def is_stopped(pid):
    """The process is stopped (state T in /proc)."""
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0] == "T"


@case
def bursts_of_stops_give_the_terminal_back_and_take_it_again_each_time(pane, tables):
    # SIGTSTP sent over and over for a while, so that signals come while the
    # run is still giving the terminal back or stopping, on every thread:
    # every stop leaves the terminal as the shell had it, every SIGCONT takes
    # it again, and a burst stops the run once.
    table, pid, keys, before = start_stopped_job(pane, tables, FOREGROUND_JOB)
    length = 0
    for length in (20, 100, 500, 2000) * 4:  # microseconds of signals
        wait_until(lambda: pane.region() == (0, HEIGHT - 1), "the whole region during the stop",
                   timeout=10, describe=pane.describe)
        check(is_stopped(pid) and pane.mode_now() == before,
              f"the stop did not give the terminal back\n{pane.describe()}")
        os.kill(pid, signal.SIGCONT)
        wait_until(lambda: pane.mode_now() == keys,
                   f"the key reader's mode after SIGCONT (the last burst {length} \u00b5s)",
                   timeout=10, describe=pane.describe)
        deadline = time.monotonic() + 0.1
        while time.monotonic() < deadline:
            check(not is_stopped(pid), f"the run stopped again by itself\n{pane.describe()}")
            time.sleep(0.01)
        until = time.perf_counter_ns() + length * 1000
        while time.perf_counter_ns() < until:
            os.kill(pid, signal.SIGTSTP)
        wait_until(lambda: is_stopped(pid), f"the stop by a burst of {length} \u00b5s",
                   timeout=10, describe=pane.describe)
    os.kill(pid, signal.SIGCONT)
    wait_until(lambda: pane.mode_now() == keys, "the key reader's mode after the last SIGCONT",
               timeout=10, describe=pane.describe)
    break_continued_run(pane, table, "after the bursts")


@case
def a_run_stopped_in_an_interactive_shell_goes_on_after_fg(pane, tables):
    # An interactive bash takes the terminal back when the job stops and
    # gives it to the job in its own mode at fg: the run must take it again,
    # after SIGTSTP, which it sees, and after SIGSTOP, which it cannot see
    # (the terminal's whole region then stays limited during the stop).
    # The shell's lines are gone from the screen at the run's next output.
    if shutil.which("bash") is None:
        return "skipped: no bash"
    for stop in (signal.SIGTSTP, signal.SIGSTOP):
        sub = Pane(pane.server, pane.binary, pane.keep)
        passed = False
        try:
            stop_in_an_interactive_shell(sub, tables, stop)
            passed = True
        finally:
            sub.close(passed)


def stop_in_an_interactive_shell(pane, tables, stop):
    name = signal.Signals(stop).name
    table = place_slower_table(pane, tables)
    pane.start("PS1='bash$ ' bash --norc --noprofile -i")
    pane.wait_for_row(r"bash\$.*", "the interactive shell")
    run = f"sh -c 'echo $$ > spaltier.pid; exec {shlex.quote(pane.binary)} slow.txt'"
    pane.send(run, literal=True)
    pane.send("Enter")
    pane.wait_for_size(CSV_BUFFER, "the first buffer of spaltier.out")
    pid = spaltier_pid(pane)
    keys = pane.mode_now()
    os.kill(pid, stop)
    pane.wait_for_row(r"\[1\]\+\s+Stopped.*", f"the shell's report of the stop by {name}")
    if stop == signal.SIGTSTP:
        check(pane.region() == (0, HEIGHT - 1), f"the region during the stop: {pane.region()}")
    pane.send("fg", "Enter")
    wait_until(lambda: pane.mode_now() == keys, f"the key reader's mode after {name} and fg",
               timeout=10, describe=pane.describe)
    held = pane.size()
    pane.wait_for_size(held + 1, "spaltier.out to grow again")
    pane.send("C-c")
    pane.wait_for_break()
    rows, at = pane.wait_for_row(re.escape(PROMPT), "the prompt")
    check(pane.region() == (0, 23), f"the region after {name} and fg: {pane.region()}")
    check(not any(row.startswith("[1]+") or row.startswith("bash$") for row in rows),
          f"the shell's lines stayed on the screen after {name} and fg\n{pane.describe()}")
    pane.answer_prompt()
    pane.wait_for_row(r"bash\$.*", "the shell after the run")
    pane.send("exit $?", "Enter")
    pane.finish(130)
    check_csv_prefix(pane, table)


@case
def a_shrunk_terminal_keeps_its_last_row_still(pane, tables):
    # The screen is full when the terminal shrinks from 25 rows to 20, which
    # resets its region: the run limits it again to rows 1 to 19.
    table = tables.slow()
    table.place(pane.folder)
    with open(pane.path("slow.txt"), "wb") as f:
        f.write(semicolon_table(100) + table.table)
    pane.start("SPALTIER slow.txt", width=80, height=25)
    pane.wait_for_size(CSV_BUFFER, "the first buffer of spaltier.out")
    check(pane.region() == (0, 23), f"the region before: {pane.region()}")
    pane.server.tmux("resize-window", "-t", pane.session, "-y", "20")
    wait_until(lambda: pane.server.tmux("display-message", "-p", "-t", pane.session,
                                        "#{pane_height}").strip() == "20", "the smaller pane",
               timeout=10, describe=pane.describe)
    pane.send("C-c")
    rows, at = pane.wait_for_row(re.escape(PROMPT), "the prompt")
    check(at == 18 and len(rows) == 19,
          f"the prompt is not on row 19 above an empty row 20\n{pane.describe()}")
    check(pane.region() == (0, 18), f"the region after the shrink: {pane.region()}")
    pane.answer_prompt()
    pane.finish(130)


@case
def a_grown_terminal_shows_the_screen_of_a_start_on_its_size(pane, tables):
    # The screen is full when the terminal grows taller (which resets its
    # region, and tmux brings rows back from its history above them): after
    # the next output the screen is as after a start on that size, the
    # output area rows 1 to 24, the break and the prompt at its foot, the
    # rows below empty.
    table = tables.slow()
    for width, height in ((80, 30), (200, 60)):
        sub = Pane(pane.server, pane.binary, pane.keep)
        passed = False
        try:
            table.place(sub.folder)
            with open(sub.path("slow.txt"), "wb") as f:
                f.write(semicolon_table(100) + table.table)
            sub.start("SPALTIER slow.txt", width=80, height=25)
            sub.wait_for_size(CSV_BUFFER, "the first buffer of spaltier.out")
            before = sub.screen()
            sub.server.tmux("resize-window", "-t", sub.session, "-x", str(width), "-y", str(height))
            wait_until(lambda: sub.server.tmux("display-message", "-p", "-t", sub.session,
                                               "#{pane_height}").strip() == str(height),
                       "the taller pane", timeout=10, describe=sub.describe)
            sub.send("C-c")
            rows, at = sub.wait_for_row(re.escape(PROMPT), "the prompt")
            # Before the break: 23 rows of warnings and values, the cursor
            # on row 24 behind the echoes not yet shown. The break's line
            # end scrolls rows 1 to 24 by one.
            check(len(before) == 23, f"the screen before the resize: {before}")
            check(rows[:22] == before[1:] and re.fullmatch(r"\.*\*Unterbrochen\*", rows[22])
                  and at == 23 and len(rows) == 24,
                  f"{width}x{height}: not the screen of a start on that size\n{sub.describe()}")
            check(sub.region() == (0, 23), f"{width}x{height}: the region {sub.region()}")
            sub.answer_prompt()
            sub.finish(130)
            passed = True
        finally:
            sub.close(passed)


def start_recorded(pane, body, before=""):
    """Starts body with every byte that the pane's programs write from then
    on recorded in raw.bin."""
    pane.start(body, before=before + "\nwhile [ ! -e go ]; do sleep 0.05; done")
    pane.server.tmux("pipe-pane", "-o", "-t", pane.session, f"cat >> {shlex.quote(pane.path('raw.bin'))}")
    with open(pane.path("go"), "w"):
        pass


def failing_table_with_a_value_shown(pane, value):
    """t.txt with one value that the console shows (it holds a semicolon);
    spaltier.out on a full device, so that the run ends with a report and
    the key wait."""
    with open(pane.path("t.txt"), "wb") as f:
        f.write(b"****\r\nName: " + value + b"\r\n")
    os.symlink("/dev/full", pane.path("spaltier.out"))


@case
def a_latin_1_terminal_gets_its_own_characters(pane, tables):
    # The locale names ISO-8859-1: umlauts arrive as its bytes, a character
    # that it lacks (the box-drawing line of byte 196) as "?".
    if shutil.which("localedef") is None:
        return "skipped: no localedef to compile a Latin-1 locale"
    locales = pane.path("locales")
    os.mkdir(locales)
    made = subprocess.run(["localedef", "-i", "de_DE", "-f", "ISO-8859-1",
                           os.path.join(locales, "de_DE.ISO-8859-1")],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
    if not os.path.isfile(os.path.join(locales, "de_DE.ISO-8859-1", "LC_CTYPE")):
        return f"skipped: localedef could not compile de_DE.ISO-8859-1: {made.stdout.strip()[:200]}"
    failing_table_with_a_value_shown(pane, b"\x84\x94\x81\xC4;x")
    start_recorded(pane, f"LOCPATH={shlex.quote(locales)} LANG=de_DE.ISO-8859-1 SPALTIER t.txt")
    wait_until(lambda: os.path.exists(pane.path("raw.bin")) and
               b"Beliebige Taste" in pane.read("raw.bin"), "the prompt", describe=pane.describe)
    pane.answer_prompt()
    pane.finish(1)
    raw = pane.read("raw.bin")
    check(b"Beliebige Taste zum Fortsetzen dr\xfccken" in raw, f"the prompt: {raw[-120:]!r}")
    check(b"\xe4\xf6\xfc?;x" in raw, f"the value: {raw!r}")


@case
def a_dumb_terminal_gets_no_screen_sequences_and_keeps_its_keys(pane, tables):
    # TERM=dumb and no TERM: not one escape sequence (no clearing, no
    # region), the lines as they come, and still the keyboard: the report is
    # answered at the key wait.
    for term in ("TERM=dumb", "unset TERM;"):
        sub = Pane(pane.server, pane.binary, pane.keep)
        passed = False
        try:
            failing_table_with_a_value_shown(sub, b"\x84;x")
            start_recorded(sub, f"{term} SPALTIER t.txt", before="echo BEFORE")
            rows, _ = sub.wait_for_row(re.escape(PROMPT), f"the prompt ({term})")
            check(sub.mode_now() != sub.mode_before(), f"{term}: the keyboard was not taken")
            check(sub.region() == (0, HEIGHT - 1), f"{term}: the region {sub.region()}")
            check(rows[0] == "BEFORE", f"{term}: the screen was cleared\n{sub.describe()}")
            sub.answer_prompt()
            sub.finish(1)
            raw = sub.read("raw.bin")
            check(b"\x1b" not in raw, f"{term}: an escape sequence: {raw!r}")
            # The terminal itself sends CR LF for LF: a line end arrives as CR CR LF.
            check(BANNER[0].encode() + b"\r\r\n" + BANNER[1].encode() in raw and
                  "\n\u00e4;x\r".encode() in raw,
                  f"{term}: the lines: {raw!r}")
            passed = True
        finally:
            sub.close(passed)


@case
def a_background_job_runs_without_touching_the_terminal(pane, tables):
    # With job control a background job is not in the terminal's foreground:
    # changing its mode would stop the job (SIGTTOU).
    with open(pane.path("t.txt"), "wb") as f:
        f.write(b"****\r\nName: Meier\r\nOrt: Bonn\r\n")
    body = ("set -m\n"
            "SPALTIER t.txt > console.txt &\n"
            "wait $!; echo $? > redirected.status\n"
            "SPALTIER t.txt &\n"
            "wait $!; echo $? > screen.status\n"
            "set +m; true")
    pane.start(body)
    pane.finish(0, timeout=30)
    for name in ("redirected.status", "screen.status"):
        check(pane.read(name) == b"0\n", f"{name}: {pane.read(name)!r}\n{pane.describe()}")
    console = pane.read("console.txt")
    check(console.endswith(b" 2 Spalten\r\n\r\nAusgegebene Zeilen: 1 \r\n"),
          f"console.txt ends {console[-80:]!r}")
    check(pane.read("spaltier.out") == b'"Name";"Ort"\r\n"Meier";"Bonn"\r\n', "spaltier.out")


@case
def row_25_stands_still_while_the_output_scrolls(pane, tables):
    # 48 lines, a report and the prompt on a screen of 80 by 25: rows 1 to
    # 24 scroll, row 25 stays empty; afterwards the terminal scrolls whole.
    with open(pane.path("t.txt"), "wb") as f:
        f.write(semicolon_table(20))
    os.symlink("/dev/full", pane.path("spaltier.out"))
    after = "i=0; while [ $i -lt 30 ]; do echo AFTER $i; i=$((i+1)); done"
    pane.start(f"SPALTIER t.txt; s=$?; {after}; (exit $s)", width=80, height=25)
    rows, at = pane.wait_for_row(re.escape(PROMPT), "the prompt")
    check(at == 23 and len(rows) == 24, f"the prompt is not on row 24 above an empty row 25\n"
          f"{pane.describe()}")
    check(rows[0] != BANNER[0] and rows[0] != "", f"rows 1 to 24 did not scroll\n{pane.describe()}")
    check(rows[at - 1] == "", f"no empty row before the prompt\n{pane.describe()}")
    pane.answer_prompt()
    pane.finish(1)
    # The last line end leaves the cursor on row 25: only a whole screen
    # scrolls there.
    rows = pane.screen()
    check(len(rows) == 24 and rows[23] == "EXIT=1" and rows[22] == "AFTER 29",
          f"the terminal did not get its whole screen back\n{pane.describe()}")


@case
def keys_sent_until_the_prompt_never_end_the_key_wait(pane, tables):
    # The run fails at its first write of spaltier.out; keys stream in from
    # before its start until the prompt stands on the screen.
    table = tables.slow()
    table.place(pane.folder)
    os.symlink("/dev/full", pane.path("spaltier.out"))
    pane.start("SPALTIER slow.txt")
    deadline = time.monotonic() + LONG
    while not any(row == PROMPT for row in pane.screen()):
        check(time.monotonic() < deadline, f"no prompt\n{pane.describe()}")
        pane.send("x" * 40, literal=True)
    rows, at = pane.wait_for_row(re.escape(PROMPT), "the prompt")
    pane.answer_prompt()
    pane.finish(1)
    check(pane.screen()[at + 1:] == ["EXIT=1"], f"a key was shown\n{pane.describe()}")


def start_echo_run(pane, spooler, table):
    """A run of a slow table with the printer echo going to a fake spooler
    (a shell command line); Ctrl+P comes once the conversion has begun."""
    table.place(pane.folder, "t.txt")
    pane.start("SPALTIER t.txt", before=pane.fake_spooler(spooler))
    pane.wait_for_row(re.escape(" 3 Spalten"), "the column count")
    pane.send("C-p")


@case
def the_echo_reaches_the_spooler(pane, tables):
    start_echo_run(pane, "cat > printed.txt", tables.medium())
    pane.finish(0)
    printed = pane.read("printed.txt")
    check(re.fullmatch(rb"[.\r\n]*Ausgegebene Zeilen: 20000 \r\n", printed) is not None,
          f"the spooler got {printed[-200:]!r}")


@case
def a_failing_spooler_is_reported(pane, tables):
    # A spooler that takes the job and then fails, and one that refuses it
    # at once: both are a device failure, at a write or at the echo's end.
    for spooler in ("cat > /dev/null; exit 3", "exit 3"):
        sub = Pane(pane.server, pane.binary, pane.keep)
        passed = False
        try:
            start_echo_run(sub, spooler, tables.medium())
            rows, prompt = sub.wait_for_row(re.escape(PROMPT), f"the prompt ({spooler})")
            reports = [i for i, row in enumerate(rows) if row.startswith("Ger\u00e4te-E/A-Fehler")]
            check(len(reports) == 1, f"{spooler}: no device error report\n{sub.describe()}")
            line = rows[reports[0]] + rows[reports[0] + 1]
            check(re.fullmatch("Ger\u00e4te-E/A-Fehler" + LOCATION, line) is not None,
                  f"{spooler}: report {line!r}")
            sub.answer_prompt()
            sub.finish(1)
            passed = True
        finally:
            sub.close(passed)


@case
def ctrl_c_after_the_echo_to_a_working_spooler_is_no_device_error(pane, tables):
    # The break has been acted on when the ending waits for the spooler: it
    # must not cut that wait short as well.
    start_echo_run(pane, "cat > printed.txt", tables.slow())
    wait_until(lambda: os.path.exists(pane.path("printed.txt")) and
               os.path.getsize(pane.path("printed.txt")) > 0, "the echo at the spooler",
               describe=pane.describe)
    pane.send("C-c")
    rows, prompt = pane.wait_for_row(re.escape(PROMPT), "the prompt")
    check(break_row(rows[:prompt], lead=".*") is not None,
          f"no break text\n{pane.describe()}")
    check(not any("Ger\u00e4te-E/A-Fehler" in row for row in rows),
          f"a device error after the break\n{pane.describe()}")
    pane.answer_prompt()
    pane.finish(130)


@case
def sigterm_with_the_echo_to_a_working_spooler_is_no_device_error(pane, tables):
    # The run ends by SIGTERM: the wait for the spooler at its end is not
    # cut short by that signal, and the spooler ends with its job.
    table = tables.slow()
    table.place(pane.folder, "t.txt")
    pane.start("sh -c 'echo $$ > spaltier.pid; exec SPALTIER t.txt'",
               before=pane.fake_spooler("cat > printed.txt"))
    pane.wait_for_row(re.escape(" 3 Spalten"), "the column count")
    pane.send("C-p")
    wait_until(lambda: os.path.exists(pane.path("printed.txt")) and
               os.path.getsize(pane.path("printed.txt")) > 0, "the echo at the spooler",
               describe=pane.describe)
    os.kill(spaltier_pid(pane), signal.SIGTERM)
    pane.finish(128 + signal.SIGTERM)
    check(not any("Ger\u00e4te-E/A-Fehler" in row for row in pane.screen()),
          f"a device error after SIGTERM\n{pane.describe()}")


@case
def a_hanging_spooler_never_holds_the_run(pane, tables):
    # The spooler reads nothing: the echo fills its pipe and would block.
    # Ctrl+C still breaks; the terminal gets its mode back before the run
    # waits for the spooler, and Ctrl+C (now the terminal's signal) ends
    # that wait too.
    with open(pane.path("t.txt"), "wb") as f:
        f.write(semicolon_table(20000))
    pane.start("SPALTIER t.txt", before=pane.fake_spooler("exec sleep 600") +
               "\necho READY; sleep 2")
    pane.wait_for_row("READY", "the shell before the run")
    pane.send("C-p")  # typed ahead: the echo is on from the start
    check(pane.still_waiting(3), f"the run ended\n{pane.describe()}")
    pane.send("C-c")
    pane.wait_for_break(lead=".*", timeout=30)
    before = pane.mode_before()
    wait_until(lambda: pane.mode_now() == before, "the terminal's mode while the spooler is awaited",
               timeout=8, describe=pane.describe)
    check(not any(row == PROMPT for row in pane.screen()), "the wait for the spooler was missing")
    pane.send("C-c")
    rows, prompt = pane.wait_for_row(re.escape(PROMPT), "the prompt", timeout=8)
    check(any(row.startswith("Ger\u00e4te-E/A-Fehler") for row in rows[prompt - 4:prompt]),
          f"no device error report before the prompt\n{pane.describe()}")
    pane.answer_prompt()
    pane.finish(130)


@case
def a_spooler_given_up_on_is_ended(pane, tables):
    # The spooler takes the whole job but does not end: after ten seconds
    # the run gives up on it with a device error, and the spooler is gone.
    start_echo_run(pane, "echo $$ > lp.pid; cat > printed.txt; exec sleep 600", tables.medium())
    rows, prompt = pane.wait_for_row(re.escape(PROMPT), "the prompt", timeout=60)
    with open(pane.path("lp.pid")) as f:
        spooler = int(f.read())
    try:
        check(any(row.startswith("Ger\u00e4te-E/A-Fehler") for row in rows[prompt - 4:prompt]),
              f"no device error report before the prompt\n{pane.describe()}")
        check(not os.path.exists(f"/proc/{spooler}"), "the spooler was left running")
    finally:
        if os.path.exists(f"/proc/{spooler}"):
            os.kill(spooler, signal.SIGKILL)
    pane.answer_prompt()
    pane.finish(1)


@case
def terminating_signals_keep_every_byte_and_give_the_terminal_back(pane, tables):
    # SIGTERM and SIGHUP at several moments: the files hold every byte
    # written so far, no copy in progress is left behind, the terminal gets
    # its mode back (checked by the pane's script), and the run ends by the
    # signal. The staging copy reads a FIFO that is fed on and on, or that
    # stalls, so that only the bounded fallback ends the run.
    table = tables.slow()
    moments = [
        ("convert-term", signal.SIGTERM, "slow.txt"),
        ("convert-hup", signal.SIGHUP, "slow.txt"),
        ("staging-term", signal.SIGTERM, "fifo"),
        ("stalled-hup", signal.SIGHUP, "fifo"),
        ("keywait-term", signal.SIGTERM, "fehlt.txt"),
    ]
    for name, _, source in moments:
        folder = os.path.join(pane.folder, name)
        os.mkdir(folder)
        if source == "slow.txt":
            table.place(folder)
        elif source == "fifo":
            os.mkfifo(os.path.join(folder, "fifo"))
    names = " ".join(f"{name}:{source}" for name, _, source in moments)
    body = (f"for moment in {names}; do\n"
            "  name=${moment%%:*}; source=${moment#*:}\n"
            f"  (cd $name && python3 -c \"{RAW_STATUS}\" SPALTIER $source)\n"
            "done; true")
    pane.start(body)
    for name, number, source in moments:
        folder = os.path.join(pane.folder, name)
        feeding = threading.Event()
        fed = threading.Event()
        feeder = None
        if source == "fifo":
            feeder = threading.Thread(target=feed_fifo, daemon=True,
                                      args=(os.path.join(folder, "fifo"), table.table,
                                            name.startswith("stalled"), feeding, fed))
            feeder.start()

        def copies():
            return [n for n in os.listdir(folder) if n.startswith("spaltier.inp.")]

        def ready():
            if source == "slow.txt":
                out = os.path.join(folder, "spaltier.out")
                return os.path.exists(out) and os.path.getsize(out) > 0
            if source == "fifo":
                # The copy has no name to look at: the staging is under way
                # once the FIFO has given its first piece.
                if fed.is_set():
                    time.sleep(0.3)
                    return True
                return False
            return os.path.exists(os.path.join(folder, "spaltier.pid")) and \
                any(row == PROMPT for row in pane.screen())

        wait_until(ready, f"the moment {name}", describe=pane.describe)
        code = signal_the_run(pane, folder, number, name)
        feeding.set()
        if feeder:
            feeder.join(30)
        check(code == str(-number), f"{name}: the run ended with {code}, not by the signal")
        check(copies() == [], f"{name}: a copy in progress was left: {copies()}")
        if source == "slow.txt":
            with open(os.path.join(folder, "spaltier.out"), "rb") as f:
                csv = f.read()
            check(len(csv) > 0 and table.csv.startswith(csv),
                  f"{name}: spaltier.out is not a prefix of the complete output")
            with open(os.path.join(folder, "spaltier.log"), "rb") as f:
                log = f.read()
            check(log == LOG_HEAD, f"{name}: spaltier.log holds {log!r}")
        if source == "fifo":
            check(not os.path.exists(os.path.join(folder, "spaltier.inp")),
                  f"{name}: a working copy was placed")
    pane.finish(0)


@case
def a_crash_gives_the_terminal_back_and_ends_by_its_signal(pane, tables):
    # The signals of a crash, sent while a run converts with the keyboard
    # taken and rows 1 to 24 scrolling: each run ends by its signal, and the
    # terminal has its mode (checked by the pane's script) and its whole
    # screen back (the lines after the runs scroll the whole screen).
    table = tables.slow()
    crashes = [signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE, signal.SIGILL, signal.SIGABRT]
    for number in crashes:
        folder = pane.path(number.name)
        os.mkdir(folder)
        table.place(folder)
    names = " ".join(number.name for number in crashes)
    after = "i=0; while [ $i -lt 30 ]; do echo AFTER $i; i=$((i+1)); done"
    body = (f"ulimit -c 0; for name in {names}; do\n"
            f"  (cd $name && python3 -c \"{RAW_STATUS}\" SPALTIER slow.txt)\n"
            f"done; {after}; true")
    pane.start(body, width=80, height=25)
    for number in crashes:
        folder = pane.path(number.name)

        def converting():
            out = os.path.join(folder, "spaltier.out")
            return os.path.exists(os.path.join(folder, "spaltier.pid")) and \
                os.path.exists(out) and os.path.getsize(out) > 0

        wait_until(converting, f"the conversion before {number.name}", describe=pane.describe)
        code = signal_the_run(pane, folder, number, number.name)
        check(code == str(-number), f"{number.name}: the run ended with {code}, not by the signal")
    pane.finish(0)
    rows = pane.screen()
    check(len(rows) == 24 and rows[23] == "EXIT=0" and rows[22] == "AFTER 29",
          f"the terminal did not get its whole screen back\n{pane.describe()}")


@case
def usage_and_version_leave_the_screen_and_keys_typed_ahead_alone(pane, tables):
    # The line "abc" is typed before the two calls start; it belongs to what
    # reads the terminal after them.
    body = ("echo vorher\n"
            "read go\n"
            "SPALTIER --help; SPALTIER --version\n"
            "read typed; echo \"$typed\" > typed.txt")
    pane.start(body)
    pane.wait_for_row("vorher", "the shell's first line")
    pane.send("go", "Enter", "abc", "Enter")
    wait_until(lambda: os.path.exists(pane.path("typed.txt")),
               "the line typed ahead, read after the calls", timeout=20,
               describe=pane.describe)
    pane.finish(0, timeout=30)
    check(pane.read("typed.txt") == b"abc\n", f"typed ahead: {pane.read('typed.txt')!r}")
    rows = pane.screen()
    check(rows[0] == "vorher", f"the screen was cleared\n{pane.describe()}")
    check(any(r.startswith("Aufruf: spaltier [NAME] [/sort]") for r in rows) and BANNER[1] in rows,
          f"no usage or version line\n{pane.describe()}")
    check(BANNER[2] not in rows, f"the usage showed the banner\n{pane.describe()}")


def feed_fifo(path, data, stall, done, fed=None):
    """Writes data into a FIFO in pieces, on and on until done is set; with
    stall, one piece only and then nothing more until done. fed is set once
    the first piece is written."""
    try:
        with open(path, "wb") as fifo:
            at = 0
            while not done.is_set():
                if not stall or at == 0:
                    piece = data[at % len(data):at % len(data) + 65536]
                    fifo.write(piece)
                    fifo.flush()
                    at += len(piece)
                    if fed is not None:
                        fed.set()
                time.sleep(0.02)
    except (BrokenPipeError, OSError):
        pass


@case
def no_thread_for_the_key_reader_is_a_startup_failure(pane, tables):
    # Under a process limit of one the key reader's thread cannot start.
    # root is not bound by the limit: the run then goes to the user nobody.
    for tool in ("prlimit", "setpriv"):
        if shutil.which(tool) is None:
            return f"skipped: {tool} is missing"
    # A sanitizer's leak check at the exit needs a thread of its own.
    limited = "prlimit --nproc=1:1 env ASAN_OPTIONS=detect_leaks=0 SPALTIER t.txt"
    if os.geteuid() == 0:
        try:
            import grp
            import pwd
            pwd.getpwnam("nobody")
            group = grp.getgrgid(pwd.getpwnam("nobody").pw_gid).gr_name
        except KeyError:
            return "skipped: no user nobody to run under a process limit"
        os.chmod(pane.folder, 0o777)
        # nobody may not reach the build folder (a checkout under /root): it
        # runs a copy of the program in the case's folder.
        copy = pane.path("spaltier")
        shutil.copy2(pane.binary, copy)
        os.chmod(copy, 0o755)
        limited = limited.replace("SPALTIER", shlex.quote(copy))
        limited = f"setpriv --reuid=nobody --regid={group} --clear-groups {limited}"
    with open(pane.path("t.txt"), "wb") as f:
        f.write(b"****\r\nName: Meier\r\n")
    pane.start(limited)
    pane.finish(1)
    rows = pane.screen()
    check(rows[-2:] == ["Fehler w\u00e4hrend der Laufzeitinitialisierung", "EXIT=1"],
          f"no start-up failure\n{pane.describe()}")
    check(not os.path.exists(pane.path("spaltier.inp")), "the run began")


# ---- Main ----------------------------------------------------------------------------


class Tables:
    """Tables made once and shared by the cases."""

    def __init__(self):
        self._slow = None
        self._medium = None
        self._slower = None

    def slow(self):
        if self._slow is None:
            self._slow = SlowTable(20000)
        return self._slow

    def medium(self):
        """A slow table that converts within a second or so."""
        if self._medium is None:
            self._medium = SlowTable(20000, chain=130)
        return self._medium

    def slower(self):
        if self._slower is None:
            self._slower = SlowTable(20000, chain=400)
        return self._slower


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--keep", action="store_true", help="keep the folders of passed cases")
    parser.add_argument("cases", nargs="*")
    options = parser.parse_args()
    binary = os.path.abspath(options.binary)
    chosen = [c for c in CASES if not options.cases or c.__name__ in options.cases]
    if shutil.which("tmux") is None:
        print(f"0 passed, 0 failed, {len(chosen)} skipped (no tmux)")
        return 77

    passed = failed = skipped = 0
    tables = Tables()
    server = Server()
    try:
        for function in chosen:
            pane = Pane(server, binary, options.keep)
            started = time.monotonic()
            ok = False
            try:
                note = function(pane, tables)
                ok = True
                if note:
                    skipped += 1
                    print(f"SKIP {function.__name__}: {note}", flush=True)
                else:
                    passed += 1
                    print(f"PASS {function.__name__} ({time.monotonic() - started:.1f} s)",
                          flush=True)
            except Failure as failure:
                failed += 1
                print(f"FAIL {function.__name__}: {failure}", flush=True)
            except Exception:
                failed += 1
                print(f"FAIL {function.__name__}:\n{traceback.format_exc()}", flush=True)
            finally:
                pane.close(ok)
    finally:
        server.close()
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

"""spaltier on a real terminal: what the cases of each concern share.

Each case runs spaltier in a fresh folder inside a pane of a private tmux
server, types keys with send-keys and reads the screen with capture-pane. The
pane runs a small shell script that records the terminal's mode (stty -g)
before and after spaltier and the exit status, so every case also proves that
the terminal got its mode back. Waits poll the screen or a file up to a
generous deadline; nothing is assumed to have happened after a fixed sleep.

The cases live in one file for each concern (screen_test.py, keys_test.py,
jobs_test.py, printer_test.py, endings_test.py); each runs as

    <concern>_test.py --binary PATH [--keep] [case ...]

and exits 77 when tmux is missing, 1 when a case failed.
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
    """Registers a case of the file that runs (main runs them)."""
    CASES.append(function)
    return function


def semicolon_table(entries):
    """A table whose every value holds a semicolon: two console lines an
    entry (the warning and the value)."""
    return b"".join(b"****\r\nName: a;%d\r\n" % i for i in range(entries))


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


def run_cases(chosen, binary, keep, given):
    """Runs each chosen case on a pane of its own of one tmux server, with
    given as its second argument; a case that returns a text is skipped with
    it. Prints a line for each case and the counts; gives the exit status."""
    passed = failed = skipped = 0
    server = Server()
    try:
        for function in chosen:
            pane = Pane(server, binary, keep)
            started = time.monotonic()
            ok = False
            try:
                note = function(pane, given)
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


def main():
    parser = argparse.ArgumentParser(
        description=(sys.modules["__main__"].__doc__ or __doc__).splitlines()[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--keep", action="store_true", help="keep the folders of passed cases")
    parser.add_argument("cases", nargs="*")
    options = parser.parse_args()
    binary = os.path.abspath(options.binary)
    chosen = [c for c in CASES if not options.cases or c.__name__ in options.cases]
    if shutil.which("tmux") is None:
        print(f"0 passed, 0 failed, {len(chosen)} skipped (no tmux)")
        return 77

    return run_cases(chosen, binary, options.keep, Tables())

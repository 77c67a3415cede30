#!/usr/bin/env python3
"""spaltier.exe on a console window: under Wine, in a pane of tmux.

Wine started on a terminal gives the program a console on that terminal,
with the console's modes and keys. The cases run the Windows build there,
with the panes, waits and checks of terminal_support.py: the console's
QuickEdit while the run writes into the window (with the keyboard, or with
its input redirected), Ctrl+C while the table is read from the console
(CON), and a console that refuses the control sequences.

Usage: wine_console_test.py --build BUILD [--keep] [case ...]
(BUILD: the Windows build's folder, with spaltier.exe, spaltier_pieces.exe,
console_mode.exe and wine-prefix). Exits 77 when tmux or Wine is missing, 1
when a case failed.
"""

import argparse
import os
import re
import shlex
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal_support import (BANNER, BREAK_TEXT, HEIGHT, PROMPT,  # noqa: E402
                              check, run_cases, wait_until)

WINDOWS_BANNER = BANNER[:2] + ["Anleitung: ANLEITUNG.TXT neben spaltier.exe, Kurzhilfe: spaltier /?"]
QUICK_EDIT = 0x40


class Build:
    def __init__(self, folder):
        self.folder = os.path.abspath(folder)

    def windows_path(self, name):
        """The program's path as Wine's drive Z: names it."""
        return "Z:" + os.path.join(self.folder, name).replace("/", "\\")

    def wine(self):
        """What the pane's script sets before it starts Wine."""
        prefix = shlex.quote(os.path.join(self.folder, "wine-prefix"))
        return (f"WINEPREFIX={prefix} WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='; "
                "export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES")


CASES = []


def case(function):
    CASES.append(function)
    return function


def read_words(pane, name):
    """The words of a file of the case's folder; none while it is missing."""
    try:
        with open(pane.path(name)) as f:
            return f.read().split()
    except FileNotFoundError:
        return []


def start_watched_run(pane, build, arguments):
    """Starts spaltier.exe with arguments on one console under cmd: QuickEdit
    switched on before it (before.txt), a watcher of the input mode beside it
    (modes.txt), the mode once more after it (after.txt). The pane's script
    waits for the watcher and ends with the run's status."""
    mode = build.windows_path("console_mode.exe")
    line = (f"{mode} quickedit > before.txt & start /b {mode} watch modes.txt 120 & "
            f"{build.windows_path('spaltier.exe')} {arguments} & {mode} show > after.txt & "
            "echo.> watch.end")
    body = (f"wine cmd /c {shlex.quote(line)}; s=$?\n"
            "while [ ! -f watch.done ]; do sleep 0.1; done\n(exit $s)")
    pane.start(body, before=build.wine())


@case
def quickedit_is_off_while_the_run_has_the_keyboard_and_on_again_after(pane, build):
    # cmd runs everything on one console: QuickEdit switched on, a watcher
    # of the input mode beside the run, the run (a stop, so that it waits
    # for a key), then the mode once more. The script waits for the watcher.
    start_watched_run(pane, build, "fehlt.txt")
    pane.wait_for_row(re.escape(PROMPT), "the prompt of the key wait")
    before = int(read_words(pane, "before.txt")[0], 16)
    check(before & QUICK_EDIT, f"QuickEdit could not be switched on: mode {before:x}")

    # The mode while the run waits for its key: the watcher's last line.
    def during():
        modes = read_words(pane, "modes.txt")
        return modes and modes[-1] != "gone" and not int(modes[-1], 16) & QUICK_EDIT

    wait_until(during, "a mode without QuickEdit during the run", timeout=10,
               describe=lambda: f"modes seen: {read_words(pane, 'modes.txt')}")
    pane.answer_prompt()
    pane.finish(0)
    after = int(read_words(pane, "after.txt")[0], 16)
    check(after == before, f"mode after the run {after:x}, before it {before:x}")


@case
def quickedit_is_off_while_the_run_writes_into_the_window_with_its_input_redirected(pane, build):
    # The keyboard is not the run's, the window is: a run that shows a
    # semicolon warning for each of many values, watched as above.
    with open(pane.path("t.txt"), "wb") as f:
        f.write(b"".join(b"****\r\nName: a;%d\r\n" % i for i in range(3000)))
    start_watched_run(pane, build, "t.txt < NUL")
    pane.finish(0)
    before = int(read_words(pane, "before.txt")[0], 16)
    check(before & QUICK_EDIT, f"QuickEdit could not be switched on: mode {before:x}")
    modes = [int(m, 16) for m in read_words(pane, "modes.txt") if m != "gone"]
    check(any(not m & QUICK_EDIT for m in modes), f"QuickEdit on all through the run: {modes}")
    after = int(read_words(pane, "after.txt")[0], 16)
    check(after == before, f"mode after the run {after:x}, before it {before:x}")
    with open(pane.path("spaltier.out"), "rb") as f:
        check(f.read().count(b"\r\n") == 3001, "spaltier.out is not whole")


@case
def ctrl_c_breaks_a_run_that_reads_its_table_from_the_console(pane, build):
    # The table typed into the console itself; Ctrl+C amid it, with no key
    # after it, breaks the run at once, where the read would otherwise wait
    # for the end of the input (Ctrl+Z Enter) or at least the next key.
    pane.start(f"wine {shlex.quote(os.path.join(build.folder, 'spaltier.exe'))} CON",
               before=build.wine())
    pane.wait_for_row(re.escape('Datei: "CON"'), "the name line")
    pane.send("***", literal=True)
    pane.send("Enter")
    pane.send("Name: b", literal=True)
    pane.send("Enter")
    # The lines are read, and the read waits for more (the run has to take
    # some time here).
    check(pane.still_waiting(1.0), f"the run ended while its table was typed\n{pane.describe()}")
    pane.send("C-c")
    rows, at = pane.wait_for_row(re.escape(BREAK_TEXT), "the break text", timeout=20)
    check(rows[:len(WINDOWS_BANNER) + 1] == WINDOWS_BANNER + ['Datei: "CON"'],
          f"screen does not begin as expected\n{pane.describe()}")
    pane.wait_for_row(re.escape(PROMPT), "the prompt of the key wait")
    pane.answer_prompt()
    pane.finish(130)
    left = sorted(n for n in os.listdir(pane.folder) if n.startswith("spaltier."))
    check(left == [], f"files left behind: {left}")


@case
def a_console_without_control_sequences_is_shown_the_lines_as_they_come(pane, build):
    # The test build takes the console as one that refuses the control
    # sequences (SPALTIER_NO_SCREEN_CONTROL). Both runs stop at the missing
    # table and wait for a key: the first, on the console as it is, clears
    # the screen and keeps the last row still; the second clears nothing and
    # leaves the scrolling whole.
    program = shlex.quote(os.path.join(build.folder, "spaltier_pieces.exe"))
    # (The pane's body would take the variable's name for the program's.)
    refused = "refused() { SPALTIER_NO_SCREEN_CONTROL=1 \"$@\"; }"
    pane.start(f"echo VORHER; wine {program} fehlt.txt; echo VORHER; "
               f"refused wine {program} fehlt.txt",
               before=f"{build.wine()}\n{refused}")
    stop = ['Datei: "FEHLT.TXT"', "Datei FEHLT.TXT ist nicht vorhanden!"]
    rows, _ = pane.wait_for_row(re.escape(PROMPT), "the prompt of the first run")
    check(rows[:len(WINDOWS_BANNER) + 2] == WINDOWS_BANNER + stop,
          f"the first run did not clear the screen\n{pane.describe()}")
    check(pane.region() == (0, 23), f"region {pane.region()} in the first run")
    pane.answer_prompt()
    pane.wait_for_row("VORHER", "the line before the second run")

    # The second run's prompt: below the first one's, or alone on a screen
    # that the run cleared.
    def second_prompt():
        rows = pane.screen()
        shown = rows and rows[-1] == PROMPT and (rows.count(PROMPT) == 2 or "VORHER" not in rows)
        return shown and rows

    shown = wait_until(second_prompt, "the prompt of the second run", describe=pane.describe)
    second = shown[shown.index(PROMPT) + 1:] if shown.count(PROMPT) == 2 else shown
    expected = ["VORHER"] + WINDOWS_BANNER + stop
    check(second[:len(expected)] == expected,
          f"the second run's lines are not as they came\n{pane.describe()}")
    check(pane.region() == (0, HEIGHT - 1), f"region {pane.region()} in the second run")
    pane.answer_prompt()
    pane.finish(1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--keep", action="store_true", help="keep the folders of passed cases")
    parser.add_argument("cases", nargs="*")
    options = parser.parse_args()
    build = Build(options.build)
    chosen = [c for c in CASES if not options.cases or c.__name__ in options.cases]
    if shutil.which("tmux") is None or shutil.which("wine") is None:
        print(f"0 passed, 0 failed, {len(chosen)} skipped (no tmux or no Wine)")
        return 77

    return run_cases(chosen, "", options.keep, build)


if __name__ == "__main__":
    sys.exit(main())

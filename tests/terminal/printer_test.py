#!/usr/bin/env python3
"""spaltier on a real terminal: the printer echo (Ctrl+P) and its spooler:
missing, working, failing, hanging, given up on.

Usage: printer_test.py --binary PATH [--keep] [case ...] (see terminal_support.py)
"""

import os
import re
import shutil
import signal
import sys

from terminal_support import *  # noqa: F401,F403 the helpers every case uses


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


if __name__ == "__main__":
    sys.exit(main())

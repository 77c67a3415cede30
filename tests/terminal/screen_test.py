#!/usr/bin/env python3
"""spaltier on a real terminal: the screen: the character set, a dumb terminal,
the last row, scrolling, the usage and version lines.

Usage: screen_test.py --binary PATH [--keep] [case ...] (see terminal_support.py)
"""

import os
import re
import shlex
import shutil
import subprocess
import sys

from terminal_support import *  # noqa: F401,F403 the helpers every case uses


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


if __name__ == "__main__":
    sys.exit(main())

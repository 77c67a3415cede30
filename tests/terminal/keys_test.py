#!/usr/bin/env python3
"""spaltier on a real terminal: the keys while the run goes on: Ctrl+C, Ctrl+S,
keys typed ahead, a pager behind the run, the key reader.

Usage: keys_test.py --binary PATH [--keep] [case ...] (see terminal_support.py)
"""

import os
import re
import shlex
import shutil
import sys
import time

from terminal_support import *  # noqa: F401,F403 the helpers every case uses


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


if __name__ == "__main__":
    sys.exit(main())

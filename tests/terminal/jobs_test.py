#!/usr/bin/env python3
"""spaltier on a real terminal: job control and resizing: a run stopped,
continued in the background or the foreground, run as a background job,
bursts of stops, a terminal that shrinks or grows.

Usage: jobs_test.py --binary PATH [--keep] [case ...] (see terminal_support.py)
"""

import os
import re
import shlex
import shutil
import signal
import sys
import time

from terminal_support import *  # noqa: F401,F403 the helpers every case uses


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


if __name__ == "__main__":
    sys.exit(main())

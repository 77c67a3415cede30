#!/usr/bin/env python3
"""spaltier on a real terminal: the endings: the report and its key wait,
redirected streams, a failure while closing, signals, a crash, a run whose
terminal output is stopped.

Usage: endings_test.py --binary PATH [--keep] [case ...] (see terminal_support.py)
"""

import os
import re
import signal
import sys
import threading
import time

from terminal_support import *  # noqa: F401,F403 the helpers every case uses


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


if __name__ == "__main__":
    sys.exit(main())

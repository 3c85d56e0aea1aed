"""What only fogfix.exe under wine shows, beyond the case tables.

A Ctrl-C never ends the run with the status of success before the names
are written, and never in the middle of the rewrite step; the console's
close, logoff and shutdown events wait for the step as well. Each of them
ends the run with 0 when the five names are on the disk and with
STATUS_CONTROL_C_EXIT otherwise:

- during the scan, before any name is written: the archive as it was;
- during the second of the five writes: all five names renamed, and
  nothing on the console;
- at the confirmation: the archive patched.

Wine takes SIGINT as the console's Ctrl-C event; the other events come as
Windows sends them, through console_event.exe. A preloaded library holds
up the chosen read or write of doom.wad until the test lets it go on, and
the event comes while it waits.

While fogfix works on doom.wad, no other program can open it for writing
(open_for_writing.exe tries), and a doom.wad that another program holds
open for writing is one fogfix cannot open.

The answer to the command line, a refusal on standard error or the help on
standard output, that waits for a pipe nobody reads is ended by Ctrl-C,
Ctrl-Break and the console's close event at once, with STATUS_CONTROL_C_EXIT,
and doom.wad as it was.

Started from cmd with one of cmd's separators glued to its name
(fogfix,--dry-run  fogfix;/?  fogfix=/?), fogfix takes what follows as its
arguments, as it does after a blank: it refuses or answers, and never
patches doom.wad.

  python3 wine_only_test.py path/to/fogfix.exe path/to/slow_file_shim.so \
      path/to/windows_programs

Exit status 77 (skipped) when wine or the program is missing."""

import fcntl
import os
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "cases"))
sys.path.insert(0, os.path.join(HERE, "..", "casetable"))

import target_wine  # noqa: E402
from wine_interference import (end, held_call_mark, held_for_writing,  # noqa: E402
                               other_writer_status, send_console_event, wait_until)
from fogfix_cases import FIVE, FIVE_WAD, HELP, SUCCESS, refusal, renamed  # noqa: E402
from release import crlf  # noqa: E402

SKIPPED = 77
# STATUS_CONTROL_C_EXIT, 0xC000013A, as its low eight bits reach a POSIX parent.
CTRL_C_EXIT = 0x3A
FIVE_PATCHED = renamed(FIVE_WAD, *FIVE)

CTRL_C = "Ctrl-C"
CTRL_BREAK = "Ctrl-Break"
# The console control events Windows sends when the console window is
# closed, the user logs off and the system shuts down.
CONSOLE_EVENTS = {"close": 2, "logoff": 5, "shutdown": 6}
# The calls held. The scan is held until the run has ended: the event alone
# must end it there. The second write is held for two seconds, in which the
# Ctrl-C that wine makes of SIGINT lands; or, for the console's other events,
# whose handler waits in the program, until the event's thread is in the
# program, and the step must then go on to its end.
SCAN = {"SLOW_FILE_CALL": "read", "SLOW_FILE_NTH": "1", "SLOW_FILE_UNTIL_GONE": "1"}
SECOND_WRITE = {"SLOW_FILE_CALL": "write", "SLOW_FILE_NTH": "2"}
SECOND_WRITE_TO_THE_EVENT = {**SECOND_WRITE, "SLOW_FILE_UNTIL_GONE": "1"}

# Where the event lands (None: at the confirmation, where the program waits
# anyway), which event, the archive after it, the console text and the
# exit status.
MOMENTS = [
    ("scan", SCAN, CTRL_C, FIVE_WAD, b"", CTRL_C_EXIT),
    ("second write", SECOND_WRITE, CTRL_C, FIVE_PATCHED, b"", 0),
    ("confirmation", None, CTRL_C, FIVE_PATCHED, SUCCESS, 0),
    ("scan", SCAN, "close", FIVE_WAD, b"", CTRL_C_EXIT),
    *[("second write", SECOND_WRITE_TO_THE_EVENT, event, FIVE_PATCHED, b"", 0)
      for event in CONSOLE_EVENTS],
    ("confirmation", None, "close", FIVE_PATCHED, SUCCESS, 0),
]


def threads_of(pid):
    """How many threads the process has; 0 once it has gone."""
    try:
        return len(os.listdir(f"/proc/{pid}/task"))
    except OSError:
        return 0


def send(session, helpers, run, event):
    if event == CTRL_C:
        os.kill(run.pid, signal.SIGINT)
        return
    number = 1 if event == CTRL_BREAK else CONSOLE_EVENTS[event]
    send_console_event(session, helpers, "fogfix.exe", number)


def event_at(session, program, shim, helpers, folder, moment):
    name, slow, event, archive_after, text, expected_status = moment
    what = f"{event} at the {name}"
    archive = os.path.join(folder, "doom.wad")
    with open(archive, "wb") as f:
        f.write(FIVE_WAD)
    with held_call_mark(os.path.join(folder, "waiting")) as mark, \
            tempfile.TemporaryFile() as output:
        env = dict(session.env)
        if slow is not None:
            env.update(slow, LD_PRELOAD=shim, SLOW_FILE_NAME="/doom.wad", SLOW_FILE_MARK=mark)
        run = subprocess.Popen([target_wine.wine(), program], stdin=subprocess.PIPE,
                               stdout=output, stderr=subprocess.DEVNULL, cwd=folder, env=env)
        try:
            if slow is None:
                wait_until(lambda: os.fstat(output.fileno()).st_size >= len(SUCCESS),
                           "confirmation prompt")
            else:
                wait_until(lambda: os.path.exists(mark), "wait in the chosen call")
            threads = threads_of(run.pid)
            send(session, helpers, run, event)
            if slow is SECOND_WRITE_TO_THE_EVENT:
                wait_until(lambda: run.poll() is not None or threads_of(run.pid) > threads,
                           "thread of the event")
                os.remove(mark)
            status = run.wait(timeout=30)
        finally:
            end(run)
            run.stdin.close()
        output.seek(0)
        shown = output.read()
    with open(archive, "rb") as f:
        after = f.read()
    assert status == expected_status, f"{what}: exit status {status}"
    assert shown == text, f"{what}: console {shown!r}"
    assert after == archive_after, f"{what}: the archive is not as it should be"


# The arguments and the stream their answer goes to.
BLOCKED_ANSWERS = [
    (["--dry-run"], "stderr"),
    (["--help"], "stdout"),
]


def full_pipe():
    """A pipe that already holds all it can take, and nobody reads."""
    reading, writing = os.pipe()
    os.set_blocking(writing, False)
    filler = b"\0" * fcntl.fcntl(writing, fcntl.F_GETPIPE_SZ)
    try:
        while True:
            os.write(writing, filler)
    except BlockingIOError:
        pass
    os.set_blocking(writing, True)
    return reading, writing


def waits_in_pipe_write(pid):
    """True while a thread of the process waits in a write into a pipe."""
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return False
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/wchan") as f:
                if "pipe_write" in f.read():
                    return True
        except OSError:
            pass
    return False


def blocked_answers(session, helpers, program, folder):
    archive = os.path.join(folder, "doom.wad")
    for arguments, stream in BLOCKED_ANSWERS:
        for event in (CTRL_C, CTRL_BREAK, "close"):
            what = f"{event} at {' '.join(arguments)} waiting for its {stream}"
            with open(archive, "wb") as f:
                f.write(FIVE_WAD)
            reading, writing = full_pipe()
            try:
                run = subprocess.Popen([target_wine.wine(), program, *arguments],
                                       stdin=subprocess.PIPE, cwd=folder, env=session.env,
                                       **{"stdout": subprocess.DEVNULL,
                                          "stderr": subprocess.DEVNULL, stream: writing})
                try:
                    wait_until(lambda: run.poll() is not None or waits_in_pipe_write(run.pid),
                               "write into the full pipe")
                    send(session, helpers, run, event)
                    try:
                        status = run.wait(timeout=30)
                    except subprocess.TimeoutExpired:
                        status = "none after 30 s"
                finally:
                    end(run)
                    run.stdin.close()
            finally:
                os.close(reading)
                os.close(writing)
            assert status == CTRL_C_EXIT, f"{what}: exit status {status}"
            with open(archive, "rb") as f:
                assert f.read() == FIVE_WAD, f"{what}: doom.wad changed"


def other_writers(session, program, shim, helpers, folder):
    """Another program's open for writing, while fogfix is held in its scan,
    is refused; and an archive another program holds open for writing is
    one fogfix cannot open, and leaves as it was."""
    archive = os.path.join(folder, "doom.wad")
    with open(archive, "wb") as f:
        f.write(FIVE_WAD)
    with held_call_mark(os.path.join(folder, "waiting")) as mark:
        env = dict(session.env, **SCAN, LD_PRELOAD=shim, SLOW_FILE_NAME="/doom.wad",
                   SLOW_FILE_MARK=mark)
        run = subprocess.Popen([target_wine.wine(), program], stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=folder,
                               env=env)
        try:
            wait_until(lambda: os.path.exists(mark), "wait in the scan")
            other = other_writer_status(session, helpers, folder, "doom.wad")
            os.remove(mark)
            run.communicate(b"yes\n", timeout=30)
        finally:
            end(run)
    assert other == 1, f"another program opened doom.wad for writing: {other}"
    assert run.returncode == 0, f"exit status {run.returncode} beside the refused writer"

    with open(archive, "wb") as f:
        f.write(FIVE_WAD)
    with held_for_writing(session, helpers, folder, "doom.wad"):
        result = subprocess.run([target_wine.wine(), program], input=b"yes\n",
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, cwd=folder,
                                env=session.env, timeout=60)
    assert result.stdout == b"ERROR : cannot find doom.wad file.\r\n", \
        f"beside another writer: {result.stdout!r}"
    assert result.returncode == 255, f"beside another writer: exit status {result.returncode}"
    with open(archive, "rb") as f:
        assert f.read() == FIVE_WAD, "beside another writer: the archive changed"


# What cmd runs, and the standard output, standard error and exit status.
GLUED_BY_CMD = [
    ("fogfix,--dry-run", b"", crlf(refusal(b"--dry-run", b" or fogfix /?")), 255),
    ("fogfix;/?", crlf(HELP), b"", 0),
    ("fogfix=/?", crlf(HELP), b"", 0),
]


def cmd_separators(session, program, folder):
    shutil.copy(program, os.path.join(folder, "fogfix.exe"))
    archive = os.path.join(folder, "doom.wad")
    for line, stdout, stderr, status in GLUED_BY_CMD:
        with open(archive, "wb") as f:
            f.write(FIVE_WAD)
        result = subprocess.run([target_wine.wine(), "cmd", "/c", line], input=b"yes\r\n",
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=folder,
                                env=session.env, timeout=60)
        assert (result.stdout, result.stderr) == (stdout, stderr), \
            f"{line}: {result.stdout!r} {result.stderr!r}"
        assert result.returncode == status, f"{line}: exit status {result.returncode}"
        with open(archive, "rb") as f:
            assert f.read() == FIVE_WAD, f"{line}: doom.wad changed"


def main():
    program, shim, helpers = (os.path.abspath(p) for p in sys.argv[1:])
    unavailable = target_wine.unavailable([program])
    if unavailable:
        print(f"skipped: {unavailable}")
        return SKIPPED
    with tempfile.TemporaryDirectory(prefix="fogfix-wine-") as folder:
        work = os.path.join(folder, "work")
        os.mkdir(work)
        with target_wine.Session(os.path.join(folder, "wine")) as session:
            for moment in MOMENTS:
                event_at(session, program, shim, helpers, work, moment)
            other_writers(session, program, shim, helpers, work)
            blocked_answers(session, helpers, program, work)
            cmd_separators(session, program, work)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""Ctrl-C (SIGINT) for lmpview at every call it makes, as if it came from
outside at that very moment:

  every call    of the clean run: status 255, no report, no text twice, and
                every demo as it was or changed at offset 8 alone
  the report    at every console write of a run that fails: 255 before the
                handlers are given back, and after that the whole report
                with the failure code; never killed by the signal
  waits         just before a console read or write that waits, and while
                a demo open, read, write or commit waits on a device that
                does not answer: 255 at once, never a wait that goes on
  half written  on a terminal, after a console write that put out only half
                of its text, at the write of the other half: the screen
                shows the first half once and nothing after it

usage: lmpview_signals.py LMPVIEW FAULT_SHIM
"""

import errno
import os
import signal
import subprocess
import sys
import tempfile
import termios
import time

from fault_run import Tally, check_tools, lay_out, logged_calls, run, shim_environment
from lmpview_faults import EDITED, FILES, REPORT, STDIN

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lmpview"))
from terminal import received as terminal_output  # noqa: E402

KINDS = ["open", "file_read", "file_write", "commit", "close", "console_read", "console_write",
         "console_commit"]
# A failure found with text still buffered, so that its report follows a
# last hand-over of that text.
FAILURE = ("commit", 1, errno.EIO)
FAILURE_CODE = 160
WAITED_ON = 10


def demo_problems(files):
    return [f"{name} neither unchanged nor as the clean run left it"
            for name, original in FILES.items() if files[name] not in (original, EDITED[name])]


def ended_by_ctrl_c(outcome, before):
    """Status 255, no report, and only text the run without Ctrl-C wrote
    too, in its order: none of it twice."""
    if outcome.hung:
        return ["hung"]
    if outcome.killed_by is not None:
        return [f"killed by signal {outcome.killed_by}"]
    problems = []
    if outcome.status != 255:
        problems.append(f"exit status {outcome.status}, expected 255")
    if b"Runtime error" in outcome.stdout:
        problems.append("a failure report after Ctrl-C")
    if not before.startswith(outcome.stdout):
        problems.append(f"output not the clean run's: {outcome.stdout[-60:]!r}")
    return problems + demo_problems(outcome.files)


def at_every_call(program, shim, tally):
    clean = run(program, shim, FILES, STDIN)
    missing = [kind for kind in KINDS if clean.count(kind) == 0]
    if clean.status != 0 or missing:
        return [f"clean run: status {clean.status}, no calls of {missing}"]
    for kind in KINDS:
        for nth in range(1, clean.count(kind) + 1):
            sigint = (kind, nth, signal.SIGINT)
            outcome = run(program, shim, FILES, STDIN, signal=sigint)
            tally.record(sigint, ended_by_ctrl_c(outcome, clean.stdout))
    return []


def during_the_report(program, shim, tally):
    failed = run(program, shim, FILES, STDIN, FAILURE)
    if failed.status != FAILURE_CODE or REPORT.search(failed.stdout) is None:
        return [f"the failing run gave status {failed.status}: {failed.stdout[-60:]!r}"]
    writes = failed.count("console_write")
    for nth in range(1, writes + 1):
        sigint = ("console_write", nth, signal.SIGINT)
        outcome = run(program, shim, FILES, STDIN, FAILURE, signal=sigint)
        if outcome.status == FAILURE_CODE and outcome.stdout == failed.stdout:
            problems = []
        else:
            problems = ended_by_ctrl_c(outcome, failed.stdout)
        # The last write is the report's line end.
        if nth == writes and outcome.status != FAILURE_CODE:
            problems.append("Ctrl-C during the report took the place of its code")
        tally.record(sigint, problems)
    return []


def full_terminal():
    """A terminal nobody reads, filled until it takes nothing more: the
    first write to it waits."""
    master, terminal = os.openpty()
    filler = os.open(os.ttyname(terminal), os.O_WRONLY | os.O_NOCTTY | os.O_NONBLOCK)
    # Big pieces first, then single bytes into the room they leave.
    for piece in (b"x" * 4096, b"x"):
        try:
            while True:
                os.write(filler, piece)
        except BlockingIOError:
            pass
    os.close(filler)
    return master, terminal


def ends_at_once(process):
    try:
        status = process.wait(WAITED_ON)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return ["still waiting after Ctrl-C"]
    return [] if status == 255 else [f"exit status {status}, expected 255"]


def just_before_a_wait(program, shim, folder, kind):
    """Ctrl-C comes right before a console read of input that never comes,
    or a write to a terminal that takes nothing."""
    log = os.path.join(folder, f".{kind}.log")
    env = shim_environment(shim, log, signal=(kind, 1, signal.SIGINT))
    input_end, typing_end = os.pipe()
    master, terminal = full_terminal() if kind == "console_write" else (None, None)
    try:
        process = subprocess.Popen([program], stdin=input_end,
                                   stdout=terminal if terminal else subprocess.DEVNULL,
                                   cwd=folder, env=env)
        return ends_at_once(process)
    finally:
        for fd in (input_end, typing_end, master, terminal):
            if fd is not None:
                os.close(fd)


def while_a_demo_call_waits(program, shim, folder, kind):
    """The demo's first call of the kind, and every later one, waits until a
    signal comes and then fails with EINTR; Ctrl-C comes while it waits."""
    log = os.path.join(folder, f".{kind}.log")
    env = shim_environment(shim, log, fault=(kind, 1, 0), stall=True)
    with tempfile.TemporaryFile() as stdin:
        stdin.write(STDIN)
        stdin.seek(0)
        process = subprocess.Popen([program], stdin=stdin, stdout=subprocess.DEVNULL,
                                   cwd=folder, env=env)
    deadline = time.monotonic() + WAITED_ON
    while (kind, 1) not in logged_calls(log):
        if process.poll() is not None or time.monotonic() > deadline:
            process.kill()
            process.wait()
            return [f"never made the call (status {process.returncode})"]
        time.sleep(0.01)
    process.send_signal(signal.SIGINT)
    return ends_at_once(process)


def waits(program, shim, tally):
    for kind in ("console_read", "console_write"):
        with tempfile.TemporaryDirectory(prefix="signals-") as folder:
            lay_out(folder, FILES)
            tally.record((kind, 1, "SIGINT before the wait"),
                         just_before_a_wait(program, shim, folder, kind))
    for kind in ("open", "file_read", "file_write", "commit"):
        with tempfile.TemporaryDirectory(prefix="signals-") as folder:
            lay_out(folder, FILES)
            tally.record((kind, 1, "SIGINT while it waits"),
                         while_a_demo_call_waits(program, shim, folder, kind))
    return []


def on_a_terminal(program, env, folder):
    """Runs lmpview with its output on a terminal that is read as it goes;
    gives its exit status and what the screen received."""
    master, terminal = os.openpty()
    attributes = termios.tcgetattr(terminal)
    attributes[1] &= ~termios.OPOST
    termios.tcsetattr(terminal, termios.TCSANOW, attributes)
    with tempfile.TemporaryFile() as stdin:
        stdin.write(STDIN)
        stdin.seek(0)
        process = subprocess.Popen([program], stdin=stdin, stdout=terminal, cwd=folder, env=env)
    os.close(terminal)
    try:
        screen = terminal_output(master, WAITED_ON)
        return process.wait(WAITED_ON), screen
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        os.close(master)


def half_written(program, shim, tally):
    with tempfile.TemporaryDirectory(prefix="signals-") as folder:
        lay_out(folder, FILES)
        log = os.path.join(folder, ".clean.log")
        status, whole = on_a_terminal(program, shim_environment(shim, log), folder)
        writes = sum(1 for kind, _ in logged_calls(log) if kind == "console_write")
        if status != 0 or writes < 2:
            return [f"the clean run on a terminal: status {status}, {writes} writes"]
    for nth in range(1, writes + 1):
        with tempfile.TemporaryDirectory(prefix="signals-") as folder:
            lay_out(folder, FILES)
            env = shim_environment(shim, os.path.join(folder, ".log"),
                                   fault=("console_write", nth, 0), partial=True,
                                   signal=("console_write", nth + 1, signal.SIGINT))
            status, screen = on_a_terminal(program, env, folder)
            problems = [] if status == 255 else [f"exit status {status}, expected 255"]
            if not whole.startswith(screen):
                problems.append(f"not the clean run's screen: {screen[-80:]!r}")
            tally.record(("console_write", nth, "half, then SIGINT"), problems)
    return []


def main():
    program, shim = sys.argv[1], sys.argv[2]
    check_tools(program, shim)
    tally = Tally("lmpview under Ctrl-C")
    for section in (at_every_call, during_the_report, waits, half_written):
        problems = section(program, shim, tally)
        if problems:
            print("\n".join(problems))
            return 1
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())

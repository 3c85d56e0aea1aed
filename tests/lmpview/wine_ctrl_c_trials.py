"""Ctrl-C wherever it lands, under wine: many runs of ctrl_c_trial.exe,
which goes round the services that hold the process heap's and the
process's locks, each sent a Ctrl-C at a random moment once its handlers are
in place. Every run must end with 255, none may hang.

  python3 wine_ctrl_c_trials.py path/to/ctrl_c_trial.exe TRIALS

Wine turns SIGINT into the console's Ctrl-C event, on a thread of its own,
as a terminal's Ctrl-C is; the event then lands at a moment of the main
thread's that nobody chose. Exit status 77 (skipped) when wine or the
program is missing.

Wine 8 makes that thread from inside its signal handler, which takes the C
library's memory lock: a SIGINT that comes while the main thread itself is
inside malloc (a few runs in a thousand here, where the program opens
folders all the time) hangs the process before any thread of the
program's sees the event. Such a run still has the threads it had when the
SIGINT came, without the thread that brings the event, as none of the
program's own hangs could have, and is tried again: the event never
reached the program."""

import os
import random
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "casetable"))

import target_wine  # noqa: E402

SKIPPED = 77
CTRL_C_STATUS = 255
# Up to this long after the handlers are in place.
LATEST_CTRL_C = 0.03
ENDS_WITHIN = 20
START_ATTEMPTS = 3
# Runs whose Ctrl-C wine could not deliver, tried again, at the most.
UNDELIVERED_ATTEMPTS = 5


def threads_of(pid):
    """How many threads the process has, or None where /proc cannot tell."""
    try:
        return len(os.listdir(f"/proc/{pid}/task"))
    except OSError:
        return None


def trial(session, program, folder, delay):
    """The exit status of one run, None when it did not end, "unstarted"
    when wine could not start it (wine 8 now and then fails to map the
    memory it shares with its server, and the program never runs), or
    "undelivered" when wine hung making the event's thread."""
    run = subprocess.Popen([target_wine.wine(), program], stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=folder,
                           env=session.env)
    try:
        ready = run.stderr.readline()
        if not ready:
            return "unstarted"
        assert ready == b"ready\n", f"the program said {ready!r}"
        time.sleep(delay)
        threads = threads_of(run.pid)
        os.kill(run.pid, signal.SIGINT)
        return run.wait(timeout=ENDS_WITHIN)
    except subprocess.TimeoutExpired:
        return "undelivered" if threads_of(run.pid) == threads else None
    finally:
        if run.poll() is None:
            run.kill()
            run.wait()
        run.stderr.close()


def started_trial(session, program, folder, delay):
    unstarted = undelivered = 0
    while unstarted < START_ATTEMPTS and undelivered < UNDELIVERED_ATTEMPTS:
        status = trial(session, program, folder, delay)
        if status == "unstarted":
            unstarted += 1
        elif status == "undelivered":
            undelivered += 1
            print(f"note: wine hung delivering a Ctrl-C {delay:.4f} s in; tried again")
        else:
            return status
    raise AssertionError(f"wine could not start {program} or deliver its Ctrl-C: "
                         f"{unstarted} unstarted, {undelivered} undelivered runs")


def main():
    program = os.path.abspath(sys.argv[1])
    trials = int(sys.argv[2])
    unavailable = target_wine.unavailable([program])
    if unavailable:
        print(f"skipped: {unavailable}")
        return SKIPPED
    seed = random.randrange(1 << 32)
    delays = random.Random(seed)
    with tempfile.TemporaryDirectory(prefix="lmpview-wine-ctrl-c-") as folder:
        work = os.path.join(folder, "work")
        os.mkdir(work)
        # One demo for the search to find, so that it goes through a whole
        # directory entry each round.
        open(os.path.join(work, "FOUND.LMP"), "wb").close()
        with target_wine.Session(os.path.join(folder, "wine")) as session:
            started = time.monotonic()
            for number in range(1, trials + 1):
                delay = delays.uniform(0, LATEST_CTRL_C)
                status = started_trial(session, program, work, delay)
                assert status is not None, \
                    f"trial {number} (seed {seed}, Ctrl-C after {delay:.4f} s) did not end"
                assert status == CTRL_C_STATUS, \
                    f"trial {number} (seed {seed}) ended with {status}"
            took = time.monotonic() - started
    print(f"ok: {trials} trials, each ended with {CTRL_C_STATUS}, in {took:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())

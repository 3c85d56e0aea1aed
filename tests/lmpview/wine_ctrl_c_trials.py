"""Ctrl-C wherever it lands, under wine: many runs of ctrl_c_trial.exe,
which goes round the services that hold the process heap's and the
process's locks, each sent a Ctrl-C at a random moment once its handlers are
in place. Every run must end with 255, none may hang.

  python3 wine_ctrl_c_trials.py path/to/ctrl_c_trial.exe TRIALS

Wine turns SIGINT into the console's Ctrl-C event, on a thread of its own,
as a terminal's Ctrl-C is; the event then lands at a moment of the main
thread's that nobody chose. Exit status 77 (skipped) when wine or the
program is missing."""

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


def trial(session, program, folder, delay):
    """The exit status of one run, None when it did not end, or "unstarted"
    when wine could not start it (wine 8 now and then fails to map the
    memory it shares with its server, and the program never runs)."""
    run = subprocess.Popen([target_wine.wine(), program], stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=folder,
                           env=session.env)
    try:
        ready = run.stderr.readline()
        if not ready:
            return "unstarted"
        assert ready == b"ready\n", f"the program said {ready!r}"
        time.sleep(delay)
        os.kill(run.pid, signal.SIGINT)
        return run.wait(timeout=ENDS_WITHIN)
    except subprocess.TimeoutExpired:
        return None
    finally:
        if run.poll() is None:
            run.kill()
            run.wait()
        run.stderr.close()


def started_trial(session, program, folder, delay):
    for _ in range(START_ATTEMPTS):
        status = trial(session, program, folder, delay)
        if status != "unstarted":
            return status
    raise AssertionError(f"wine could not start {program} in {START_ATTEMPTS} attempts")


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

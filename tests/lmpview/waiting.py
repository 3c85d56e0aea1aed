"""Whether a program a test started has come to wait in the system, as
Linux's /proc tells it. A check that needs to know skips where there is no
/proc."""

import os
import sys
import time

SKIPPED = 77
# Samples in a row that must find it asleep: a program at work is seen
# running or sleeping only for a moment between them.
ASLEEP_SAMPLES = 5


def require_proc():
    if not os.path.exists(f"/proc/{os.getpid()}/stat"):
        print("skipped: no /proc here to see a program wait")
        sys.exit(SKIPPED)


def state(pid):
    with open(f"/proc/{pid}/stat") as f:
        # The name in parentheses may hold blanks; the state follows it.
        return f.read().rsplit(")", 1)[1].split()[0]


def until_asleep(process, seconds=30):
    """True once the process sleeps and stays asleep, false when it ends or
    the time runs out first."""
    deadline = time.monotonic() + seconds
    asleep = 0
    while asleep < ASLEEP_SAMPLES:
        if process.poll() is not None or time.monotonic() > deadline:
            return False
        asleep = asleep + 1 if state(process.pid) == "S" else 0
        time.sleep(0.02)
    return True

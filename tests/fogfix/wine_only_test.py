"""What only fogfix.exe under wine shows, beyond the case tables: a Ctrl-C
ends the run with STATUS_CONTROL_C_EXIT wherever it lands, never with the
status of success before the names are written, and never in the middle
of the rewrite step:

- during the scan, before any name is written: the archive as it was;
- during the second of the five writes: all five names renamed, and
  nothing on the console;
- at the confirmation: the archive patched.

Wine takes SIGINT as the console's Ctrl-C event. A preloaded library holds
up the chosen read or write of doom.wad for two seconds, and the Ctrl-C
comes while it waits.

  python3 wine_only_test.py path/to/fogfix.exe path/to/slow_file_shim.so

Exit status 77 (skipped) when wine or the program is missing."""

import os
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "cases"))
sys.path.insert(0, os.path.join(HERE, "..", "casetable"))

import target_wine  # noqa: E402
from fogfix_cases import FIVE, FIVE_WAD, SUCCESS, renamed  # noqa: E402

SKIPPED = 77
# STATUS_CONTROL_C_EXIT, 0xC000013A, as its low eight bits reach a POSIX parent.
CTRL_C_EXIT = 0x3A
FIVE_PATCHED = renamed(FIVE_WAD, *FIVE)

# Where the Ctrl-C lands (None: at the confirmation, where the program
# waits anyway), the archive after it and the console text.
MOMENTS = [
    ("scan", {"SLOW_FILE_CALL": "read", "SLOW_FILE_NTH": "1"}, FIVE_WAD, b""),
    ("second write", {"SLOW_FILE_CALL": "write", "SLOW_FILE_NTH": "2"}, FIVE_PATCHED, b""),
    ("confirmation", None, FIVE_PATCHED, SUCCESS),
]


def wait_until(ready, what, seconds=30):
    deadline = time.monotonic() + seconds
    while not ready():
        if time.monotonic() > deadline:
            raise AssertionError(f"no {what} within {seconds} s")
        time.sleep(0.01)


def ctrl_c_at(session, program, shim, folder, moment):
    name, slow, archive_after, text = moment
    archive = os.path.join(folder, "doom.wad")
    with open(archive, "wb") as f:
        f.write(FIVE_WAD)
    mark = os.path.join(folder, "waiting")
    if os.path.exists(mark):
        os.remove(mark)
    env = dict(session.env)
    if slow is not None:
        env.update(slow, LD_PRELOAD=shim, SLOW_FILE_NAME="/doom.wad", SLOW_FILE_MARK=mark)
    with tempfile.TemporaryFile() as output:
        run = subprocess.Popen([target_wine.wine(), program], stdin=subprocess.PIPE,
                               stdout=output, stderr=subprocess.DEVNULL, cwd=folder, env=env)
        try:
            if slow is None:
                wait_until(lambda: os.fstat(output.fileno()).st_size >= len(SUCCESS),
                           "confirmation prompt")
            else:
                wait_until(lambda: os.path.exists(mark), "wait in the chosen call")
            os.kill(run.pid, signal.SIGINT)
            status = run.wait(timeout=30)
        finally:
            if run.poll() is None:
                run.kill()
                run.wait()
            run.stdin.close()
        output.seek(0)
        shown = output.read()
    with open(archive, "rb") as f:
        after = f.read()
    assert status == CTRL_C_EXIT, f"{name}: exit status {status}"
    assert shown == text, f"{name}: console {shown!r}"
    assert after == archive_after, f"{name}: the archive is not as it should be"


def main():
    program, shim = (os.path.abspath(p) for p in sys.argv[1:])
    unavailable = target_wine.unavailable([program])
    if unavailable:
        print(f"skipped: {unavailable}")
        return SKIPPED
    with tempfile.TemporaryDirectory(prefix="fogfix-wine-") as folder:
        work = os.path.join(folder, "work")
        os.mkdir(work)
        with target_wine.Session(os.path.join(folder, "wine")) as session:
            for moment in MOMENTS:
                ctrl_c_at(session, program, shim, work, moment)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())

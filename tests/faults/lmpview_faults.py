"""Fails every open, single-byte read, write, commit and close of lmpview's
demo files, and every console read and write, one at a time, with the errors
a disk or a pipe really gives. Each run must stop with the failure code that
belongs to the error, the report as its last output and the code as its exit
status, and leave every demo either as it was or as the clean run left it:
changed at offset 8 alone. A failed commit stops the program before it says
the perspective is written.

usage: lmpview_faults.py LMPVIEW FAULT_SHIM
"""

import errno
import re
import sys

from fault_run import Run, Tally, check_tools, run

# Two demos edited in one run, so that a previous demo file is closed, and
# one with all four players, whose count also reads offset 13.
TWO = bytes([109, 3, 1, 4, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0]) + bytes(range(40))
FOUR = bytes([109, 2, 1, 1, 0, 0, 0, 0, 2, 1, 1, 1, 1, 9]) + bytes(range(40))
FILES = {"TWO.LMP": TWO, "FOUR.LMP": FOUR}
# What a run without failures leaves: choice 2 in one, choice 4 in the other.
EDITED = {"TWO.LMP": TWO[:8] + b"\x01" + TWO[9:], "FOUR.LMP": FOUR[:8] + b"\x03" + FOUR[9:]}
# The long name that is not found spreads standard input over several reads.
STDIN = b"TWO.LMP\n2\n" + b"MISSING" * 20 + b".LMP\nFOUR.LMP\n4\n\n"

# The failure code each error gives, by the kind of call that meets it.
# A read or write of 0 bytes (errno 0) is the end of the file or a full disk.
CODES = {
    "open": {errno.EACCES: 5, errno.EMFILE: 4, errno.ENFILE: 4, errno.ENOENT: 2,
             errno.EROFS: 150, errno.EIO: 161},
    "file_read": {errno.EIO: 161, 0: 100},
    "file_write": {errno.EIO: 160, errno.ENOSPC: 101, errno.EDQUOT: 101, errno.EROFS: 150,
                   0: 101},
    # A demo is a regular file, which can always be synchronised.
    "commit": {errno.EIO: 160, errno.ENOSPC: 101, errno.EDQUOT: 101, errno.EROFS: 150,
               errno.EINVAL: 162},
    "close": {errno.EIO: 160},
    "console_read": {errno.EIO: 161},
    "console_write": {errno.EIO: 160, errno.ENOSPC: 101, errno.EROFS: 150, errno.EPIPE: 162,
                      0: 101},
}

WRITTEN = b"Perspective written."
REPORT = re.compile(rb"Runtime error (\d{3}) at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n\Z")


def judge(clean, faulted, fault):
    kind, nth, number = fault
    problems = []
    if faulted.hung:
        return ["hung"]
    if faulted.killed_by is not None:
        return [f"killed by signal {faulted.killed_by}"]
    if (kind, nth) not in faulted.calls:
        problems.append("the call to fail was never made")
    code = CODES[kind][number]
    report = REPORT.search(faulted.stdout)
    # A failed close of a descriptor the stand-in only duplicated away from
    # the standard handles is not the demo file's close and changes nothing.
    if kind == "close" and faulted.status == 0 and faulted.stdout == clean.stdout:
        return problems
    if faulted.status != code:
        problems.append(f"exit status {faulted.status}, expected {code}")
    if report is None:
        problems.append(f"no failure report at the end: {faulted.stdout[-80:]!r}")
    else:
        if int(report.group(1)) != faulted.status:
            problems.append(f"report {report.group(0)!r} does not match status {faulted.status}")
        before = faulted.stdout[:report.start()]
        if b"Runtime error" in before:
            problems.append("more than one report")
        # Failed console output loses what it held; everything else must
        # have reached standard output as in the clean run.
        if kind != "console_write" and not clean.stdout.startswith(before):
            problems.append(f"output before the report is not the clean run's: {before[-80:]!r}")
    if b"Program terminating" in faulted.stdout:
        problems.append("the normal end was reached")
    if kind == "commit" and faulted.stdout.count(WRITTEN) != nth - 1:
        problems.append("a perspective whose commit failed was reported written")
    for name, original in FILES.items():
        if faulted.files[name] not in (original, EDITED[name]):
            problems.append(f"{name} neither unchanged nor as the clean run left it: "
                            f"{faulted.files[name][:16].hex()}")
    return problems


def check_clean(clean):
    problems = []
    if clean.status != 0 or not clean.stdout.endswith(b"Program terminating.....\r\n"):
        problems.append(f"clean run: status {clean.status}, output {clean.stdout[-60:]!r}")
    if clean.files != EDITED:
        problems.append("the clean run did not write exactly the two choices at offset 8")
    # A shim that is not in the way sees nothing, and nothing would fail.
    unseen = [kind for kind in CODES if clean.count(kind) == 0]
    if unseen:
        problems.append(f"the shim saw no calls of the kinds {unseen}")
    return problems


def main():
    program, shim = sys.argv[1], sys.argv[2]
    check_tools(program, shim)
    clean = run(program, shim, FILES, STDIN)
    problems = check_clean(clean)
    if problems:
        print("\n".join(problems))
        return 1
    tally = Tally("lmpview")
    for kind, codes in CODES.items():
        for nth in range(1, clean.count(kind) + 1):
            for number in codes:
                fault = (kind, nth, number)
                faulted: Run = run(program, shim, FILES, STDIN, fault)
                tally.record(fault, judge(clean, faulted, fault))
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())

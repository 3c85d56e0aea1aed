"""Fails every open, single-byte read, write, commit and close of lmpview's
demo files, and every console read and write, one at a time, with the errors
a disk or a pipe really gives. Each run must stop with the failure code that
belongs to the error, the report as its last output and the code as its exit
status, and leave every demo either as it was or as the clean run left it:
changed at offset 8 alone. A failed commit stops the program before it says
the perspective is written.

Then another entry takes the demo's name between the opens of a pass, as
`mv B.LMP A.LMP` does: another demo, a link to /dev/zero or a FIFO; or the
demo is removed and another copied to its name, as `rm A.LMP; cp B.LMP
A.LMP` does, where the copy may get the removed file's inode number (ext4
hands a freed one on at once). The pass stops with failure 2 at the check
of the open that met it, and no file is written.

Then standard output, redirected to a file, is committed at the end of the
run, and a commit that fails is a failure like a failed last write: its code
and report at the end's check. A pipe has nothing to commit.

Last, another program cuts the demo short while the user is at "Enter
value: ": a write never lengthens the file. Where the byte at offset 8 is
gone, the write fails with 2, the file the user named being no longer
there, and the demo stays as the cut left it.

usage: lmpview_faults.py LMPVIEW FAULT_SHIM
"""

import errno
import os
import re
import subprocess
import sys
import tempfile

from fault_run import Run, Tally, check_tools, lay_out, logged_calls, run, shim_environment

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

# A.LMP, with four players, counted; then another program acts on its name
# while the pass is at the reopen to read the perspective (the first) or the
# one to seek it (the second), and that reopen's check stops the pass. An
# entry given the name is renamed right after the open before; a copy is
# made right after the close before that reopen, when the pass's own handle
# no longer holds the demo it removes. (what, the reopen, the action)
ONE = bytes([109, 2, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0]) + bytes(range(40))
SWAPS = [("another demo", 1, "rename B.LMP A.LMP"), ("another demo", 2, "rename B.LMP A.LMP"),
         ("a link to /dev/zero", 1, "rename ZERO.LMP A.LMP"), ("a FIFO", 2, "rename PIPE.LMP A.LMP"),
         ("a copy of another demo", 1, "copy B.LMP A.LMP"),
         ("a copy of another demo", 2, "copy B.LMP A.LMP")]
# The check of each reopen.
REOPEN_CHECKS = {1: b"0002:0005", 2: b"0002:0007"}
SWAP_STDIN = b"A.LMP\n4\n\n"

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


def swapped(program, shim, action):
    """Runs an edit of A.LMP, choice 4, with the action (kind, nth, what)
    taken right after the call it names; gives the run and the demos after
    it, each found by another name it has: A.LMP as it was laid out, unless
    the action removes it, B.LMP, and the file that then has the name
    A.LMP."""
    removes_the_demo = action[2].startswith("copy")
    with tempfile.TemporaryDirectory(prefix="swap-") as folder:
        for name, content in (("A.LMP", FOUR), ("B.LMP", ONE)):
            path = os.path.join(folder, name)
            with open(path, "wb") as f:
                f.write(content)
            if name == "B.LMP" or not removes_the_demo:
                os.link(path, path + ".KEEP")
        os.symlink("/dev/zero", os.path.join(folder, "ZERO.LMP"))
        os.mkfifo(os.path.join(folder, "PIPE.LMP"))
        log = os.path.join(folder, ".fault.log")
        env = shim_environment(shim, log, action=action)
        try:
            result = subprocess.run([program], input=SWAP_STDIN, stdout=subprocess.PIPE,
                                    cwd=folder, env=env, timeout=20)
            outcome = Run(result.stdout, result.returncode, logged_calls(log), {})
        except subprocess.TimeoutExpired as expired:
            outcome = Run(expired.stdout or b"", None, logged_calls(log), {}, hung=True)
        for name in ("A.LMP", "B.LMP"):
            if os.path.exists(os.path.join(folder, name + ".KEEP")):
                with open(os.path.join(folder, name + ".KEEP"), "rb") as f:
                    outcome.files[name] = f.read()
        named = os.path.join(folder, "A.LMP")
        if os.path.isfile(named) and not os.path.islink(named):
            with open(named, "rb") as f:
                outcome.files["named A.LMP"] = f.read()
        return outcome


def close_before(calls, call):
    """The number of the last close before call in the calls of a run."""
    closes = [number for kind, number in calls[:calls.index(call)] if kind == "close"]
    return closes[-1]


def swapped_between_opens(program, shim, tally):
    unswapped = run(program, shim, {"A.LMP": FOUR, "B.LMP": ONE}, SWAP_STDIN)
    for title, reopen, what in SWAPS:
        opened_again = ("open", reopen + 1)
        after = ("close", close_before(unswapped.calls, opened_again)) if what.startswith("copy") \
            else ("open", reopen)
        outcome = swapped(program, shim, after + (what,))
        problems = []
        report = b"Runtime error 002 at " + REOPEN_CHECKS[reopen] + b".\r\n"
        if outcome.hung:
            problems.append("hung")
        elif outcome.status != 2 or not outcome.stdout.endswith(report):
            problems.append(f"exit status {outcome.status}, output ends "
                            f"{outcome.stdout[-60:]!r}, expected {report!r}")
        if opened_again not in outcome.calls:
            problems.append("the open after the swap was never made")
        unchanged = {"A.LMP": FOUR, "B.LMP": ONE, "named A.LMP": ONE}
        if any(content != unchanged[name] for name, content in outcome.files.items()):
            problems.append("a demo was written")
        tally.record(after + (f"then {title} takes the name",), problems)


# A.LMP cut short to each length right after the last of the 31 reads before
# the write (14 to count four players, 9 to read the perspective, 8 to seek
# it): (length, what the run ends with, the demo after it).
READS_BEFORE_WRITE = 31
CUTS = [(0, b"Runtime error 002 at 0002:0009.\r\n", b""),
        (8, b"Runtime error 002 at 0002:0009.\r\n", FOUR[:8]),
        (9, b"Program terminating.....\r\n", FOUR[:8] + b"\x03")]


def cut_short_at_choice(program, shim, tally):
    for length, ending, after in CUTS:
        action = ("file_read", READS_BEFORE_WRITE, f"truncate A.LMP {length}")
        outcome = run(program, shim, {"A.LMP": FOUR}, SWAP_STDIN, action=action)
        problems = []
        if outcome.hung or not outcome.stdout.endswith(ending):
            problems.append(f"output ends {outcome.stdout[-60:]!r}, expected {ending!r}")
        if outcome.status != (0 if length > 8 else 2):
            problems.append(f"exit status {outcome.status}")
        if ("file_read", READS_BEFORE_WRITE + 1) in outcome.calls:
            problems.append("the cut did not come right before the write")
        if outcome.files["A.LMP"] != after:
            problems.append(f"the demo holds {outcome.files['A.LMP'].hex()}, expected {after.hex()}")
        tally.record(action[:2] + (f"then cut to {length} bytes",), problems)


# The commit of standard output at the end of the run fails: (what standard
# output is, the errno, the code). A regular file can always be
# synchronised, so EINVAL is a failure there too.
OUTPUT_COMMITS = [("file", errno.EIO, 160), ("file", errno.ENOSPC, 101),
                  ("file", errno.EINVAL, 162), ("pipe", errno.EINVAL, 0)]


def output_committed(program, shim, clean, tally):
    for output, number, code in OUTPUT_COMMITS:
        fault = ("console_commit", 1, number)
        with tempfile.TemporaryDirectory(prefix="output-") as folder:
            lay_out(folder, FILES)
            log = os.path.join(folder, ".fault.log")
            env = shim_environment(shim, log, fault)
            with tempfile.TemporaryFile(dir=folder) as file:
                result = subprocess.run([program], input=STDIN, cwd=folder, env=env, timeout=20,
                                        stdout=file if output == "file" else subprocess.PIPE)
                file.seek(0)
                written = file.read() if output == "file" else result.stdout
            calls = logged_calls(log)
        expected = clean.stdout + (b"Runtime error %03d at 0003:0001.\r\n" % code if code else b"")
        problems = []
        if ("console_commit", 1) not in calls:
            problems.append("standard output was never committed")
        if result.returncode != code:
            problems.append(f"exit status {result.returncode}, expected {code}")
        if written != expected:
            problems.append(f"standard output ends {written[-60:]!r}, expected {expected[-60:]!r}")
        tally.record(fault[:2] + (f"{errno.errorcode[number]} of a {output}",), problems)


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
    swapped_between_opens(program, shim, tally)
    output_committed(program, shim, clean, tally)
    cut_short_at_choice(program, shim, tally)
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())

"""Fails every open, lock, read, positioning, write, commit and close of
fogfix's archive stream, one at a time. Whatever fails, "Patch successful!"
may only come when all five names reached the disk, and the archive must be
unchanged or hold only whole four-byte rewrites of the names the scan was to
rewrite; after a failed write or commit every name has its old bytes back.
A lock the file system does not offer is no failure; one another program
holds is a refused open.

Then another program cuts the archive short while the names are written or
given back: every name still inside the file has its old bytes, the run is
unsuccessful, and the archive is never longer than the cut left it.

usage: fogfix_faults.py FOGFIX FAULT_SHIM
"""

import errno
import sys

from fault_run import Tally, check_tools, run

SIZE = 1_000_000
START = 19 * -(-SIZE // 20)
# The C library hands reads of this size straight to the file, so a name can
# straddle two of them.
BLOCK = 32768


def archive(names, extra=()):
    """SIZE bytes of filler with "BAL3" at each offset of names and the
    given (offset, bytes) pieces laid over it."""
    data = bytearray((i * 7 + 3) % 61 for i in range(SIZE))
    for at, piece in extra:
        data[at:at + len(piece)] = piece
    for at in names:
        data[at:at + 4] = b"BAL3"
    return bytes(data)


# Near misses the scan must pass over: a name starting just before the
# start offset, a lead byte that swallows the next one, a line feed that
# ends a candidate early and a lower-case name.
NOISE = [(START - 1, b"BAL3"), (START + 100, b"BBAL3"), (START + 200, b"B\n"),
         (START + 300, b"bAL3")]
NAMES = [START + 3, START + 202, START + BLOCK - 2, START + 40_000, SIZE - 4]
ARCHIVES = {
    "five names": (archive(NAMES, NOISE), NAMES),
    "seven names": (archive(sorted(NAMES + [START + 41_000, START + 45_000])[:7], NOISE),
                    sorted(NAMES + [START + 41_000, START + 45_000])[:5]),
    "four names": (archive(NAMES[:4], NOISE), []),
}

ERRORS = {
    "open": [errno.EACCES, errno.EMFILE, errno.ENOENT, errno.EROFS, errno.EIO],
    "stream_lock": [errno.EAGAIN, errno.EACCES, errno.ENOLCK, errno.EOPNOTSUPP, errno.EINVAL],
    "stream_read": [errno.EIO, 0],
    "stream_seek": [errno.EIO, errno.EINVAL],
    "stream_write": [errno.EIO, errno.ENOSPC, 0],
    "stream_commit": [errno.EIO, errno.ENOSPC, errno.EDQUOT, errno.EROFS, errno.EINVAL],
    "stream_close": [errno.EIO, errno.ENOSPC],
}
# A failed write or commit means a name may not be on the disk. The close
# comes after the names are committed, so a failed one takes nothing from
# them.
LOSING = {"stream_write", "stream_commit"}
# A lock another program holds; any other failure to lock is a file system
# that offers no locks.
HELD = {errno.EAGAIN, errno.EACCES}

# Another program cuts the archive of five names short right after a write:
# (that write, a fault that comes with it, the name the cut goes through,
# how many of its bytes stay). After each of the first four names written,
# through the middle of the next one; after the first name given back when
# the commit failed, the fifth, right after the third, which stays inside.
CUTS = [(("stream_write", written), None, written, 2) for written in range(1, 5)] + [
    (("stream_write", 6), ("stream_commit", 1, errno.EIO), 2, 4)]

CANNOT_FIND = b"ERROR : cannot find doom.wad file.\n"
UNSUCCESSFUL = b"ERROR : Patch unsuccessful, invalid doom.wad file.\n"
SUCCESS = b"Patch successful!\n"


def patched(original, names):
    data = bytearray(original)
    for at in names:
        data[at:at + 4] = b"IFOG"
    return bytes(data)


def whole_rewrites_only(original, after, names):
    if len(after) != len(original):
        return f"length changed from {len(original)} to {len(after)}"
    rewritten = set()
    for at in names:
        piece = after[at:at + 4]
        if piece == b"IFOG":
            rewritten.add(at)
        elif piece != original[at:at + 4]:
            return f"a partial rewrite at {at}: {piece!r}"
    if after != patched(original, sorted(rewritten)):
        first = next(i for i, (a, b) in enumerate(zip(original, patched(original, rewritten)))
                     if after[i] != b)
        return f"bytes changed outside the names, first at offset {first}"
    return None


def judge(original, names, faulted, fault):
    kind, nth, number = fault
    no_lock = kind == "stream_lock" and number not in HELD
    if faulted.hung:
        return ["hung"]
    if faulted.killed_by is not None:
        return [f"killed by signal {faulted.killed_by}"]
    problems = []
    if (kind, nth) not in faulted.calls:
        problems.append("the call to fail was never made")
    stdout = faulted.stdout.replace(b"\r\n", b"\n")
    after = faulted.files["doom.wad"]
    succeeded = stdout.startswith(SUCCESS)
    if no_lock and succeeded != bool(names):
        problems.append("a file system without locks changed the outcome")
    if succeeded:
        if faulted.status != 0:
            problems.append(f"success reported with exit status {faulted.status}")
        if after != patched(original, names) or not names:
            problems.append("success reported but the five names are not all in the file")
        if kind in LOSING:
            problems.append(f"success reported after a failed {kind[7:]}")
    else:
        if faulted.status != 255:
            problems.append(f"exit status {faulted.status}, expected 255")
        expected = CANNOT_FIND if kind == "open" or kind == "stream_lock" and not no_lock \
            else UNSUCCESSFUL
        if stdout != expected:
            problems.append(f"output {stdout!r}, expected {expected!r}")
        if kind in LOSING and after != original:
            problems.append(f"names still renamed after a failed {kind[7:]}")
        if kind == "stream_close" and names:
            problems.append("a failed close after the names were committed undid the patch")
    trouble = whole_rewrites_only(original, after, names or NAMES[:4])
    if trouble:
        problems.append(trouble)
    return problems


def cut_short(program, shim, tally):
    original, names = ARCHIVES["five names"]
    for after, fault, through, kept in CUTS:
        length = names[through] + kept
        action = after + (f"truncate doom.wad {length}",)
        outcome = run(program, shim, {"doom.wad": original}, b"yes\n", fault, action=action)
        problems = []
        if outcome.hung or outcome.killed_by is not None:
            problems.append(f"hung or killed by signal {outcome.killed_by}")
        elif after not in outcome.calls:
            problems.append("the write to cut after was never made")
        stdout = outcome.stdout.replace(b"\r\n", b"\n")
        if outcome.status != 255 or stdout != UNSUCCESSFUL:
            problems.append(f"exit status {outcome.status}, output {stdout[:60]!r}")
        after_run = outcome.files["doom.wad"]
        if len(after_run) != length:
            problems.append(f"{len(after_run)} bytes after a cut to {length}")
        elif after_run != original[:length]:
            problems.append("a name inside the file did not get its old bytes back")
        tally.record(("cut in name", through + 1, f"{kept} bytes on, after {after[0]} #{after[1]}"),
                     problems)


def main():
    program, shim = sys.argv[1], sys.argv[2]
    check_tools(program, shim)
    tally = Tally("fogfix")
    for title, (original, names) in ARCHIVES.items():
        files = {"doom.wad": original}
        clean = run(program, shim, files, b"yes\n")
        if clean.status != (0 if names else 255) or clean.files["doom.wad"] != patched(original,
                                                                                       names):
            print(f"{title}: the clean run gave status {clean.status} "
                  f"and {clean.stdout[:60]!r}")
            return 1
        unseen = [kind for kind in ERRORS if names and clean.count(kind) == 0]
        if unseen:
            print(f"{title}: the shim saw no calls of the kinds {unseen}")
            return 1
        for kind, numbers in ERRORS.items():
            for nth in range(1, clean.count(kind) + 1):
                for number in numbers:
                    fault = (kind, nth, number)
                    faulted = run(program, shim, files, b"yes\n", fault)
                    tally.record(fault, [f"{title}: {problem}"
                                         for problem in judge(original, names, faulted, fault)])
    cut_short(program, shim, tally)
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())

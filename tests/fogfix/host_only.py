"""What only the host shows of fogfix, one check per run:

  python3 host_only.py CHECK path/to/fogfix

  confirmation_rule  on a pipe that stays open, the whole text is out before
                     the wait; non-confirming lines keep the program waiting,
                     a confirming line or a Ctrl-Z ends it with status 0
  beyond_4_gib       a sparse archive past 4 GiB is examined from
                     19 x ceil(S / 20), with names beyond offset 2^32
  inodes_beyond_32_bits
                     doom.wad, spelt as typed and in upper case, in a folder
                     whose inode numbers do not fit in 32 bits: found and
                     patched
  not_a_file         doom.wad naming /dev/zero (which measures 0 bytes but
                     never ends), /dev/null or a FIFO nobody writes to: not
                     found, as on MS-DOS, where doom.wad names no device,
                     and nothing read or written
  reader_gone        standard output a pipe nobody reads: the status is still
                     the patch's own, 0 or 255, and the archive as it should be
  file_size_limit    a file size limit reached halfway through the rewrites
                     gives every name back, and one reached by the output
                     after a patch leaves its status 0: no death by SIGXFSZ
  non_blocking_input standard input inherited with O_NONBLOCK, a pipe and a
                     terminal with nothing to read yet: the wait goes on
                     until a confirming line comes
  locked_archive     a record lock another program holds on the archive,
                     on all of it for writing or on one name for reading:
                     not opened, and patched once the lock is gone
"""

import fcntl
import os
import select
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cases"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "casetable"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lmpview"))

import wide_inodes  # noqa: E402
from host_checks import expect, file_size_limited, skip, skip_unless_sparse  # noqa: E402
from fogfix_cases import (CANNOT_FIND, CONFIRMING, FIVE, FIVE_WAD, SILENT,  # noqa: E402
                          SUCCESS, UNSUCCESSFUL, renamed)
import waiting  # noqa: E402
from terminal import Terminal  # noqa: E402

FIVE_PATCHED = renamed(FIVE_WAD, *FIVE)

# Long enough for a program that wrongly ends on a line to have ended.
STILL_WAITING_AFTER = 0.3


def read_exactly(stream, count, timeout=10):
    data = b""
    deadline = time.monotonic() + timeout
    while len(data) < count:
        ready, _, _ = select.select([stream], [], [], max(0, deadline - time.monotonic()))
        if not ready:
            break
        piece = os.read(stream.fileno(), count - len(data))
        if not piece:
            break
        data += piece
    return data


def waits_until(program, folder, lines, ending):
    """Runs fogfix on a fresh archive: the success text must be out before any
    input, `lines` must keep it waiting and `ending` must end it with 0."""
    with open(os.path.join(folder, "doom.wad"), "wb") as f:
        f.write(FIVE_WAD)
    process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               cwd=folder)
    try:
        shown = read_exactly(process.stdout, len(SUCCESS))
        expect(shown == SUCCESS, f"before the wait the output was {shown!r}")
        process.stdin.write(lines)
        process.stdin.flush()
        time.sleep(STILL_WAITING_AFTER)
        expect(process.poll() is None, f"ended after {lines!r} with {process.returncode}")
        process.stdin.write(ending)
        process.stdin.flush()
        status = process.wait(timeout=10)
        expect(status == 0, f"exit status {status} after {ending!r}")
        rest = process.stdout.read()
        expect(rest == b"", f"wrote {rest!r} during the wait")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        process.stdin.close()
        process.stdout.close()


def confirmation_rule(program, folder):
    silent = b"".join(line + b"\r\n" for line in SILENT)
    for answer in CONFIRMING:
        waits_until(program, folder, silent, answer + b"\r\n")
    # Only the first three characters of a line count, however long it is.
    long_lines = b"".join(b"x" * length + b"yes\r\n"
                          for length in (63, 64, 79, 80, 127, 128, 255, 256, 4095, 4096))
    waits_until(program, folder, long_lines + b"no\n", b"YES\n")
    waits_until(program, folder, b"no\r\n", b"\x1a")
    waits_until(program, folder, b"", b"y\res\r\n")


def beyond_4_gib(program, folder):
    size = 2**32 + 4096 + 1
    start = 19 * -(-size // 20)
    path = os.path.join(folder, "doom.wad")
    try:
        with open(path, "wb") as f:
            f.truncate(size)
            # The B just before the start must not begin a candidate; were it
            # examined, it would take a rewrite and leave the last name as it is.
            f.seek(start - 1)
            f.write(b"BAL3BAL3")
            for offset in range(size - 64, size, 16):
                f.seek(offset)
                f.write(b"BAL3")
    except OSError as error:
        skip(f"no sparse archive of {size} bytes here: {error}")
    skip_unless_sparse(path, "archive")
    result = subprocess.run([program], input=b"yes\r\n", stdout=subprocess.PIPE, cwd=folder,
                            timeout=240)
    expect(result.returncode == 0, f"exit status {result.returncode}, output {result.stdout!r}")
    expect(os.stat(path).st_size == size, "the archive changed its length")
    with open(path, "rb") as f:
        f.seek(start - 1)
        expect(f.read(8) == b"BAL3IFOG", "the names at the start offset")
        for offset in range(size - 64, size, 16):
            f.seek(offset)
            expect(f.read(4) == b"IFOG", f"the name at {offset}")


def inodes_beyond_32_bits(program, _):
    for name in ("doom.wad", "DOOM.WAD"):
        try:
            with wide_inodes.folder_holding({name: FIVE_WAD}) as folder:
                result = subprocess.run([program], input=b"yes\r\n", stdout=subprocess.PIPE,
                                        cwd=folder, timeout=30)
                with open(os.path.join(folder, name), "rb") as f:
                    after = f.read()
        except wide_inodes.Unavailable as reason:
            skip(reason)
        expect(result.returncode == 0 and result.stdout == SUCCESS,
               f"{name}: exit status {result.returncode}, output {result.stdout!r}")
        expect(after == FIVE_PATCHED, f"{name}: the five names are not renamed")


def not_a_file(program, folder):
    path = os.path.join(folder, "doom.wad")
    for what, lay_out in (("/dev/zero", lambda: os.symlink("/dev/zero", path)),
                          ("/dev/null", lambda: os.symlink("/dev/null", path)),
                          ("a FIFO", lambda: os.mkfifo(path))):
        lay_out()
        result = subprocess.run([program], input=b"yes\r\n", stdout=subprocess.PIPE, cwd=folder,
                                timeout=30)
        expect(result.returncode == 255 and result.stdout == CANNOT_FIND,
               f"{what}: exit status {result.returncode}, output {result.stdout!r}")
        os.unlink(path)


def reader_gone(program, folder):
    read_end, write_end = os.pipe()
    os.close(read_end)
    try:
        for content, status, after in ((FIVE_WAD, 0, FIVE_PATCHED), (b"", 255, b"")):
            path = os.path.join(folder, "doom.wad")
            with open(path, "wb") as f:
                f.write(content)
            result = subprocess.run([program], input=b"yes\r\n", stdout=write_end, cwd=folder,
                                    timeout=30)
            expect(result.returncode == status, f"exit status {result.returncode}, expected {status}")
            with open(path, "rb") as f:
                expect(f.read() == after, "the archive after the run")
    finally:
        os.close(write_end)


def file_size_limit(program, folder):
    path = os.path.join(folder, "doom.wad")
    # The limit where the third name begins.
    with open(path, "wb") as f:
        f.write(FIVE_WAD)
    result = subprocess.run([program], input=b"yes\r\n", stdout=subprocess.PIPE, cwd=folder,
                            preexec_fn=file_size_limited(FIVE[2]), timeout=30)
    expect(result.returncode == 255, f"limit at the third name: exit status {result.returncode}")
    expect(result.stdout == UNSUCCESSFUL, f"limit at the third name: {result.stdout!r}")
    with open(path, "rb") as f:
        expect(f.read() == FIVE_WAD, "every name has its old bytes back")
    # The limit at the end of the archive, and the output already there.
    with open(path, "wb") as f:
        f.write(FIVE_WAD)
    with tempfile.TemporaryFile() as output:
        output.seek(len(FIVE_WAD))
        result = subprocess.run([program], input=b"yes\r\n", stdout=output, cwd=folder,
                                preexec_fn=file_size_limited(len(FIVE_WAD)), timeout=30)
    expect(result.returncode == 0, f"output past the limit: exit status {result.returncode}")
    with open(path, "rb") as f:
        expect(f.read() == FIVE_PATCHED, "the five names are renamed")


class Started:
    """A process started by pid alone, seen as waiting.until_asleep sees a
    Popen, and left unreaped for its starter."""

    def __init__(self, pid):
        self.pid = pid

    def poll(self):
        ended = os.waitid(os.P_PID, self.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT)
        return None if ended is None else ended.si_status


def non_blocking_input(program, folder):
    waiting.require_proc()
    path = os.path.join(folder, "doom.wad")
    with open(path, "wb") as f:
        f.write(FIVE_WAD)
    input_end, typing_end = os.pipe()
    os.set_blocking(input_end, False)
    process = subprocess.Popen([program], stdin=input_end, stdout=subprocess.PIPE, cwd=folder)
    os.close(input_end)
    try:
        shown = read_exactly(process.stdout, len(SUCCESS))
        expect(shown == SUCCESS, f"pipe: before the wait the output was {shown!r}")
        for line in (b"", b"no\n"):
            os.write(typing_end, line)
            expect(waiting.until_asleep(process),
                   f"pipe: the wait ended after {line!r} with {process.returncode}")
        os.write(typing_end, b"yes\n")
        status = process.wait(timeout=10)
        expect(status == 0, f"pipe: exit status {status}")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        os.close(typing_end)
        process.stdout.close()

    with open(path, "wb") as f:
        f.write(FIVE_WAD)

    def non_blocking_terminal():
        os.set_blocking(0, False)
    terminal = Terminal([program], folder, child_setup=non_blocking_terminal)
    terminal.wait_for(b"Type yes to proceed.\r\n")
    for keys in (b"", b"no\r"):
        terminal.type(keys)
        expect(waiting.until_asleep(Started(terminal.pid)),
               f"terminal: the wait ended after {keys!r}: {terminal.screen()[-60:]!r}")
    terminal.type(b"yes\r")
    status = terminal.status()
    expect(status == 0, f"terminal: exit status {status}")
    with open(path, "rb") as f:
        expect(f.read() == FIVE_PATCHED, "the five names are renamed")


def locked_archive(program, folder):
    path = os.path.join(folder, "doom.wad")
    with open(path, "wb") as f:
        f.write(FIVE_WAD)
    for how, length, start in ((fcntl.LOCK_EX, 0, 0), (fcntl.LOCK_SH, 4, FIVE[2])):
        with open(path, "r+b") as held:
            fcntl.lockf(held, how | fcntl.LOCK_NB, length, start)
            result = subprocess.run([program], input=b"yes\r\n", stdout=subprocess.PIPE,
                                    cwd=folder, timeout=30)
        expect(result.returncode == 255 and result.stdout == CANNOT_FIND,
               f"locked from {start}: exit status {result.returncode}, output {result.stdout!r}")
        with open(path, "rb") as f:
            expect(f.read() == FIVE_WAD, f"locked from {start}: the archive changed")
    result = subprocess.run([program], input=b"yes\r\n", stdout=subprocess.PIPE, cwd=folder,
                            timeout=30)
    expect(result.returncode == 0, f"no lock held: exit status {result.returncode}")
    with open(path, "rb") as f:
        expect(f.read() == FIVE_PATCHED, "no lock held: the five names are renamed")


CHECKS = {"confirmation_rule": confirmation_rule, "beyond_4_gib": beyond_4_gib,
          "inodes_beyond_32_bits": inodes_beyond_32_bits, "not_a_file": not_a_file,
          "reader_gone": reader_gone, "file_size_limit": file_size_limit,
          "non_blocking_input": non_blocking_input, "locked_archive": locked_archive}


def main():
    check, program = sys.argv[1], os.path.abspath(sys.argv[2])
    if not os.access(program, os.X_OK):
        skip(f"{program} is not built")
    with tempfile.TemporaryDirectory(prefix="fogfix-") as folder:
        CHECKS[check](program, folder)
    print(f"ok {check}")


if __name__ == "__main__":
    main()

"""What only the host shows of lmpview, one check per run:

  python3 host_only.py CHECK path/to/lmpview path/to/SAMPLE.LMP

  full_output      standard output on /dev/full: failure 101
  open_file_limit  1,000 edits under an open-file limit of 16, and failure 4
                   where no handle is left for the demo
  input_pieces     standard input is asked for 128 bytes at a time
  lone_line_feeds  LF line ends on standard input work as CR LF
  output_pieces    redirected output arrives in 128-byte pieces only
  blocked_output   standard output a pipe nobody reads: Ctrl-C still ends
                   the program with 255, and nothing reached it twice
  closed_handles   a standard handle that is not open is failure 6
  non_blocking     standard input and output inherited with O_NONBLOCK
                   are waited for, and the dialogue goes on
  file_size_limit  writes past the file size limit are failure 101, not a
                   death by SIGXFSZ
  beyond_4_gib     a sparse demo past 4 GiB is found and edited at byte 8
  inodes_beyond_32_bits
                   a demo in a folder whose inode numbers do not fit in
                   32 bits, typed as it is spelt and in other letters' case:
                   found and edited both times
"""

import fcntl
import os
import resource
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import waiting

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cases"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "casetable"))

import wide_inodes  # noqa: E402
from host_checks import expect, file_size_limited, skip, skip_unless_sparse  # noqa: E402
from lmpview_cases import report  # noqa: E402

OPENING = (b"\r\nPlease enter the filename of the LMP you wish to change:\r\n"
           b"<CR> to exit program.\r\nFilename (Full Path if not current dir): ")
TERMINATING = b"Program terminating.....\r\n"
WRITTEN = b"\r\n\r\nPerspective written.\r\n\r\n\r\n\r\n"
NOT_FOUND_PASS = b"\r\nFile Not Found.\r\n\r\n" + OPENING


def full_output(program, folder):
    # The opening text and the closing line pass 128 bytes, so the first
    # piece handed over already fails.
    with open("/dev/full", "wb") as full:
        result = subprocess.run([program], input=b"\r\n", stdout=full, cwd=folder, timeout=30)
    expect(result.returncode == 101, f"exit status {result.returncode}, expected 101")


def open_file_limit(program, folder):
    passes = 1000
    def small_limit():
        resource.setrlimit(resource.RLIMIT_NOFILE, (16, 16))
    stdin = b"SAMPLE.LMP\r\n2\r\nSAMPLE.LMP\r\n1\r\n" * (passes // 2) + b"\r\n"
    result = subprocess.run([program], input=stdin, stdout=subprocess.PIPE, cwd=folder,
                            preexec_fn=small_limit, timeout=120)
    tail = result.stdout[-200:]
    expect(result.returncode == 0, f"exit status {result.returncode}; output ends {tail!r}")
    expect(result.stdout.count(b"Perspective written.") == passes,
           f"{result.stdout.count(b'Perspective written.')} edits, expected {passes}")
    with open(os.path.join(folder, "SAMPLE.LMP"), "rb") as f:
        expect(f.read()[8] == 0, "the last edit chose player 1")

    # Descriptors 0 to 2 are the standard ones and 3 and 4 stand for the
    # handles MS-DOS keeps for its devices: under a limit of 5 nothing is
    # left for the demo.
    def no_handle_left():
        resource.setrlimit(resource.RLIMIT_NOFILE, (5, 5))
    result = subprocess.run([program], input=b"SAMPLE.LMP\r\n1\r\n", stdout=subprocess.PIPE,
                            cwd=folder, preexec_fn=no_handle_left, timeout=30)
    expect(result.returncode == 4, f"exit status {result.returncode}, expected 4")
    expect(result.stdout.endswith(OPENING + b"Runtime error 004 at 0002:0001.\r\n"),
           f"output ends {result.stdout[-80:]!r}")


def input_pieces(program, folder):
    """A file shared with the program shows how much it took: the opening
    empty line is the whole run, and one read of 128 bytes brought it in,
    LF line ends or CR LF alike."""
    for line_end in (b"\r\n", b"\n"):
        with tempfile.TemporaryFile() as shared:
            shared.write(line_end + b"A" * 300)
            shared.seek(0)
            result = subprocess.run([program], stdin=shared, stdout=subprocess.PIPE,
                                    cwd=folder, timeout=30)
            expect(result.returncode == 0, f"exit status {result.returncode}")
            expect(result.stdout == OPENING + TERMINATING, f"output {result.stdout!r}")
            position = shared.tell()
            expect(position == 128, f"{line_end!r}: input taken up to {position}, expected 128")


def lone_line_feeds(program, folder):
    with open(os.path.join(folder, "SAMPLE.LMP"), "rb") as f:
        before = f.read()
    result = subprocess.run([program], input=b"SAMPLE.LMP\n2\n\n", stdout=subprocess.PIPE,
                            cwd=folder, timeout=30)
    expect(result.returncode == 0, f"exit status {result.returncode}")
    expect(result.stdout.startswith(OPENING) and result.stdout.endswith(
        WRITTEN + OPENING + TERMINATING), f"output {result.stdout!r}")
    with open(os.path.join(folder, "SAMPLE.LMP"), "rb") as f:
        after = f.read()
    expect(after == before[:8] + b"\x01" + before[9:], "only offset 8 becomes 1")


def output_pieces(program, folder):
    process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               cwd=folder)
    whole = OPENING + b"\r\nFile Not Found.\r\n\r\n" + OPENING + TERMINATING
    try:
        # The opening text is 124 bytes: the prompt stays in the buffer, and
        # of the 269 bytes up to the next prompt two whole pieces arrive.
        expect(arrived(process.stdout, 0, 0.5) == b"", "output before 128 bytes were buffered")
        process.stdin.write(b"NOSUCH.LMP\r\n")
        process.stdin.flush()
        pieces = arrived(process.stdout, 256, 10)
        expect(pieces == whole[:256], f"first pieces {pieces!r}")
        process.stdin.write(b"\r\n")
        process.stdin.close()
        rest = process.stdout.read()
        expect(process.wait(30) == 0, "exit status")
        expect(pieces + rest == whole, f"whole output {pieces + rest!r}")
    finally:
        process.kill()
        process.wait()


def arrived(stream, expected, seconds):
    """What the program hands over: waits up to seconds for the expected
    number of bytes, then makes sure a short while that no more come."""
    data = b""
    deadline = time.monotonic() + seconds
    while len(data) < expected and select.select([stream], [], [],
                                                 max(0, deadline - time.monotonic()))[0]:
        chunk = os.read(stream.fileno(), 4096)
        if not chunk:
            return data
        data += chunk
    while select.select([stream], [], [], 0.3)[0]:
        chunk = os.read(stream.fileno(), 4096)
        if not chunk:
            break
        data += chunk
    return data


def names_not_found(count):
    """Standard input that names count files that are not there."""
    names = tempfile.TemporaryFile()
    names.write(b"NOSUCH.LMP\n" * count)
    names.seek(0)
    return names


def blocked_output(program, folder):
    waiting.require_proc()
    reader, writer = os.pipe()
    with names_not_found(20000) as names:
        process = subprocess.Popen([program], stdin=names, stdout=writer, cwd=folder)
    os.close(writer)
    try:
        expect(waiting.until_asleep(process), f"never waited for the pipe: {process.returncode}")
        process.send_signal(signal.SIGINT)
        try:
            status = process.wait(10)
        except subprocess.TimeoutExpired:
            raise AssertionError("Ctrl-C did not end a write that waits")
        expect(status == 255, f"exit status {status}")
        shown = b""
        while chunk := os.read(reader, 65536):
            shown += chunk
        dialogue = OPENING + NOT_FOUND_PASS * (len(shown) // len(NOT_FOUND_PASS) + 1)
        expect(shown == dialogue[:len(shown)], f"not the dialogue: {shown[-80:]!r}")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        os.close(reader)


def closed_handles(program, folder):
    """MS-DOS's invalid handle, as Windows and MS-DOS give it."""
    def closing(handle):
        return lambda: os.close(handle)
    result = subprocess.run([program], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            cwd=folder, preexec_fn=closing(0), timeout=30)
    expect(result.returncode == 6, f"standard input closed: exit status {result.returncode}")
    expect(result.stdout == OPENING + b"Runtime error 006 at 0001:0005.\r\n",
           f"standard input closed: output {result.stdout!r}")
    result = subprocess.run([program], input=b"\r\n", stdout=subprocess.DEVNULL, cwd=folder,
                            preexec_fn=closing(1), timeout=30)
    expect(result.returncode == 6, f"standard output closed: exit status {result.returncode}")


def non_blocking(program, folder):
    """Input comes only after the program has met an empty pipe, and its
    output is more than the output pipe holds before anything is read."""
    waiting.require_proc()
    passes = 600
    input_end, typing_end = os.pipe()
    reader, output_end = os.pipe()
    expect(len(NOT_FOUND_PASS) * passes > fcntl.fcntl(reader, fcntl.F_GETPIPE_SZ),
           "the output is more than the pipe holds")
    os.set_blocking(input_end, False)
    os.set_blocking(output_end, False)
    process = subprocess.Popen([program], stdin=input_end, stdout=output_end, cwd=folder)
    os.close(input_end)
    os.close(output_end)
    try:
        expect(waiting.until_asleep(process), f"did not wait for input: {process.returncode}")
        os.write(typing_end, b"NOSUCH.LMP\n" * passes + b"\n")
        os.close(typing_end)
        expect(waiting.until_asleep(process), f"did not wait for the output: {process.returncode}")
        shown = b""
        while chunk := os.read(reader, 65536):
            shown += chunk
        status = process.wait(30)
        expect(status == 0, f"exit status {status}")
        expect(shown == OPENING + NOT_FOUND_PASS * passes + TERMINATING,
               f"output ends {shown[-80:]!r}")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        os.close(reader)


def file_size_limit(program, folder):
    # Redirected output that starts at the limit.
    limit = 4096
    with tempfile.TemporaryFile() as output:
        output.seek(limit)
        result = subprocess.run([program], input=b"\r\n", stdout=output, cwd=folder,
                                preexec_fn=file_size_limited(limit), timeout=30)
    expect(result.returncode == 101, f"output past the limit: exit status {result.returncode}")
    # The perspective byte at offset 8, with a limit of 8 bytes.
    demo = os.path.join(folder, "SAMPLE.LMP")
    with open(demo, "rb") as f:
        before = f.read()
    result = subprocess.run([program], input=b"SAMPLE.LMP\n2\n\n", stdout=subprocess.PIPE,
                            cwd=folder, preexec_fn=file_size_limited(8), timeout=30)
    expect(result.returncode == 101, f"demo past the limit: exit status {result.returncode}")
    expect(result.stdout.endswith(b"Enter value: Runtime error 101 at 0002:0009.\r\n"),
           f"output ends {result.stdout[-80:]!r}")
    with open(demo, "rb") as f:
        expect(f.read() == before, "the demo is unchanged")


def beyond_4_gib(program, folder):
    demo = os.path.join(folder, "SAMPLE.LMP")
    with open(demo, "rb") as f:
        before = f.read()
    size = 2**32 + 4096 + 1
    try:
        with open(demo, "r+b") as f:
            f.truncate(size)
    except OSError as error:
        skip(f"no sparse demo of {size} bytes here: {error}")
    skip_unless_sparse(demo, "demo")
    result = subprocess.run([program], input=b"SAMPLE.LMP\n2\n\n", stdout=subprocess.PIPE,
                            cwd=folder, timeout=30)
    expect(result.returncode == 0, f"exit status {result.returncode}")
    expect(result.stdout == OPENING + report(2, 0) + WRITTEN + OPENING + TERMINATING,
           f"output {result.stdout!r}")
    expect(os.stat(demo).st_size == size, "the demo changed its length")
    with open(demo, "rb") as f:
        expect(f.read(len(before)) == before[:8] + b"\x01" + before[9:], "only offset 8 becomes 1")


def inodes_beyond_32_bits(program, folder):
    with open(os.path.join(folder, "SAMPLE.LMP"), "rb") as f:
        before = f.read()
    try:
        with wide_inodes.folder_holding({"SAMPLE.LMP": before}) as wide:
            result = subprocess.run([program], input=b"SAMPLE.LMP\n2\nsample.lmp\n1\n\n",
                                    stdout=subprocess.PIPE, cwd=wide, timeout=30)
            with open(os.path.join(wide, "SAMPLE.LMP"), "rb") as f:
                after = f.read()
    except wide_inodes.Unavailable as reason:
        skip(reason)
    expect(result.returncode == 0, f"exit status {result.returncode}")
    expect(result.stdout == OPENING + report(2, 0) + WRITTEN + OPENING + report(2, 1) + WRITTEN
           + OPENING + TERMINATING, f"output {result.stdout!r}")
    expect(after == before, "the second edit did not give the demo player 1 back")


CHECKS = {f.__name__: f for f in (full_output, open_file_limit, input_pieces, lone_line_feeds,
                                   output_pieces, blocked_output, closed_handles, non_blocking,
                                   file_size_limit, beyond_4_gib, inodes_beyond_32_bits)}


def main():
    check, program, sample = sys.argv[1:]
    if not os.access(program, os.X_OK):
        skip(f"{program} is not built")
    with tempfile.TemporaryDirectory(prefix="lmpview-") as folder:
        shutil.copy(sample, os.path.join(folder, "SAMPLE.LMP"))
        CHECKS[check](os.path.abspath(program), folder)
    print(f"ok {check}")


if __name__ == "__main__":
    main()

"""What the wine-only tests of lmpview and fogfix do to a program of theirs
from outside while it runs: a console control event sent as Windows sends
it, its file held open for writing by another program, and one of its file
calls held up by the slow-file library until the test lets it go on."""

import contextlib
import os
import subprocess
import time

import target_wine


def wait_until(ready, what, seconds=30):
    deadline = time.monotonic() + seconds
    while not ready():
        if time.monotonic() > deadline:
            raise AssertionError(f"no {what} within {seconds} s")
        time.sleep(0.01)


def end(run):
    """Kills a run that a failed check left going."""
    if run.poll() is None:
        run.kill()
        run.wait()


@contextlib.contextmanager
def held_call_mark(path):
    """The mark the slow-file library makes while it holds the chosen call:
    none is left from an earlier run, and none stays after this one, which
    would keep a later held call from waiting or a program from going on."""
    if os.path.exists(path):
        os.remove(path)
    try:
        yield path
    finally:
        if os.path.exists(path):
            os.remove(path)


def send_console_event(session, helpers, program_file, event):
    """Sends console control event number `event` to the console of the
    program named program_file, through console_event.exe."""
    sent = subprocess.run([target_wine.wine(), os.path.join(helpers, "console_event.exe"),
                           program_file, str(event)], env=session.env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    assert sent.returncode == 0, f"the console event {event} could not be sent"


def _open_for_writing(session, helpers, name):
    return [target_wine.wine(), os.path.join(helpers, "open_for_writing.exe"), name]


def other_writer_status(session, helpers, folder, name):
    """The exit status of another program that opens the file name in
    folder for writing: 1 where the open is refused."""
    return subprocess.run(_open_for_writing(session, helpers, name), stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=folder,
                          env=session.env, timeout=60).returncode


@contextlib.contextmanager
def held_for_writing(session, helpers, folder, name):
    """Another program holds the file name in folder open for writing for
    the length of the block."""
    holder = subprocess.Popen(_open_for_writing(session, helpers, name), stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, cwd=folder,
                              env=session.env)
    try:
        assert holder.stdout.readline() == b"held\n", f"the other program could not open {name}"
        yield
    finally:
        holder.stdin.close()
        holder.wait(timeout=30)
        holder.stdout.close()

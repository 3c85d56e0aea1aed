"""lmpview on a terminal: each prompt is on the screen before the program
waits, Enter ends a line, and Ctrl-C at either prompt ends the program with
status 255, no report and the demo as it was. Beyond what every build
shares:

- a terminal inherited with O_NONBLOCK is waited for as any other;
- a job started with SIGINT ignored, as a shell starts one in the
  background, goes on after the terminal's Ctrl-C;
- on a terminal nobody reads, Ctrl-C ends a write that waits, and the
  screen shows none of its text twice, though the write had put out only
  part of it.

  python3 pty_test.py path/to/lmpview path/to/SAMPLE.LMP
"""

import fcntl
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import termios

import waiting
from terminal import Terminal, check_prompts_and_ctrl_c, edit_then_end, received

NAME_PROMPT = b"Filename (Full Path if not current dir): "
CHOICE_PROMPT = b"Enter value: "
PROMPTS = (NAME_PROMPT, CHOICE_PROMPT)
OPENING = (b"\r\nPlease enter the filename of the LMP you wish to change:\r\n"
           b"<CR> to exit program.\r\n" + NAME_PROMPT)
NOT_FOUND_PASS = b"\r\nFile Not Found.\r\n\r\n" + OPENING


def non_blocking_terminal():
    flags = fcntl.fcntl(0, fcntl.F_GETFL)
    fcntl.fcntl(0, fcntl.F_SETFL, flags | os.O_NONBLOCK)


def ctrl_c_ignored():
    signal.signal(signal.SIGINT, signal.SIG_IGN)


def goes_on_after_ctrl_c(start):
    terminal = start()
    terminal.wait_for(NAME_PROMPT)
    terminal.type(b"\x03")
    terminal.wait_for(b"^C")
    terminal.type(b"\r")
    status = terminal.status()
    assert status == 0, f"exit status {status}, screen {terminal.screen()!r}"
    assert terminal.screen().rstrip().endswith(b"Program terminating....."), terminal.screen()


def unread_terminal(program, folder):
    waiting.require_proc()
    master, slave = os.openpty()
    attributes = termios.tcgetattr(slave)
    attributes[1] &= ~termios.OPOST
    termios.tcsetattr(slave, termios.TCSANOW, attributes)
    with tempfile.TemporaryFile() as names:
        names.write(b"NOSUCH.LMP\n" * 20000)
        names.seek(0)
        process = subprocess.Popen([program], stdin=names, stdout=slave, cwd=folder)
    os.close(slave)
    try:
        assert waiting.until_asleep(process), f"never waited to write: {process.returncode}"
        process.send_signal(signal.SIGINT)
        try:
            status = process.wait(10)
        except subprocess.TimeoutExpired:
            raise AssertionError("Ctrl-C did not end a write that waits")
        assert status == 255, f"exit status {status}"
        screen = received(master, 1)
        dialogue = OPENING + NOT_FOUND_PASS * (len(screen) // len(NOT_FOUND_PASS) + 1)
        assert screen == dialogue[:len(screen)], f"not the dialogue: {screen[-80:]!r}"
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        os.close(master)


def main():
    program, sample = (os.path.abspath(p) for p in sys.argv[1:])
    signal.signal(signal.SIGCHLD, signal.SIG_DFL)
    with open(sample, "rb") as f:
        original = f.read()
    with tempfile.TemporaryDirectory(prefix="lmpview-pty-") as folder:
        demo = os.path.join(folder, "SAMPLE.LMP")
        shutil.copy(sample, demo)
        check_prompts_and_ctrl_c(lambda: Terminal([program], folder), folder, original, PROMPTS)
        goes_on_after_ctrl_c(lambda: Terminal([program], folder, child_setup=ctrl_c_ignored))
        shutil.copy(sample, demo)
        edit_then_end(lambda: Terminal([program], folder, child_setup=non_blocking_terminal),
                      folder, original, PROMPTS)
        unread_terminal(program, folder)
    print("ok")


if __name__ == "__main__":
    main()

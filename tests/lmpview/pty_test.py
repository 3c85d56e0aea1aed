"""lmpview on a terminal: each prompt is on the screen before the program
waits, Enter ends a line, and Ctrl-C at either prompt ends the program with
status 255, no report and the demo as it was.

  python3 pty_test.py path/to/lmpview path/to/SAMPLE.LMP
"""

import os
import pty
import select
import shutil
import signal
import sys
import tempfile
import termios
import time

NAME_PROMPT = b"Filename (Full Path if not current dir): "
CHOICE_PROMPT = b"Enter value: "


class Terminal:
    def __init__(self, program, folder):
        self.pid, self.master = pty.fork()
        if self.pid == 0:
            os.chdir(folder)
            # The program's own CR LF reaches the screen unchanged.
            attributes = termios.tcgetattr(0)
            attributes[1] &= ~termios.OPOST
            termios.tcsetattr(0, termios.TCSANOW, attributes)
            os.execv(program, [program])
        self.screen = b""

    def wait_for(self, text, seconds=10):
        """Reads the screen until it ends with text, and checks that the
        program then waits: nothing more comes."""
        deadline = time.monotonic() + seconds
        while not self.screen.endswith(text):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([self.master], [], [], remaining)[0]:
                raise AssertionError(f"no {text!r} on the screen: {self.screen!r}")
            self.screen += os.read(self.master, 4096)
        if select.select([self.master], [], [], 0.2)[0]:
            raise AssertionError(f"output after {text!r}: the program does not wait")

    def type(self, keys):
        os.write(self.master, keys)

    def status(self):
        _, status = os.waitpid(self.pid, 0)
        try:
            while select.select([self.master], [], [], 0.1)[0]:
                self.screen += os.read(self.master, 4096)
        except OSError:
            pass
        os.close(self.master)
        return os.waitstatus_to_exitcode(status)


def edit_then_end(program, folder, original):
    terminal = Terminal(program, folder)
    terminal.wait_for(NAME_PROMPT)
    terminal.type(b"SAMPLE.LMP\r")
    terminal.wait_for(CHOICE_PROMPT)
    terminal.type(b"2\r")
    terminal.wait_for(NAME_PROMPT)
    terminal.type(b"\r")
    status = terminal.status()
    assert status == 0, f"exit status {status}"
    assert terminal.screen.endswith(b"Program terminating.....\r\n"), terminal.screen
    with open(os.path.join(folder, "SAMPLE.LMP"), "rb") as f:
        assert f.read() == original[:8] + b"\x01" + original[9:], "offset 8 becomes 1"


def ctrl_c_at(program, folder, original, answers):
    """Answers each prompt up to the last one, and presses Ctrl-C there."""
    terminal = Terminal(program, folder)
    terminal.wait_for(NAME_PROMPT)
    for keys, next_prompt in answers:
        terminal.type(keys)
        terminal.wait_for(next_prompt)
    terminal.type(b"\x03")
    status = terminal.status()
    assert status == 255, f"exit status {status}, screen {terminal.screen!r}"
    assert b"Runtime error" not in terminal.screen and b"terminating" not in terminal.screen, \
        terminal.screen
    with open(os.path.join(folder, "SAMPLE.LMP"), "rb") as f:
        assert f.read() == original, "the demo is unchanged"


def main():
    program, sample = (os.path.abspath(p) for p in sys.argv[1:])
    signal.signal(signal.SIGCHLD, signal.SIG_DFL)
    with open(sample, "rb") as f:
        original = f.read()
    with tempfile.TemporaryDirectory(prefix="lmpview-pty-") as folder:
        demo = os.path.join(folder, "SAMPLE.LMP")
        shutil.copy(sample, demo)
        ctrl_c_at(program, folder, original, [])
        ctrl_c_at(program, folder, original, [(b"SAMPLE.LMP\r", CHOICE_PROMPT)])
        edit_then_end(program, folder, original)
    print("ok")


if __name__ == "__main__":
    main()

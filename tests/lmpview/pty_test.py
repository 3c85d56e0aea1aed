"""lmpview on a terminal: each prompt is on the screen before the program
waits, Enter ends a line, and Ctrl-C at either prompt ends the program with
status 255, no report and the demo as it was.

  python3 pty_test.py path/to/lmpview path/to/SAMPLE.LMP
"""

import os
import shutil
import signal
import sys
import tempfile

from terminal import Terminal

NAME_PROMPT = b"Filename (Full Path if not current dir): "
CHOICE_PROMPT = b"Enter value: "


def edit_then_end(program, folder, original):
    terminal = Terminal([program], folder)
    terminal.wait_for(NAME_PROMPT)
    terminal.type(b"SAMPLE.LMP\r")
    terminal.wait_for(CHOICE_PROMPT)
    terminal.type(b"2\r")
    terminal.wait_for(NAME_PROMPT)
    terminal.type(b"\r")
    status = terminal.status()
    assert status == 0, f"exit status {status}"
    assert terminal.screen().endswith(b"Program terminating.....\r\n"), terminal.screen()
    with open(os.path.join(folder, "SAMPLE.LMP"), "rb") as f:
        assert f.read() == original[:8] + b"\x01" + original[9:], "offset 8 becomes 1"


def ctrl_c_at(program, folder, original, answers):
    """Answers each prompt up to the last one, and presses Ctrl-C there."""
    terminal = Terminal([program], folder)
    terminal.wait_for(NAME_PROMPT)
    for keys, next_prompt in answers:
        terminal.type(keys)
        terminal.wait_for(next_prompt)
    terminal.type(b"\x03")
    status = terminal.status(resend=b"\x03")
    assert status == 255, f"exit status {status}, screen {terminal.screen()!r}"
    assert b"Runtime error" not in terminal.screen() and b"terminating" not in terminal.screen(), \
        terminal.screen()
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

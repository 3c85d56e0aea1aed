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

from terminal import Terminal, check_prompts_and_ctrl_c

NAME_PROMPT = b"Filename (Full Path if not current dir): "
CHOICE_PROMPT = b"Enter value: "


def main():
    program, sample = (os.path.abspath(p) for p in sys.argv[1:])
    signal.signal(signal.SIGCHLD, signal.SIG_DFL)
    with open(sample, "rb") as f:
        original = f.read()
    with tempfile.TemporaryDirectory(prefix="lmpview-pty-") as folder:
        demo = os.path.join(folder, "SAMPLE.LMP")
        shutil.copy(sample, demo)
        check_prompts_and_ctrl_c(lambda: Terminal([program], folder), folder, original,
                                 (NAME_PROMPT, CHOICE_PROMPT))
    print("ok")


if __name__ == "__main__":
    main()

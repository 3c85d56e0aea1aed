"""A program on a pseudo-terminal of its own, as a user at a console sees it."""

import os
import pty
import select
import signal
import termios
import time


class Terminal:
    """Starts argv in folder on a new terminal. The program's own CR LF
    reaches the screen unchanged; screen_filter, if given, takes out what a
    console draws itself (cursor controls) before the screen is compared.
    child_setup, if given, runs in the new process just before the program
    starts, as a shell would set up a job."""

    def __init__(self, argv, folder, env=None, screen_filter=None, child_setup=None):
        self.pid, self.master = pty.fork()
        if self.pid == 0:
            os.chdir(folder)
            attributes = termios.tcgetattr(0)
            attributes[1] &= ~termios.OPOST
            termios.tcsetattr(0, termios.TCSANOW, attributes)
            if child_setup is not None:
                child_setup()
            os.execve(argv[0], argv, os.environ if env is None else env)
        self.raw = b""
        self.screen_filter = screen_filter

    def screen(self):
        return self.raw if self.screen_filter is None else self.screen_filter(self.raw)

    def _read(self):
        try:
            self.raw += os.read(self.master, 4096)
        except OSError:
            pass

    def wait_for(self, text, seconds=30, quiet=0.3):
        """Reads the screen until it ends with text and then nothing more
        comes for `quiet` seconds: the program waits for input."""
        deadline = time.monotonic() + seconds
        while not (self.screen().endswith(text)
                   and not select.select([self.master], [], [], quiet)[0]):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([self.master], [], [], remaining)[0]:
                raise AssertionError(f"no {text!r} on the screen: {self.screen()!r}")
            self._read()

    def type(self, keys):
        os.write(self.master, keys)

    def status(self, seconds=30, resend=None):
        """Waits for the program to end and gives its exit status. A busy
        machine's terminal driver has been seen to drop a lone Ctrl-C, so
        resend (if given) is typed again every few seconds until the program
        ends; a program that never ends fails the test instead of hanging it."""
        deadline = time.monotonic() + seconds
        next_resend = time.monotonic() + 3
        while True:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid != 0:
                break
            now = time.monotonic()
            if now > deadline:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
                raise AssertionError(f"the program did not end: {self.screen()!r}")
            if resend is not None and now > next_resend:
                self.type(resend)
                next_resend = now + 3
            if select.select([self.master], [], [], 0.1)[0]:
                self._read()
        while select.select([self.master], [], [], 0.1)[0]:
            before = len(self.raw)
            self._read()
            if len(self.raw) == before:
                break
        os.close(self.master)
        return os.waitstatus_to_exitcode(status)


def received(master, quiet):
    """What a terminal's master side receives until nothing has come for
    quiet seconds or the other side is closed."""
    screen = b""
    while select.select([master], [], [], quiet)[0]:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        screen += chunk
    return screen


def demo_in(folder):
    with open(os.path.join(folder, "SAMPLE.LMP"), "rb") as f:
        return f.read()


def ctrl_c_at(start, folder, original, prompts, answers):
    """Starts the program with start(), answers each prompt up to the last
    one and presses Ctrl-C there: status 255, nothing written after it but
    the terminal's own echo of ^C, and the demo SAMPLE.LMP as it was."""
    name_prompt, _ = prompts
    terminal = start()
    terminal.wait_for(name_prompt)
    for keys, next_prompt in answers:
        terminal.type(keys)
        terminal.wait_for(next_prompt)
    shown = len(terminal.screen())
    terminal.type(b"\x03")
    status = terminal.status(resend=b"\x03")
    assert status == 255, f"exit status {status}, screen {terminal.screen()!r}"
    after = terminal.screen()[shown:].replace(b"^C", b"").strip()
    assert not after, f"written after Ctrl-C: {terminal.screen()!r}"
    assert demo_in(folder) == original, "the demo is unchanged"


def edit_then_end(start, folder, original, prompts):
    """Chooses player 2 for SAMPLE.LMP, then ends with Enter alone."""
    name_prompt, choice_prompt = prompts
    terminal = start()
    terminal.wait_for(name_prompt)
    terminal.type(b"SAMPLE.LMP\r")
    terminal.wait_for(choice_prompt)
    terminal.type(b"2\r")
    terminal.wait_for(name_prompt)
    terminal.type(b"\r")
    status = terminal.status()
    assert status == 0, f"exit status {status}"
    assert terminal.screen().rstrip().endswith(b"Program terminating....."), terminal.screen()
    assert demo_in(folder) == original[:8] + b"\x01" + original[9:], "offset 8 becomes 1"


def check_prompts_and_ctrl_c(start, folder, original, prompts):
    """The terminal checks every build of lmpview shares."""
    ctrl_c_at(start, folder, original, prompts, [])
    ctrl_c_at(start, folder, original, prompts, [(b"SAMPLE.LMP\r", prompts[1])])
    edit_then_end(start, folder, original, prompts)

"""What only lmpview.exe under wine shows, beyond the case tables:

- on a terminal, where Ctrl-C reaches the program as a console control event
  on a thread of its own: Ctrl-C at either prompt ends it with status 255,
  no report and the demo as it was, and Enter ends a line;
- Ctrl-C with standard input on a pipe whose writer the same Ctrl-C ends:
  status 255 every time, never the end of the input, and the text once;
- a name with a letter beyond ASCII names its file, typed at the console
  (whose code page is not the ANSI one) or given on a pipe (in the ANSI
  code page);
- files marked hidden or system are not found, as on MS-DOS;
- standard input or output closed is failure 6, as on every target;
- a full disk under redirected output is a short write, failure 101 (where a
  small file system can be mounted: as root).

  python3 wine_only_test.py path/to/lmpview.exe path/to/SAMPLE.LMP

Exit status 77 (skipped) when wine or the program is missing. Wine draws the
console itself, with cursor controls between the texts: they are taken out,
and with them the blank at the end of a prompt."""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "casetable"))

import target_wine  # noqa: E402
from terminal import Terminal, check_prompts_and_ctrl_c  # noqa: E402

SKIPPED = 77
NAME_PROMPT = b"Filename (Full Path if not current dir):"
CHOICE_PROMPT = b"Enter value:"
NAME_REQUEST = b"Please enter the filename of the LMP you wish to change:"
CONTROLS = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]")
# Wine takes the terminal's bytes in this character set and gives this
# locale a console code page (437) other than its ANSI code page (1252).
UTF8_LOCALE = {"LC_ALL": "C.UTF-8"}
PIPED_CTRL_C_RUNS = 6


def wine_terminal(session, program, folder, argv=None, env=None):
    return Terminal(argv or [target_wine.wine(), program], folder, dict(session.env, **(env or {})),
                    lambda raw: CONTROLS.sub(b"", raw))


def run(session, program, folder, stdin, stdout=subprocess.PIPE):
    return subprocess.run([target_wine.wine(), program], input=stdin, stdout=stdout,
                          stderr=subprocess.DEVNULL, cwd=folder, env=session.env, timeout=60)


def contents(path):
    with open(path, "rb") as f:
        return f.read()


def piped_input_ctrl_c(session, program, folder):
    """sleep's output is lmpview's input, and Ctrl-C at the name prompt ends
    both: the pipe's end reaches lmpview before or after the Ctrl-C event,
    and either way it ends with 255 and nothing after the prompt. The shell
    outlives the Ctrl-C to tell lmpview's status."""
    command = (f"trap true INT; sleep 100 | {shlex.quote(target_wine.wine())} "
               f"{shlex.quote(program)}; echo status $?")
    for attempt in range(1, PIPED_CTRL_C_RUNS + 1):
        terminal = wine_terminal(session, program, folder, ["/bin/sh", "-c", command])
        terminal.wait_for(NAME_PROMPT)
        shown = len(terminal.screen())
        terminal.type(b"\x03")
        terminal.status(resend=b"\x03")
        screen = terminal.screen()
        after = screen[shown:].replace(b"^C", b"").strip()
        assert after == b"status 255", f"run {attempt}: after Ctrl-C {after!r}"
        assert screen.count(NAME_REQUEST) == 1, f"run {attempt}: {screen!r}"


def names_beyond_ascii(session, program, folder, original):
    """The demo \u00e9.LMP, its name typed at the console and given on a pipe."""
    name = "\u00e9.LMP"
    path = os.path.join(folder, name)
    chosen_2 = original[:8] + b"\x01" + original[9:]
    shutil.copy(os.path.join(folder, "SAMPLE.LMP"), path)
    try:
        terminal = wine_terminal(session, program, folder, env=UTF8_LOCALE)
        terminal.wait_for(NAME_PROMPT)
        terminal.type(name.encode("utf-8") + b"\r")
        terminal.wait_for(CHOICE_PROMPT)
        terminal.type(b"2\r")
        terminal.wait_for(NAME_PROMPT)
        terminal.type(b"\r")
        status = terminal.status()
        assert status == 0, f"typed: exit status {status}"
        assert contents(path) == chosen_2, "typed: offset 8 becomes 1"

        shutil.copy(os.path.join(folder, "SAMPLE.LMP"), path)
        result = run(session, program, folder, name.encode("cp1252") + b"\r\n2\r\n\r\n")
        assert b"Perspective written." in result.stdout, f"piped: {result.stdout!r}"
        assert contents(path) == chosen_2, "piped: offset 8 becomes 1"
    finally:
        os.remove(path)


def closed_standard_handles(session, program, folder):
    for closed, stdin in ((0, None), (1, b"\r\n")):
        result = subprocess.run([target_wine.wine(), program], input=stdin,
                                stdout=subprocess.PIPE if closed != 1 else None,
                                stderr=subprocess.DEVNULL, cwd=folder, env=session.env,
                                preexec_fn=lambda: os.close(closed), timeout=60)
        assert result.returncode == 6, f"descriptor {closed} closed: {result.returncode}"


def attributes_hide(session, program, folder):
    for attribute in ("+h", "+s"):
        name = f"A{attribute[1].upper()}.LMP"
        shutil.copy(os.path.join(folder, "SAMPLE.LMP"), os.path.join(folder, name))
        subprocess.run([target_wine.wine(), "cmd", "/c", "attrib", attribute, name], cwd=folder,
                       env=session.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=True)
        result = run(session, program, folder, name.encode() + b"\r\n\r\n")
        assert b"File Not Found." in result.stdout, f"{attribute}: {result.stdout!r}"
        assert result.returncode == 0, f"{attribute}: exit status {result.returncode}"
        os.remove(os.path.join(folder, name))


def full_disk_is_short_write(session, program, folder):
    disk = os.path.join(folder, "disk")
    os.mkdir(disk)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=8k", "tmpfs", disk],
                      stderr=subprocess.DEVNULL).returncode != 0:
        print("full disk: not checked, no small file system can be mounted here")
        return
    try:
        with open(os.path.join(disk, "FILL"), "wb") as fill:
            try:
                fill.write(bytes(1 << 16))
            except OSError:
                pass
        with open(os.path.join(disk, "OUT.TXT"), "wb") as out:
            result = run(session, program, folder, b"SAMPLE.LMP\r\n2\r\n\r\n", stdout=out)
        assert result.returncode == 101, f"exit status {result.returncode} on a full disk"
    finally:
        subprocess.run(["umount", disk])


def main():
    program, sample = (os.path.abspath(p) for p in sys.argv[1:])
    unavailable = target_wine.unavailable([program])
    if unavailable:
        print(f"skipped: {unavailable}")
        return SKIPPED
    with open(sample, "rb") as f:
        original = f.read()
    with tempfile.TemporaryDirectory(prefix="lmpview-wine-pty-") as folder:
        work = os.path.join(folder, "work")
        os.mkdir(work)
        shutil.copy(sample, os.path.join(work, "SAMPLE.LMP"))
        with target_wine.Session(os.path.join(folder, "wine")) as session:
            check_prompts_and_ctrl_c(lambda: wine_terminal(session, program, work), work,
                                     original, (NAME_PROMPT, CHOICE_PROMPT))
            piped_input_ctrl_c(session, program, work)
            names_beyond_ascii(session, program, work, original)
            attributes_hide(session, program, work)
            closed_standard_handles(session, program, work)
            full_disk_is_short_write(session, program, folder)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())

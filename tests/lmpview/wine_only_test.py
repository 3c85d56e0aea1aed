"""What only lmpview.exe under wine shows, beyond the case tables:

- on a terminal, where Ctrl-C reaches the program as a console control event
  on a thread of its own: Ctrl-C at either prompt ends it with status 255,
  no report and the demo as it was, and Enter ends a line;
- Ctrl-C with standard input on a pipe whose writer the same Ctrl-C ends:
  status 255 every time, never the end of the input, and the text once;
  and on a pipe whose writer holds it open: 255 without waiting for it;
- a name with a letter beyond ASCII names its file and no other, typed at
  the console (also a letter the console's code page lacks) or given on a
  pipe (in the ANSI code page, where bytes that are no text there name no
  file);
- files marked hidden or system are not found, as on MS-DOS, and an entry
  that opens no file on a disk (a FIFO, a link to a device) stops with 002;
- another file that takes the demo's name between the opens of a pass (held
  there by a preloaded library below wine's file calls, where one is given)
  stops the pass with 002 at the reopen, and nothing is written;
- a demo that another program empties while lmpview asks for the choice is
  not written, which would lengthen it: 002 at the write;
- standard input or output closed is failure 6, as on every target;
- a full disk under redirected output is a short write, failure 101 (where a
  small file system can be mounted: as root).

  python3 wine_only_test.py path/to/lmpview.exe path/to/SAMPLE.LMP [path/to/slow_file_shim.so]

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
import time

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


def wine_terminal(session, program, folder, argv=None, env=None, child_setup=None):
    return Terminal(argv or [target_wine.wine(), program], folder, dict(session.env, **(env or {})),
                    lambda raw: CONTROLS.sub(b"", raw), child_setup)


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


# Typed at the console, a name and the names that the console's code page
# (437) would spell it as: only the name typed may change.
TYPED_NAMES = [
    ("\u00e9.LMP", ()),
    ("\u0101.LMP", ("a.LMP",)),
    # Beyond the Basic Multilingual Plane: two UTF-16 units, one letter.
    ("\U0001d538.LMP", ("A.LMP",)),
]

# Piped, in the ANSI code page of a locale: the bytes, the file in the folder
# and whether the bytes name it. Bytes that are no text in the code page name
# no file, not even the one whose name the system would put in their place.
PIPED_NAMES = [
    (None, "\u00e9".encode("cp1252") + b".LMP", "\u00e9.LMP", True),
    ("ja_JP", b"\x81\x45.LMP", "\u30fb.LMP", True),
    ("ja_JP", b"\x85\x40.LMP", "\u30fb.LMP", False),
]


def locale_env(name, folder):
    """The environment for a locale built into folder (ANSI code page 932
    for ja_JP), or None where it cannot be built here."""
    if name is None:
        return {}
    built = os.path.join(folder, f"{name}.UTF-8")
    if not os.path.isdir(built) and shutil.which("localedef"):
        subprocess.run(["localedef", "-i", name, "-f", "UTF-8", built],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not os.path.isdir(built):
        return None
    return {"LOCPATH": folder, "LC_ALL": f"{name}.UTF-8"}


def piped_input_held_open(session, program, folder):
    """Ctrl-C at the name prompt, with standard input on a pipe whose writer
    holds it open through the Ctrl-C, as (trap '' INT; sleep 100) would:
    255 while the pipe is still open, never a wait for its writer."""
    reading, writing = os.pipe()
    try:
        terminal = wine_terminal(session, program, folder,
                                 child_setup=lambda: os.dup2(reading, 0))
        terminal.wait_for(NAME_PROMPT)
        terminal.type(b"\x03")
        status = terminal.status(resend=b"\x03")
        assert status == 255, f"exit status {status} with the pipe open"
    finally:
        os.close(reading)
        os.close(writing)


def names_typed(session, program, folder, original):
    chosen_2 = original[:8] + b"\x01" + original[9:]
    for name, look_alikes in TYPED_NAMES:
        for each in (name, *look_alikes):
            with open(os.path.join(folder, each), "wb") as f:
                f.write(original)
        try:
            terminal = wine_terminal(session, program, folder, env=UTF8_LOCALE)
            terminal.wait_for(NAME_PROMPT)
            terminal.type(name.encode("utf-8") + b"\r")
            terminal.wait_for(CHOICE_PROMPT)
            terminal.type(b"2\r")
            terminal.wait_for(NAME_PROMPT)
            terminal.type(b"\r")
            status = terminal.status()
            assert status == 0, f"typed {name}: exit status {status}"
            assert contents(os.path.join(folder, name)) == chosen_2, \
                f"typed {name}: offset 8 becomes 1"
            for other in look_alikes:
                assert contents(os.path.join(folder, other)) == original, \
                    f"typed {name}: {other} changed"
        finally:
            for each in (name, *look_alikes):
                os.remove(os.path.join(folder, each))


def names_piped(session, program, folder, original, locales):
    chosen_2 = original[:8] + b"\x01" + original[9:]
    for locale, piped, name, found in PIPED_NAMES:
        env = locale_env(locale, locales)
        if env is None:
            print(f"piped {piped!r}: not checked, no {locale} locale can be built here")
            continue
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(original)
        try:
            result = subprocess.run([target_wine.wine(), program], input=piped + b"\r\n2\r\n\r\n",
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, cwd=folder,
                                    env=dict(session.env, **env), timeout=60)
            shown = b"Perspective written." if found else b"File Not Found."
            assert shown in result.stdout, f"piped {piped!r}: {result.stdout!r}"
            assert contents(path) == (chosen_2 if found else original), \
                f"piped {piped!r}: {name} {'unchanged' if found else 'changed'}"
        finally:
            os.remove(path)


# Entries that FindFirstFile shows as files but that are none on a disk:
# under wine a link to a device of the host, and a FIFO.
NOT_ON_A_DISK = [
    ("ZERO.LMP", lambda path: os.symlink("/dev/zero", path)),
    ("FIFO.LMP", os.mkfifo),
]


def not_on_a_disk(session, program, folder):
    """The open's own check stops the pass with 002, before a byte is read
    or written."""
    for name, make in NOT_ON_A_DISK:
        path = os.path.join(folder, name)
        make(path)
        try:
            result = run(session, program, folder, name.encode() + b"\r\n1\r\n")
            assert result.stdout.endswith(b"Runtime error 002 at 0002:0001.\r\n"), \
                f"{name}: {result.stdout!r}"
            assert result.returncode == 2, f"{name}: exit status {result.returncode}"
        finally:
            os.remove(path)


def other_file_takes_name(demo, other):
    os.replace(other, demo)


def device_link_takes_name(demo, _):
    os.remove(demo)
    os.symlink("/dev/zero", demo)


# Another file takes the demo's name between the opens of one pass, while
# the chosen one-byte read of the four-player A.LMP is held up: the reopen
# that comes next stops the pass with 002 at its own check, and nothing is
# written. The count reads 14 bytes, so the 15th is the first after the
# first reopen. (read held, what takes the name, the check that stops it)
SWAPS = [
    (1, other_file_takes_name, "0002:0005"),
    (15, other_file_takes_name, "0002:0007"),
    (1, device_link_takes_name, "0002:0005"),
]
FOUR_PLAYERS = bytes((109, 2, 1, 1, 0, 0, 0, 0, 2, 1, 1, 1, 1)) + bytes(8) + b"\x80"
ONE_PLAYER = bytes((109, 2, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0)) + bytes(8) + b"\x80"


def swap_between_opens(session, program, folder, shim):
    if shim is None:
        print("swap between opens: not checked, no library to hold a read up here")
        return
    demo, other, mark = (os.path.join(folder, name) for name in ("A.LMP", "B.LMP", "held"))
    for held, swap, check in SWAPS:
        what = f"{swap.__name__} at read {held}"
        with open(demo, "wb") as f:
            f.write(FOUR_PLAYERS)
        with open(other, "wb") as f:
            f.write(ONE_PLAYER)
        env = dict(session.env, LD_PRELOAD=shim, SLOW_FILE_NAME="/A.LMP", SLOW_FILE_CALL="read",
                   SLOW_FILE_SIZE="1", SLOW_FILE_NTH=str(held), SLOW_FILE_MARK=mark,
                   SLOW_FILE_UNTIL_GONE="1")
        try:
            with tempfile.TemporaryFile() as output:
                run = subprocess.Popen([target_wine.wine(), program], stdin=subprocess.PIPE,
                                       stdout=output, stderr=subprocess.DEVNULL, cwd=folder,
                                       env=env)
                try:
                    run.stdin.write(b"A.LMP\r\n2\r\n\r\n")
                    run.stdin.close()
                    deadline = time.monotonic() + 30
                    while not os.path.exists(mark):
                        assert time.monotonic() < deadline, f"{what}: the read is never held"
                        time.sleep(0.01)
                    swap(demo, other)
                    os.remove(mark)
                    status = run.wait(timeout=30)
                finally:
                    if os.path.exists(mark):
                        os.remove(mark)
                    if run.poll() is None:
                        run.kill()
                        run.wait()
                output.seek(0)
                shown = output.read()
            report = b"Runtime error 002 at " + check.encode() + b".\r\n"
            assert shown.endswith(report), f"{what}: {shown!r}"
            assert status == 2, f"{what}: exit status {status}"
            if not os.path.islink(demo):
                assert contents(demo) == ONE_PLAYER, f"{what}: written"
        finally:
            for path in (demo, other, mark):
                if os.path.lexists(path):
                    os.remove(path)


def cut_short_at_choice(session, program, folder):
    demo = os.path.join(folder, "CUT.LMP")
    with open(demo, "wb") as f:
        f.write(FOUR_PLAYERS)
    try:
        terminal = wine_terminal(session, program, folder)
        terminal.wait_for(NAME_PROMPT)
        terminal.type(b"CUT.LMP\r")
        terminal.wait_for(CHOICE_PROMPT)
        os.truncate(demo, 0)
        # The choice, and an empty name that ends a run that goes on.
        terminal.type(b"2\r\r")
        status = terminal.status()
        # Wine draws the blanks of the report as cursor moves.
        assert b"Runtimeerror002at0002:0009." in terminal.screen().replace(b" ", b""), \
            f"cut short at the choice: {terminal.screen()[-120:]!r}"
        assert status == 2, f"cut short at the choice: exit status {status}"
        assert os.path.getsize(demo) == 0, "the demo cut short at the choice grew"
    finally:
        os.remove(demo)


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
    program, sample = (os.path.abspath(p) for p in sys.argv[1:3])
    shim = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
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
            piped_input_held_open(session, program, work)
            names_typed(session, program, work, original)
            names_piped(session, program, work, original, folder)
            attributes_hide(session, program, work)
            not_on_a_disk(session, program, work)
            swap_between_opens(session, program, work, shim)
            cut_short_at_choice(session, program, work)
            closed_standard_handles(session, program, work)
            full_disk_is_short_write(session, program, folder)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())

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
  stops the pass with 002 at the reopen, and nothing is written: also one on
  another file system with the same number, where wine numbers the files
  as their inodes on a volume 0 (two small file systems mounted: as root),
  and one that the file system gives the removed demo's number (the reopen
  held in the wine server);
- no other program can open the demo for writing while lmpview waits for
  the choice, and a demo that another program holds open for writing is
  refused at its open with 005;
- a demo that another program empties while lmpview asks for the choice is
  not written, which would lengthen it: 002 at the write;
- standard input or output closed is failure 6, as on every target;
- a full disk under redirected output is a short write, failure 101 (where a
  small file system can be mounted: as root), and so is /dev/full, which
  wine calls a character device;
- Ctrl-C and Ctrl-Break end lmpview with 255 at once while its output waits
  for a pipe nobody reads, and no text reaches the pipe twice; closing the
  console, logging off and shutting down end it as Ctrl-C does; SIGQUIT,
  which wine takes for the end of the main thread, ends it also while its
  piped input is still open;
- a console left by the parent without line input and echo, or without
  Ctrl-C as an event, still reads a typed line and takes Ctrl-C, and gets
  its input mode back at the end;
- cmd's separators glued to the name part it from the arguments: lmpview;/?
  answers as lmpview /? does.

  python3 wine_only_test.py path/to/lmpview.exe path/to/SAMPLE.LMP \
      path/to/windows_programs [path/to/slow_file_shim.so]

Exit status 77 (skipped) when wine or the program is missing. Wine draws the
console itself, with cursor controls between the texts: they are taken out,
and with them the blank at the end of a prompt."""

import fcntl
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "casetable"))

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cases"))

import target_wine  # noqa: E402
from lmpview_cases import HELP  # noqa: E402
from release import crlf  # noqa: E402
from terminal import Terminal, check_prompts_and_ctrl_c  # noqa: E402
from wine_interference import (end, held_call_mark, held_for_writing,  # noqa: E402
                               other_writer_status, send_console_event, wait_until)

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


# Typed at the console: the name, the file it names (its first 79 letters,
# as the console's code page, 437, counts them; None for File Not Found) and
# the names that must not change, which the code page would spell it as or a
# cut elsewhere would make of it.
E = "\u00e9"
TYPED_NAMES = [
    (E + ".LMP", E + ".LMP", ()),
    ("\u0101.LMP", "\u0101.LMP", ("a.LMP",)),
    # Beyond the Basic Multilingual Plane: two UTF-16 units, one letter.
    ("\U0001d538.LMP", "\U0001d538.LMP", ("A.LMP",)),
    # 42 and 49 letters, twice as many bytes in UTF-8.
    (E * 38 + ".LMP", E * 38 + ".LMP", (E * 38 + ".LM",)),
    (E * 45 + ".LMP", E * 45 + ".LMP", ()),
    (E * 79 + ".LMP", E * 79, ()),
    # The 79th character is the first half of a letter: no letter, no file.
    (E * 78 + "\U0001d538.LMP", None, (E * 78, E * 78 + "\U0001d538.LMP")),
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
    for typed, name, look_alikes in TYPED_NAMES:
        files = (*look_alikes, *([] if name is None else [name]))
        for each in files:
            with open(os.path.join(folder, each), "wb") as f:
                f.write(original)
        try:
            terminal = wine_terminal(session, program, folder, env=UTF8_LOCALE)
            terminal.wait_for(NAME_PROMPT)
            terminal.type(typed.encode("utf-8") + b"\r")
            if name is None:
                terminal.wait_for(b"File Not Found.\r\n\r\n\r\n" + NAME_REQUEST
                                  + b"\r\n<CR> to exit program.\r\n" + NAME_PROMPT)
            else:
                terminal.wait_for(CHOICE_PROMPT)
                terminal.type(b"2\r")
                terminal.wait_for(NAME_PROMPT)
            terminal.type(b"\r")
            status = terminal.status()
            assert status == 0, f"typed {len(typed)} letters: exit status {status}"
            if name is not None:
                assert contents(os.path.join(folder, name)) == chosen_2, \
                    f"typed {len(typed)} letters: offset 8 of {len(name)} letters becomes 1"
            for other in look_alikes:
                assert contents(os.path.join(folder, other)) == original, \
                    f"typed {len(typed)} letters: {len(other)} letters changed"
        finally:
            for each in files:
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
# written, not even player 4 into the one-player demo. The count reads 14
# bytes, so the 15th is the first after the first reopen. (read held, what
# takes the name, the check that stops it)
SWAPS = [
    (1, other_file_takes_name, "0002:0005"),
    (15, other_file_takes_name, "0002:0007"),
    (1, device_link_takes_name, "0002:0005"),
]
FOUR_PLAYERS = bytes((109, 2, 1, 1, 0, 0, 0, 0, 2, 1, 1, 1, 1)) + bytes(8) + b"\x80"
ONE_PLAYER = bytes((109, 2, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0)) + bytes(8) + b"\x80"


def held_pass(session, folder, program, env, mark, swap, what):
    """Runs a pass that chooses player 4 over A.LMP in folder, with a call
    held until swap() has given the name to another file; checks that it
    stopped with 002 and gives the check that stopped it."""
    with held_call_mark(mark), tempfile.TemporaryFile() as output:
        run = subprocess.Popen([target_wine.wine(), program], stdin=subprocess.PIPE,
                               stdout=output, stderr=subprocess.DEVNULL, cwd=folder, env=env)
        try:
            run.stdin.write(b"A.LMP\r\n4\r\n\r\n")
            run.stdin.close()
            wait_until(lambda: os.path.exists(mark), f"held call ({what})")
            swap()
            os.remove(mark)
            status = run.wait(timeout=30)
        finally:
            end(run)
        output.seek(0)
        shown = output.read()
    report = re.search(rb"Runtime error 002 at (0002:000[0-9A-F])\.\r\n$", shown)
    assert report, f"{what}: {shown!r}"
    assert status == 2, f"{what}: exit status {status}"
    return report.group(1).decode()


def held_read(session, shim, held, mark):
    return dict(session.env, LD_PRELOAD=shim, SLOW_FILE_NAME="/A.LMP", SLOW_FILE_CALL="read",
                SLOW_FILE_SIZE="1", SLOW_FILE_NTH=str(held), SLOW_FILE_MARK=mark,
                SLOW_FILE_UNTIL_GONE="1")


def write_demos(demo, other):
    with open(demo, "wb") as f:
        f.write(FOUR_PLAYERS)
    with open(other, "wb") as f:
        f.write(ONE_PLAYER)


def swap_between_opens(session, program, folder, shim):
    if shim is None:
        print("swap between opens: not checked, no library to hold a read up here")
        return
    demo, other, mark = (os.path.join(folder, name) for name in ("A.LMP", "B.LMP", "held"))
    for held, swap, check in SWAPS:
        what = f"{swap.__name__} at read {held}"
        write_demos(demo, other)
        try:
            stopped = held_pass(session, folder, program, held_read(session, shim, held, mark),
                                mark, lambda: swap(demo, other), what)
            assert stopped == check, f"{what}: stopped at {stopped}"
            if not os.path.islink(demo):
                assert contents(demo) == ONE_PLAYER, f"{what}: written"
        finally:
            for path in (demo, other, mark):
                if os.path.lexists(path):
                    os.remove(path)


def mounted(folder):
    """Mounts a small file system of its own on the new folder; False where
    none can be mounted here (mounting needs root)."""
    os.mkdir(folder)
    return subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder],
                          stderr=subprocess.DEVNULL).returncode == 0


def swap_to_other_file_system(session, program, folder, shim):
    """A.LMP, the first file of one fresh file system, becomes a link to
    B.LMP, the first file of another, while the count's first read is held:
    the same inode number, and wine gives both file systems the volume 0."""
    if shim is None:
        print("swap to another file system: not checked, no library to hold a read up here")
        return
    first, second = os.path.join(folder, "first"), os.path.join(folder, "second")
    try:
        if not (mounted(first) and mounted(second)):
            print("swap to another file system: not checked, no file system can be mounted here")
            return
        demo, other = os.path.join(first, "A.LMP"), os.path.join(second, "B.LMP")
        write_demos(demo, other)
        assert os.stat(demo).st_ino == os.stat(other).st_ino, "the inode numbers differ"
        mark = os.path.join(folder, "held")

        def link_to_other():
            os.remove(demo)
            os.symlink(other, demo)

        held_pass(session, first, program, held_read(session, shim, 1, mark), mark, link_to_other,
                  "link to another file system")
        assert contents(other) == ONE_PLAYER, "another file system: written"
    finally:
        for mount in (first, second):
            subprocess.run(["umount", mount], stderr=subprocess.DEVNULL)


def mounted_ext4(folder):
    """Mounts a small ext4 file system of its own, from an image beside it,
    on the new folder; False where none can be made or mounted here."""
    image = folder + ".img"
    with open(image, "wb") as f:
        f.truncate(1 << 21)
    os.mkdir(folder)
    made = subprocess.run(["mkfs.ext4", "-q", "-F", image], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0
    return made and subprocess.run(["mount", "-o", "loop", image, folder],
                                   stderr=subprocess.DEVNULL).returncode == 0


def number_given_again(program, folder, shim):
    """rm A.LMP; cp B.LMP A.LMP while the wine server holds the pass's first
    reopen: ext4 gives a new file the number of the file just removed, where
    nothing holds that one open, and the new file must not pass for the
    demo. On a file system of its own, so that no other file takes the
    number first, and with a server of its own, which the library is
    preloaded into."""
    if shim is None:
        print("number given again: not checked, no library to hold an open up here")
        return
    disk = os.path.join(folder, "ext4")
    try:
        if not mounted_ext4(disk):
            print("number given again: not checked, no ext4 file system can be mounted here")
            return
        demo, other, mark = (os.path.join(disk, name) for name in ("A.LMP", "B.LMP", "held"))
        write_demos(demo, other)
        server = {"LD_PRELOAD": shim, "SLOW_FILE_NAME": "/A.LMP", "SLOW_FILE_CALL": "open",
                  "SLOW_FILE_NTH": "2", "SLOW_FILE_MARK": mark, "SLOW_FILE_UNTIL_GONE": "1"}

        def replace():
            os.remove(demo)
            shutil.copyfile(other, demo)

        with target_wine.Session(os.path.join(folder, "held-server"), server_env=server) as held:
            held_pass(held, disk, program, held.env, mark, replace, "number given again")
        assert contents(demo) == ONE_PLAYER, "number given again: written"
    finally:
        subprocess.run(["umount", disk], stderr=subprocess.DEVNULL)


def other_writers(session, program, helpers, folder, original):
    """Another program's open for writing, while lmpview waits for the
    choice, is refused; and a demo that another program holds open for
    writing is refused at its open, and stays as it was."""
    terminal = wine_terminal(session, program, folder)
    terminal.wait_for(NAME_PROMPT)
    terminal.type(b"SAMPLE.LMP\r")
    terminal.wait_for(CHOICE_PROMPT)
    other = other_writer_status(session, helpers, folder, "SAMPLE.LMP")
    terminal.type(b"2\r")
    terminal.wait_for(NAME_PROMPT)
    terminal.type(b"\r")
    assert terminal.status() == 0, "beside a refused writer: exit status"
    assert other == 1, f"another program opened the demo for writing: {other}"
    assert contents(os.path.join(folder, "SAMPLE.LMP")) == original[:8] + b"\x01" + original[9:]

    with open(os.path.join(folder, "SAMPLE.LMP"), "wb") as f:
        f.write(original)
    with held_for_writing(session, helpers, folder, "SAMPLE.LMP"):
        result = run(session, program, folder, b"SAMPLE.LMP\r\n2\r\n\r\n")
    assert result.stdout.endswith(b"Runtime error 005 at 0002:0001.\r\n"), \
        f"beside another writer: {result.stdout!r}"
    assert result.returncode == 5, f"beside another writer: exit status {result.returncode}"
    assert contents(os.path.join(folder, "SAMPLE.LMP")) == original, "beside another writer"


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
    with target_wine.full_disk(folder) as disk:
        if disk is None:
            print("full disk: not checked, no small file system can be mounted here")
            return
        with open(os.path.join(disk, "OUT.TXT"), "wb") as out:
            result = run(session, program, folder, b"SAMPLE.LMP\r\n2\r\n\r\n", stdout=out)
        assert result.returncode == 101, f"exit status {result.returncode} on a full disk"


# Under wine /dev/full is a character device, as the console is: a write it
# refuses as a full disk is still a short write. (arguments, standard input)
FULL_DEVICE_RUNS = [((), b"\r\n"), (("--help",), b""), (("--version",), b"")]


def full_device(session, program, folder):
    for arguments, stdin in FULL_DEVICE_RUNS:
        with open("/dev/full", "wb") as full:
            result = subprocess.run([target_wine.wine(), program, *arguments], input=stdin,
                                    stdout=full, stderr=subprocess.DEVNULL, cwd=folder,
                                    env=session.env, timeout=60)
        assert result.returncode == 101, f"{arguments} to /dev/full: {result.returncode}"


def send_ctrl_c(session, helpers, run):
    os.kill(run.pid, signal.SIGINT)


def send_ctrl_break(session, helpers, run):
    send_console_event(session, helpers, "lmpview.exe", 1)


def pipe_full(reading):
    capacity = fcntl.fcntl(reading, fcntl.F_GETPIPE_SZ)
    waiting = bytearray(4)
    fcntl.ioctl(reading, termios.FIONREAD, waiting)
    return int.from_bytes(waiting, sys.byteorder) >= capacity


def drain(reading):
    """What the pipe holds, now that its writer has gone."""
    os.set_blocking(reading, False)
    taken = b""
    while True:
        try:
            chunk = os.read(reading, 65536)
        except BlockingIOError:
            return taken
        if not chunk:
            return taken
        taken += chunk


def ctrl_c_blocked_output(session, program, helpers, folder):
    """Names that are not found, until the output fills a pipe that nobody
    reads and lmpview waits in its write: Ctrl-C and Ctrl-Break end it with
    255 at once, and what reached the pipe is the dialogue's text so far,
    none of it twice."""
    names = os.path.join(folder, "NAMES.TXT")
    with open(names, "wb") as f:
        f.write(b"NOFILE.LMP\r\n" * 3000 + b"\r\n")
    with open(names, "rb") as stdin:
        whole = subprocess.run([target_wine.wine(), program], stdin=stdin,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, cwd=folder,
                               env=session.env, timeout=120).stdout
    for send in (send_ctrl_c, send_ctrl_break):
        reading, writing = os.pipe()
        try:
            with open(names, "rb") as stdin:
                run = subprocess.Popen([target_wine.wine(), program], stdin=stdin, stdout=writing,
                                       stderr=subprocess.DEVNULL, cwd=folder, env=session.env)
            os.close(writing)
            writing = None
            try:
                deadline = time.monotonic() + 60
                while not pipe_full(reading):
                    assert run.poll() is None, f"{send.__name__}: ended before the pipe was full"
                    assert time.monotonic() < deadline, f"{send.__name__}: the pipe never filled"
                    time.sleep(0.01)
                send(session, helpers, run)
                status = run.wait(timeout=30)
            finally:
                end(run)
            shown = drain(reading)
        finally:
            os.close(reading)
            if writing is not None:
                os.close(writing)
        assert status == 255, f"{send.__name__} with the output waiting: exit status {status}"
        assert whole.startswith(shown), f"{send.__name__}: text twice or out of order"


# The console's close (2), logoff (5) and shutdown (6) events, as Windows
# sends them, end lmpview at the choice as Ctrl-Break (1) does.
CONSOLE_EVENTS = {"Ctrl-Break": 1, "close": 2, "logoff": 5, "shutdown": 6}


def console_events(session, program, helpers, folder, original):
    for name, event in CONSOLE_EVENTS.items():
        terminal = wine_terminal(session, program, folder)
        terminal.wait_for(NAME_PROMPT)
        terminal.type(b"SAMPLE.LMP\r")
        terminal.wait_for(CHOICE_PROMPT)
        shown = len(terminal.screen())
        send_console_event(session, helpers, "lmpview.exe", event)
        status = terminal.status()
        assert status == 255, f"{name}: exit status {status}"
        assert not terminal.screen()[shown:].strip(), f"{name}: {terminal.screen()!r}"
        assert contents(os.path.join(folder, "SAMPLE.LMP")) == original, f"{name}: written"


def sigquit_piped_input(session, program, folder):
    """SIGQUIT at the name prompt, with standard input on a pipe that stays
    open: wine ends the main thread, and the program with it, with the
    main thread's status."""
    reading, writing = os.pipe()
    try:
        terminal = wine_terminal(session, program, folder,
                                 child_setup=lambda: os.dup2(reading, 0))
        terminal.wait_for(NAME_PROMPT)
        os.kill(terminal.pid, signal.SIGQUIT)
        status = terminal.status()
        assert status == 0, f"SIGQUIT with piped input: exit status {status}"
    finally:
        os.close(reading)
        os.close(writing)


def with_input_mode(session, program, helpers, folder, mode):
    runner = [target_wine.wine(), os.path.join(helpers, "run_command_line.exe"), "--input-mode",
              mode, target_wine.windows_path(program), "lmpview"]
    return wine_terminal(session, program, folder, runner)


def inherited_input_modes(session, program, helpers, folder, original):
    """A parent leaves the console's input mode without line input and echo
    (1f1): Enter ends the typed name and the choice as ever, and the name is
    echoed; without Ctrl-C as an event (1f6): Ctrl-C ends lmpview with 255.
    Either way the console has its mode back afterwards."""
    terminal = with_input_mode(session, program, helpers, folder, "1f1")
    terminal.wait_for(NAME_PROMPT)
    terminal.type(b"SAMPLE.LMP\r")
    terminal.wait_for(CHOICE_PROMPT)
    terminal.type(b"2\r")
    terminal.wait_for(NAME_PROMPT)
    terminal.type(b"\r")
    assert terminal.status() == 0, f"line input off: {terminal.screen()!r}"
    # Wine's console moves the cursor over a run of blanks instead of
    # drawing them.
    screen = terminal.screen().replace(b" ", b"")
    assert b"dir):SAMPLE.LMP\r\n" in screen, f"line input off: no echo in {screen!r}"
    assert screen.rstrip().endswith(b"inputmode1f1"), f"line input off: {screen!r}"
    assert contents(os.path.join(folder, "SAMPLE.LMP")) == original[:8] + b"\x01" + original[9:]
    with open(os.path.join(folder, "SAMPLE.LMP"), "wb") as f:
        f.write(original)

    terminal = with_input_mode(session, program, helpers, folder, "1f6")
    terminal.wait_for(NAME_PROMPT)
    terminal.type(b"\x03")
    assert terminal.status(resend=b"\x03") == 255, f"Ctrl-C as a character: {terminal.screen()!r}"
    screen = terminal.screen().replace(b" ", b"")
    assert screen.rstrip().endswith(b"inputmode1f6"), f"processed input off: {screen!r}"


def cmd_separator(session, program, folder):
    shutil.copy(program, os.path.join(folder, "lmpview.exe"))
    result = subprocess.run([target_wine.wine(), "cmd", "/c", "lmpview;/?"], input=b"\r\n",
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, cwd=folder,
                            env=session.env, timeout=60)
    os.remove(os.path.join(folder, "lmpview.exe"))
    assert result.stdout == crlf(HELP), f"lmpview;/?: {result.stdout!r}"
    assert result.returncode == 0, f"lmpview;/?: exit status {result.returncode}"


def main():
    program, sample, helpers = (os.path.abspath(p) for p in sys.argv[1:4])
    shim = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else None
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
            swap_to_other_file_system(session, program, folder, shim)
            number_given_again(program, folder, shim)
            other_writers(session, program, helpers, work, original)
            cut_short_at_choice(session, program, work)
            closed_standard_handles(session, program, work)
            full_disk_is_short_write(session, program, folder)
            full_device(session, program, work)
            ctrl_c_blocked_output(session, program, helpers, work)
            console_events(session, program, helpers, work, original)
            sigquit_piped_input(session, program, work)
            inherited_input_modes(session, program, helpers, work, original)
            cmd_separator(session, program, work)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())

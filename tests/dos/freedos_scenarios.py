"""What only a real DOS kernel shows, on FreeDOS under QEMU: critical disk
errors, a small table of open files, Ctrl-C inside a console call, device
names, and the shell's own Abort, Retry, Ignore, Fail question.

  python3 freedos_scenarios.py SCENARIO LMPVIEW.COM FOGFIX.COM EQUIPMENT IMAGE

IMAGE is a FreeDOS boot diskette. Each scenario boots a copy of it once and
drives the machine through QEMU's monitor: keys, the text screen and the
diskette in drive B:. EQUIPMENT is the folder of the test helpers, which
make what this kernel never does by itself: BREAKAT.COM brings a program
Ctrl-C at a chosen call of its own, for the scenarios that try every call
in turn; NOCOMMIT.COM makes the system one without function 68h, and
NOFAIL.COM one whose critical errors do not allow Fail, or neither Fail nor
Ignore. Exit status 0 when the scenario holds, 1 when it does not, 77 when
QEMU, mtools or the image are missing (skipped)."""

import os
import re
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "casetable"))
sys.path.insert(0, os.path.join(HERE, "..", "cases"))

import freedos_machine  # noqa: E402
from diskette import Diskette  # noqa: E402
from fogfix_cases import FIVE, FIVE_WAD, SUCCESS, UNSUCCESSFUL, renamed  # noqa: E402
from freedos_machine import EMPTY, Machine  # noqa: E402
from lmpview_cases import (NOT_FOUND, OPENING, TERMINATING, TWO_PLAYERS, WRITTEN,  # noqa: E402
                           demo, line, report, runtime_error, typed, with_perspective)

SKIPPED = 77

NAME_PROMPT = "Filename (Full Path if not current dir): "
CHOICE_PROMPT = "Enter value: "
# FreeCOM's own question, for a program that leaves critical errors to it,
# with the answers the error allows: "(A)bort, (I)gnore, (R)etry, (F)ail? "
# and shorter.
QUESTION = re.compile(r"\(A\)bort(?:, \([A-Z]\)[a-z]+)*\?")
# The question, with the cursor right after it.
ASKING = re.compile(QUESTION.pattern + r" \Z")
PAUSED = "Press any key to continue . . ."
# The shell's question after a Ctrl-C of its own in a batch file.
ENDING_THE_BATCH = re.compile(r"\(Yes/No/All\) \? ?\Z")
REPORT = re.compile(rb"Runtime error (\d{3}) at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n")

# How long a machine may go without a change on its screen before it
# counts as hung.
IDLE_SECONDS = 15

# lmpview with its input from IN.TXT and its output to OUT.TXT, and its
# error level written to RC.TXT.
REDIRECTED = ["\\LMPVIEW < \\IN.TXT > \\OUT.TXT", "echo %ERRORLEVEL%>\\RC.TXT"]

# The test helpers the boot diskette holds in its root beside the programs.
EQUIPMENT = ("BREAKAT.COM", "NOCOMMIT.COM", "NOFAIL.COM")

# lmpview's checks after the reopen that reads the current perspective,
# after the commit of a choice and after the close that follows it.
AFTER_REOPEN = "0002:0005"
AFTER_COMMIT = "0002:000A"
AFTER_CLOSE = "0002:000C"
# The code of the close that fails there: FreeDOS reports the refused write
# as a general failure.
CLOSE_FAILED = 162


def boot_faults(folder, configuration):
    """A file of QEMU's blkdebug configuration, for Machine's b_faults."""
    path = os.path.join(folder, "faults.conf")
    with open(path, "w") as f:
        f.write(configuration)
    return path


class Boot:
    """A boot diskette in a folder of its own with both programs in its
    root; the batch lines run at start-up, then the machine goes off."""

    def __init__(self, folder, programs, lines, files=None, files_limit=None):
        self.folder = folder
        self.a = Diskette.copy_of(programs["image"], os.path.join(folder, "a.img"))
        for path in (programs["lmpview"], programs["fogfix"],
                     *(os.path.join(programs["equipment"], helper) for helper in EQUIPMENT)):
            with open(path, "rb") as f:
                self.a.put("\\" + os.path.basename(path).upper(), f.read())
        for path, content in (files or {}).items():
            self.a.put(path, content)
        freedos_machine.prepare(self.a, lines, files_limit)

    def path(self, name):
        return os.path.join(self.folder, name)

    def status(self, name="\\RC.TXT"):
        """An error level the batch wrote with echo %ERRORLEVEL%."""
        written = self.a.get(name)
        return None if written is None else int(written)

    def data_diskette(self, name, files):
        """A blank diskette image with files on it, for drive B:."""
        b = Diskette.blank(self.path(name))
        for path, content in files.items():
            b.put(path, content)
        return b


class Screens:
    """Every different screen seen while a machine runs."""

    def __init__(self, machine):
        self.machine = machine
        self.seen = []

    def look(self):
        shown = self.machine.screen_text()
        if not self.seen or self.seen[-1] != shown:
            self.seen.append(shown)
        return shown

    def ever_showed(self, text):
        return any(text in shown for shown in self.seen)


def run_to_the_end(machine, idle=IDLE_SECONDS):
    """Lets the batch run out, watching the screen; a screen that stands
    still for idle seconds (None: the machine's whole time) means a hung
    machine."""
    screens = Screens(machine)
    powered_off = machine.wait_for_power_off(idle, screens.look)
    last = screens.seen[-1] if screens.seen else ""
    assert powered_off, f"the machine hung; its screen:\n{last}"
    assert not any(QUESTION.search(shown) for shown in screens.seen), \
        f"a system question:\n{last}"


def run_to_the_end_answering(machine, answer, asking=ASKING):
    """As run_to_the_end, but each question of the system's (or the one
    asking matches at the cursor) gets answer; gives the screens that asked
    one."""
    asked = []

    def look():
        shown = (machine.screen_text(), machine.cursor())
        if asking.search(machine.before_cursor()):
            asked.append(shown[0])
            machine.type(answer)
            machine.wait_until(lambda: taken(shown), "the answer to be taken")
        return shown

    # The machine may go off right after the answer.
    def taken(shown):
        try:
            return (machine.screen_text(), machine.cursor()) != shown
        except freedos_machine.MachineOff:
            return True

    assert machine.wait_for_power_off(IDLE_SECONDS, look), "the machine hung"
    return asked


def check_output(got, expected):
    assert got == expected, f"standard output\n  expected {expected!r}\n  got      {got!r}"


def write_protected_demo(programs, folder):
    """The choice cannot reach a write-protected disk: failure 150 and no
    "Perspective written.", with no question and no hang."""
    green = demo(0, (1, 1, 0, 0))
    boot = Boot(folder, programs, REDIRECTED,
                {"\\IN.TXT": typed(b"B:\\DEMO.LMP", b"2", b"")})
    b = boot.data_diskette("b.img", {"\\DEMO.LMP": green})
    with Machine(folder, boot.a.image, b=b.image, b_read_only=True) as machine:
        run_to_the_end(machine)
    out = boot.a.get("\\OUT.TXT")
    assert b"Perspective written." not in out, out
    head = OPENING + report(2, 0)
    ending = REPORT.fullmatch(out[len(head):])
    assert out.startswith(head) and ending and ending.group(1) == b"150", out
    assert boot.status() == 150, boot.status()
    assert b.get("\\DEMO.LMP") == green, "the demo on B: changed"


def lmpview_close_fails(programs, folder):
    """The close of the demo right after the commit of the choice fails,
    as the disk refuses the directory entry: the run stops with the code
    at the close's check, before "Perspective written.", and the choice is
    on the disk."""
    faults = boot_faults(folder, CLOSE_FAILS)
    boot = Boot(folder, programs, REDIRECTED, {"\\IN.TXT": typed(b"B:\\DEMO.LMP", b"2", b"")})
    b = boot.data_diskette("b.img", {"\\DEMO.LMP": GREEN_DEMO})
    with Machine(folder, boot.a.image, b=b.image, b_faults=faults) as machine:
        run_to_the_end(machine)
    check_output(boot.a.get("\\OUT.TXT"),
                 OPENING + report(2, 0) + runtime_error(CLOSE_FAILED, AFTER_CLOSE))
    assert boot.status() == CLOSE_FAILED, boot.status()
    assert b.get("\\DEMO.LMP") == with_perspective(GREEN_DEMO, 1), "the choice is not there"


def edit_at_the_prompts(machine, name):
    """Types the name at the name's prompt, and choice 2 at the choice's."""
    machine.wait_for_prompt(NAME_PROMPT)
    machine.type(name + "\r")
    machine.wait_for_prompt(CHOICE_PROMPT)
    machine.type("2\r")


# The first diskette in drive B: holds A.LMP, the second C.LMP and a file of
# another program in the same first data cluster.
OTHER_DAT = b"X" * 600
# How long a user takes to change a diskette, more than the two seconds in
# which the kernel takes a diskette for unchanged.
USER_SECONDS = 3


def diskette_changed_at_next_prompt(then_edit):
    """A.LMP on the diskette in drive B: is edited, and at the next name's
    prompt the user puts another diskette in; then ends the run, or with
    then_edit edits C.LMP on it first. No file stays open across the
    prompt, so the second diskette keeps its directory and every file on
    it, and each demo has the choice made for it."""

    def scenario(programs, folder):
        boot = Boot(folder, programs, ["\\LMPVIEW", "echo %ERRORLEVEL%>\\RC.TXT"])
        first = boot.data_diskette("first.img", {"\\A.LMP": GREEN_DEMO})
        second = boot.data_diskette("second.img",
                                    {"\\OTHER.DAT": OTHER_DAT, "\\C.LMP": GREEN_DEMO})
        with Machine(folder, boot.a.image, b=first.image) as machine:
            edit_at_the_prompts(machine, "B:\\A.LMP")
            machine.wait_for_prompt(NAME_PROMPT)
            machine.change_floppy(1, second.image)
            machine.wait_guest_seconds(USER_SECONDS)
            if then_edit:
                edit_at_the_prompts(machine, "B:\\C.LMP")
                machine.wait_for_prompt(NAME_PROMPT)
            machine.type("\r")
            run_to_the_end(machine)
        assert boot.status() == 0, boot.status()
        assert first.get("\\A.LMP") == with_perspective(GREEN_DEMO, 1), "A.LMP lacks the choice"
        assert second.get("\\OTHER.DAT") == OTHER_DAT, "OTHER.DAT on the second diskette is lost"
        assert second.get("\\A.LMP") is None, "the second diskette shows A.LMP"
        edited = with_perspective(GREEN_DEMO, 1) if then_edit else GREEN_DEMO
        assert second.get("\\C.LMP") == edited, "C.LMP is not as it should be"

    return scenario


# Drive B: fails every write of its first data sector (33 on a 1.44 MB
# diskette), which holds the first bytes of the first file made there.
DATA_FAILS = """
[inject-error]
event = "pwritev"
sector = "33"
errno = "5"
"""
# The code of a write that fails there: FreeDOS reports it as a general
# failure.
DATA_REFUSED = 162


def output_refused(programs, folder):
    """Standard output redirected to a file on a disk that refuses its data:
    the output is committed at the end of the run, which ends with the
    disk's code instead of 0, the status of a run whose text reached its
    file. The report goes to the same output, so the shell's own close of
    the file meets the refused sector again and puts its question, answered
    Fail here, after lmpview has ended."""
    boot = Boot(folder, programs, ["\\LMPVIEW < \\IN.TXT > B:\\OUT.TXT",
                                   "echo %ERRORLEVEL%>\\RC.TXT"],
                {"\\IN.TXT": typed(b"DEMO.LMP", b"2", b""), "\\DEMO.LMP": GREEN_DEMO})
    b = boot.data_diskette("b.img", {})
    with Machine(folder, boot.a.image, b=b.image,
                 b_faults=boot_faults(folder, DATA_FAILS)) as machine:
        run_to_the_end_answering(machine, "f")
    assert boot.status() == DATA_REFUSED, boot.status()
    assert boot.a.get("\\DEMO.LMP") == with_perspective(GREEN_DEMO, 1), "the choice is not there"


def lmpview_no_commit(programs, folder):
    """A system without function 68h: the choice is committed through a
    duplicate of the handle all the same. On a write-protected disk the run
    stops at the commit with 150 and the demo as it was; on a writable one
    the byte is on the disk when "Perspective written." shows."""
    boot = Boot(folder, programs,
                ["\\NOCOMMIT", *REDIRECTED, "cls", "\\LMPVIEW", "echo %ERRORLEVEL%>\\RC2.TXT"],
                {"\\IN.TXT": typed(b"B:\\DEMO.LMP", b"2", b""), "\\DEMO.LMP": GREEN_DEMO})
    b = boot.data_diskette("b.img", {"\\DEMO.LMP": GREEN_DEMO})
    with Machine(folder, boot.a.image, b=b.image, b_read_only=True) as machine:
        edit_at_the_prompts(machine, "demo.lmp")
        machine.wait_until(lambda: "Perspective written." in machine.screen_text()
                           and machine.before_cursor().endswith(NAME_PROMPT), "the next pass")
        on_the_disk = boot.a.get("\\DEMO.LMP")
        machine.type("\r")
        run_to_the_end(machine)
    check_output(boot.a.get("\\OUT.TXT"),
                 OPENING + report(2, 0) + runtime_error(150, AFTER_COMMIT))
    assert boot.status() == 150, boot.status()
    assert b.get("\\DEMO.LMP") == GREEN_DEMO, "the demo on B: changed"
    assert on_the_disk == with_perspective(GREEN_DEMO, 1), \
        "the choice was not on the disk when it was reported written"
    assert boot.status("\\RC2.TXT") == 0, boot.status("\\RC2.TXT")


def lmpview_no_fail(allowed):
    """Critical errors of B: that do not allow Fail, nor Ignore unless
    allowed is "I": the commit of a choice to a write-protected disk fails
    with 150 all the same. Answered Ignore, lmpview leaves nothing of the
    refused write to the system: the next run opens the demo again and
    again and finds it as it is on the disk, and DIR B: asks no question.
    With neither answer allowed, lmpview can only leave the system itself,
    which keeps the refused write: the next run meets it again when it
    reopens the demo, and fails there with 150 too, asking no question."""

    def scenario(programs, folder):
        lines = [f"\\NOFAIL B: {allowed}", *REDIRECTED,
                 "\\LMPVIEW < \\IN2.TXT > \\OUT2.TXT", "echo %ERRORLEVEL%>\\RC2.TXT",
                 "dir b: > \\DIR.TXT"]
        boot = Boot(folder, programs, lines, {"\\IN.TXT": typed(b"B:\\DEMO.LMP", b"2", b""),
                                              "\\IN2.TXT": typed(b"B:\\DEMO.LMP", b"9")})
        b = boot.data_diskette("b.img", {"\\DEMO.LMP": GREEN_DEMO})
        with Machine(folder, boot.a.image, b=b.image, b_read_only=True) as machine:
            run_to_the_end(machine)
        check_output(boot.a.get("\\OUT.TXT"),
                     OPENING + report(2, 0) + runtime_error(150, AFTER_COMMIT))
        assert boot.status() == 150, boot.status()
        if allowed:
            out, status = OPENING + report(2, 0) + line(b"Invalid value.") + TERMINATING, 0
        else:
            out = (OPENING + line() + line(b"LMP file contains 2 perspectives.") + line()
                   + runtime_error(150, AFTER_REOPEN))
            status = 150
        check_output(boot.a.get("\\OUT2.TXT"), out)
        assert boot.status("\\RC2.TXT") == status, boot.status("\\RC2.TXT")
        assert b"DEMO     LMP" in boot.a.get("\\DIR.TXT"), boot.a.get("\\DIR.TXT")
        assert b.get("\\DEMO.LMP") == GREEN_DEMO, "the demo on B: changed"

    return scenario


def empty_drive(programs, folder):
    """A name on an empty drive is not found, with no system question."""
    boot = Boot(folder, programs, REDIRECTED,
                {"\\IN.TXT": typed(b"B:\\DEMO.LMP", b"")})
    with Machine(folder, boot.a.image, b=EMPTY) as machine:
        run_to_the_end(machine)
    check_output(boot.a.get("\\OUT.TXT"), OPENING + NOT_FOUND + OPENING + TERMINATING)
    assert boot.status() == 0, boot.status()


def thousand_passes(programs, folder):
    """1,000 edits of one demo in one run under FILES=8: no handle is lost
    from one pass to the next."""
    passes = 1000
    choices = [2 - i % 2 for i in range(passes)]
    stdin = b"".join(typed(b"DEMO.LMP", b"%d" % choice) for choice in choices) + typed(b"")
    expected, current = OPENING, TWO_PLAYERS[8]
    for choice in choices:
        expected += report(2, current) + WRITTEN + OPENING
        current = choice - 1
    boot = Boot(folder, programs, REDIRECTED,
                {"\\IN.TXT": stdin, "\\DEMO.LMP": TWO_PLAYERS}, files_limit=8)
    with Machine(folder, boot.a.image, seconds=240) as machine:
        # The output goes to a file, so the screen stands still throughout.
        run_to_the_end(machine, idle=None)
    out = boot.a.get("\\OUT.TXT")
    assert out.count(b"Perspective written.") == passes, out[-600:]
    check_output(out, expected + TERMINATING)
    assert boot.status() == 0, boot.status()
    assert boot.a.get("\\DEMO.LMP") == with_perspective(TWO_PLAYERS, choices[-1] - 1)


def ctrl_c_at_prompts(programs, folder):
    """Ctrl-C typed at either prompt: error level 255, no report, and the
    demo as it was."""
    lines = []
    for run in (1, 2):
        lines += ["cls", "\\LMPVIEW", f"echo %ERRORLEVEL%>\\RC{run}.TXT", "pause"]
    boot = Boot(folder, programs, lines, {"\\DEMO.LMP": TWO_PLAYERS})
    with Machine(folder, boot.a.image) as machine:
        for answers in ([], [("demo.lmp\r", CHOICE_PROMPT)]):
            machine.wait_for_prompt(NAME_PROMPT)
            for keys, prompt in answers:
                machine.type(keys)
                machine.wait_for_prompt(prompt)
            machine.ctrl_c()
            machine.wait_for_text(PAUSED)
            shown = machine.screen_text()
            assert "Runtime error" not in shown, shown
            machine.type(" ")
        run_to_the_end(machine)
    assert [boot.status(f"\\RC{run}.TXT") for run in (1, 2)] == [255, 255]
    assert boot.a.get("\\DEMO.LMP") == TWO_PLAYERS, "the demo changed"


DIALOGUE_LINES = ["Please enter the filename of the LMP you wish to change:",
                  "<CR> to exit program.", NAME_PROMPT.rstrip(), "File Not Found."]
ECHOED = "^C"
# When each run gets its Ctrl-C: after some seconds of output, or when the
# first characters of a long text stand on the screen, so that the key
# comes while the kernel is still writing that text.
MOMENTS = [0.2, DIALOGUE_LINES[0], 0.5, DIALOGUE_LINES[2]]


def ctrl_c_during_output(programs, folder):
    """Ctrl-C while lmpview writes "File Not Found." passes to the screen
    without pause: each run ends with 255, and the screen shows the
    dialogue's texts in order, each once, the last perhaps cut short. The
    kernel echoes ^C where it sees the key, so a ^C inside a text shows
    that it came inside a write."""
    lines = []
    for _ in MOMENTS:
        lines += ["cls", "\\LMPVIEW < \\IN.TXT", "echo error level %ERRORLEVEL%", "pause"]
    boot = Boot(folder, programs, lines, {"\\IN.TXT": typed(b"NOSUCH.LMP") * 2000})
    with Machine(folder, boot.a.image) as machine:

        def writing():
            shown = machine.screen_text()
            return PAUSED not in shown and DIALOGUE_LINES[-1] in shown

        def early_in(text):
            """The cursor stands in the first half of text, and what is
            before it begins no other text."""
            before = machine.before_cursor()
            return (0 < len(before) < len(text) // 2
                    and [line for line in DIALOGUE_LINES if line.startswith(before)] == [text])

        for run, moment in enumerate(MOMENTS):
            machine.wait_until(writing, f"the output of run {run}")
            if isinstance(moment, str):
                machine.ctrl_c_when(lambda: early_in(moment))
            else:
                time.sleep(moment)
                machine.ctrl_c()
            machine.wait_for_text(PAUSED, IDLE_SECONDS)
            inside = check_once(run, machine.screen_text())
            assert inside or not isinstance(moment, str), \
                f"run {run}: the Ctrl-C did not fall inside {moment!r}:\n{machine.screen_text()}"
            machine.type(" ")


def check_once(run, shown):
    """Checks one run's screen; true when its ^C fell inside a text."""
    output, _, rest = shown.split(PAUSED)[0].partition("error level ")
    assert rest.split() == ["255"], f"run {run}: error level {rest.strip()!r}"
    assert output.count(ECHOED) == 1, f"run {run}: not one ^C:\n{shown}"
    at = output[:output.index(ECHOED)].split("\n")[-1]
    # The kernel ends its ^C with a line end of its own: what the program
    # wrote after it continues the line the ^C stands in.
    joined = output.replace(ECHOED + "\n", "")
    texts = [line.rstrip() for line in joined.split("\n") if line.strip()]
    first = DIALOGUE_LINES.index(texts[0]) if texts[0] in DIALOGUE_LINES else 0
    expected = [DIALOGUE_LINES[(first + i) % len(DIALOGUE_LINES)] for i in range(len(texts))]
    assert texts[:-1] == expected[:-1] and expected[-1].startswith(texts[-1]), \
        f"run {run}: a text shows twice or spliced:\n{shown}"
    return bool(at.strip()) and at.rstrip() not in DIALOGUE_LINES


def device_names(programs, folder):
    """Device names are no demos: each is not found, and nothing reaches
    the printer or the serial port."""
    names = [b"NUL", b"CON", b"PRN", b"AUX", b"A:\\SUBDIR\\NUL"]
    boot = Boot(folder, programs, REDIRECTED,
                {"\\IN.TXT": typed(*names, b"")})
    boot.a.make_folder("\\SUBDIR")
    printer, serial = boot.path("lpt1.txt"), boot.path("com1.txt")
    with Machine(folder, boot.a.image, serial=serial, parallel=printer) as machine:
        run_to_the_end(machine)
    check_output(boot.a.get("\\OUT.TXT"),
                 OPENING + (NOT_FOUND + OPENING) * len(names) + TERMINATING)
    assert boot.status() == 0, boot.status()
    for device in (printer, serial):
        assert not os.path.getsize(device), f"{os.path.basename(device)} received bytes"


CONFIRMATION = "Type yes to proceed."


def fogfix_in_b(programs, folder, answer, resident=(), then=(), files=None, faults=None):
    """Runs fogfix in drive B:, write-protected unless faults are given,
    with the resident helpers loaded first. fogfix leaves the critical error to the shell, whose
    question gets answer each time it is asked; before a Retry the
    diskette is swapped for a writable copy of itself. The batch lines of
    then run after fogfix, on drive A:. Gives the boot, the image of B:
    and of its writable copy, and the lines fogfix wrote after the last
    question; fogfix asks once, and nothing after it asks again. files go
    on drive A:. With faults, a configuration of QEMU's blkdebug driver,
    drive B: is writable but fails the writes the configuration says."""
    boot = Boot(folder, programs, [*resident, "b:", "A:\\FOGFIX", "echo %ERRORLEVEL%>A:\\RC.TXT",
                                    "a:", *then, "pause"], files)
    b = boot.data_diskette("b.img", {"\\DOOM.WAD": FIVE_WAD})
    writable = boot.path("writable.img")
    shutil.copyfile(b.image, writable)
    with Machine(folder, boot.a.image, b=b.image, b_read_only=faults is None,
                 b_faults=faults) as machine:
        questions, shown = answer_until_paused(machine, answer, writable)
        machine.type(" ")
        assert machine.wait_for_power_off(IDLE_SECONDS), "the machine hung after the pause"
    assert questions == 1, f"{questions} questions were asked:\n{shown}"
    after = QUESTION.split(shown)[-1].split(PAUSED)[0].strip("\n").split("\n")
    return boot, b, Diskette(writable), after


def check_fogfix_refused(boot, b, after):
    """A refusal at the shell's question: the names given back, 255."""
    expected = [UNSUCCESSFUL.decode().strip()]
    assert after == expected, f"after the last question\n  expected {expected}\n  got      {after}"
    assert boot.status() == 255, f"error level {boot.status()}"
    assert b.get("\\DOOM.WAD") == FIVE_WAD, "doom.wad on B: changed"


def fogfix_write_protected(answer):
    """Each answer at the shell's question: Retry, after the diskette is
    made writable, patches; Abort and Fail give the names back."""

    def scenario(programs, folder):
        boot, b, writable, after = fogfix_in_b(programs, folder, answer)
        if answer != "r":
            check_fogfix_refused(boot, b, after)
            return
        expected = SUCCESS.decode().split("\r\n")[:-1] + ["yes"]
        assert after == expected, \
            f"after the last question\n  expected {expected}\n  got      {after}"
        assert boot.status() == 0, f"error level {boot.status()}"
        assert writable.get("\\DOOM.WAD") == renamed(FIVE_WAD, *FIVE), "doom.wad is not patched"

    return scenario


def fogfix_no_commit(programs, folder):
    """A system without function 68h: the five names are committed through
    a duplicate of the handle, while fogfix's own handler stands. On a
    write-protected disk, the shell's question answered Fail, they are
    given back; on a writable one the archive is patched."""
    boot, b, _, after = fogfix_in_b(
        programs, folder, "f", ["\\NOCOMMIT"],
        ["\\FOGFIX < \\YES.TXT > \\OUT.TXT", "echo %ERRORLEVEL%>\\RC2.TXT"],
        {"\\DOOM.WAD": FIVE_WAD, "\\YES.TXT": typed(b"yes")})
    check_fogfix_refused(boot, b, after)
    check_output(boot.a.get("\\OUT.TXT"), SUCCESS)
    status = boot.status("\\RC2.TXT")
    assert status == 0, f"error level {status} on A:"
    assert boot.a.get("\\DOOM.WAD") == renamed(FIVE_WAD, *FIVE), "doom.wad on A: is not patched"


# Drive B: takes the first two writes, the commit's of the sector that
# holds the changed bytes (the five names, the choice) and of the file's
# directory entry, and then no write of the root directory's first sector
# (19 on a 1.44 MB diskette), where the close writes the entry again.
CLOSE_FAILS = """
[set-state]
state = "1"
event = "pwritev"
new_state = "2"

[set-state]
state = "2"
event = "pwritev"
new_state = "3"

[inject-error]
state = "3"
event = "pwritev"
sector = "19"
errno = "5"
"""


def fogfix_close_fails(programs, folder):
    """The archive's close fails after the five names are committed, its
    question answered Abort: fogfix's own handler is still in place and
    fails the close rather than end the run, and a close that fails takes
    nothing from a committed patch: "Patch successful!", the instructions,
    0 and the names on the disk."""
    boot, b, _, after = fogfix_in_b(programs, folder, "a",
                                    faults=boot_faults(folder, CLOSE_FAILS))
    expected = SUCCESS.decode().split("\r\n")[:-1] + ["yes"]
    assert after == expected, f"after the question\n  expected {expected}\n  got      {after}"
    assert boot.status() == 0, f"error level {boot.status()}"
    assert b.get("\\DOOM.WAD") == renamed(FIVE_WAD, *FIVE), "doom.wad is not patched"


def fogfix_ctrl_c_at_the_wait(programs, folder):
    """Ctrl-C typed at the wait for "yes" after a patch, in a batch file: the
    names are on the disk, so fogfix ends with 0 itself, and the shell has
    no Ctrl-C of its own to ask about."""
    boot = Boot(folder, programs, ["\\FOGFIX", "echo %ERRORLEVEL%>\\RC.TXT"],
                {"\\DOOM.WAD": FIVE_WAD})
    with Machine(folder, boot.a.image) as machine:
        machine.wait_for_text(CONFIRMATION)
        machine.ctrl_c()
        asked = run_to_the_end_answering(machine, "n", ENDING_THE_BATCH)
    assert boot.status() == 0, f"error level {boot.status()}"
    assert not asked, f"the shell asked whether to end the batch:\n{asked[0]}"
    assert boot.a.get("\\DOOM.WAD") == renamed(FIVE_WAD, *FIVE), "doom.wad is not patched"


def fogfix_no_fail(answer, allowed):
    """Critical errors of B: that do not allow Fail, nor Ignore unless
    allowed is "I", the shell's question answered with answer: fogfix
    gives the names back, and DIR B: asks no question after it. Answered
    Ignore, fogfix leaves nothing of the refused writes to the system: a
    copy of the archive, which reads it through the system's buffers, asks
    no question either and is the archive as it was. (With neither answer
    allowed, fogfix can only leave the system itself, which keeps the
    refused writes to try them again.)"""

    def scenario(programs, folder):
        then = ["dir b: > \\DIR.TXT"]
        if allowed:
            then.append("copy b:\\doom.wad \\COPY.WAD > NUL")
        boot, b, _, after = fogfix_in_b(
            programs, folder, answer, [f"\\NOFAIL B: {allowed}"], then)
        check_fogfix_refused(boot, b, after)
        assert b"DOOM     WAD" in boot.a.get("\\DIR.TXT"), boot.a.get("\\DIR.TXT")
        if allowed:
            assert boot.a.get("\\COPY.WAD") == FIVE_WAD, "the copy is not the archive as it was"

    return scenario


def answer_until_paused(machine, answer, writable):
    """Answers each question of the shell's, and the confirmation, until the
    batch pauses; gives the number of questions and the screen."""
    questions = confirmed = 0

    def state():
        before = machine.before_cursor()
        shown = machine.screen_text()
        if ASKING.search(before):
            return "question"
        if PAUSED in shown:
            return "paused"
        if CONFIRMATION in shown and not confirmed:
            return "confirmation"
        return None

    while True:
        machine.wait_until(lambda: state() is not None, "a question, the confirmation or the end")
        now = state()
        if now == "paused":
            return questions, machine.screen_text()
        if now == "confirmation":
            machine.type("yes\r")
            confirmed = 1
            continue
        questions += 1
        if answer == "r" and questions == 1:
            machine.change_floppy(1, writable)
        asked = (machine.screen_text(), machine.cursor())
        machine.type(answer)
        machine.wait_until(lambda: (machine.screen_text(), machine.cursor()) != asked,
                           "the answer to be taken")


def ctrl_c_at_every_call(program, files, stdin, judge):
    """Runs the program under BREAKAT once for each of its MS-DOS calls, n
    from 1 until a run ends before its n-th call, each on fresh copies of
    the files (kept in the root) in a folder of its own, and judges each run
    with judge(n, output, status, files after)."""

    def scenario(programs, folder):
        lines = []
        for n in range(1, CALLS_TRIED + 1):
            run = f"\\R{n}"
            lines += [f"md {run}"]
            lines += [f"copy \\{name} {run} > NUL" for name in files]
            lines += [f"cd {run}",
                      f"\\BREAKAT {n} \\{program} < \\IN.TXT > {run}\\OUT.TXT",
                      f"echo %ERRORLEVEL%>{run}\\RC.TXT", "cd \\"]
        boot = Boot(folder, programs, lines,
                    {"\\IN.TXT": stdin, **{f"\\{name}": c for name, c in files.items()}})
        with Machine(folder, boot.a.image, seconds=300) as machine:
            run_to_the_end(machine, idle=None)
        reached_the_end = False
        for n in range(1, CALLS_TRIED + 1):
            run = f"\\R{n}\\"
            output, status = boot.a.get(run + "OUT.TXT"), boot.status(run + "RC.TXT")
            after = {name: boot.a.get(run + name) for name in files}
            reached_the_end = judge(n, output, status, after)
            if reached_the_end:
                break
        assert reached_the_end, f"{CALLS_TRIED} calls did not reach the end of the run"

    return scenario


# More MS-DOS calls than a run of either program below makes.
CALLS_TRIED = 90

FOGFIX_ARCHIVE = {"DOOM.WAD": FIVE_WAD}


def judge_fogfix(n, output, status, after):
    """Status 0 only with all five names on the disk, 255 only with none:
    a Ctrl-C before the names are committed ends the run with 255, one
    during the rewrites waits for their end. Gives whether the run went
    on to its end without meeting the Ctrl-C."""
    patched = renamed(FIVE_WAD, *FIVE)
    assert status in (0, 255), f"call {n}: error level {status}"
    assert after["DOOM.WAD"] == (patched if status == 0 else FIVE_WAD), \
        f"call {n}: error level {status} with doom.wad {'unpatched' if status == 0 else 'patched'}"
    assert SUCCESS.startswith(output) or output == UNSUCCESSFUL, f"call {n}: output {output!r}"
    return output == SUCCESS


LMPVIEW_STDIN = typed(b"DEMO.LMP", b"2", b"NOSUCH.LMP", b"")
LMPVIEW_WHOLE = OPENING + report(2, 0) + WRITTEN + OPENING + NOT_FOUND + OPENING + TERMINATING
GREEN_DEMO = demo(0, (1, 1, 0, 0))


def judge_lmpview(n, output, status, after):
    """Ctrl-C at any call ends the run with 255, no report, the text written
    so far written once, and the demo as it was or with the choice in byte
    8 alone. Gives whether the run went on to its end without meeting it."""
    if status == 0:
        check_output(output, LMPVIEW_WHOLE)
        return True
    assert status == 255, f"call {n}: error level {status}, output {output[-80:]!r}"
    assert LMPVIEW_WHOLE.startswith(output), f"call {n}: output {output[-160:]!r}"
    assert after["DEMO.LMP"] in (GREEN_DEMO, with_perspective(GREEN_DEMO, 1)), f"call {n}"
    return False


# By program and scenario, as the tests are named.
SCENARIOS = {
    "lmpview_write_protected_demo": write_protected_demo,
    "lmpview_close_fails": lmpview_close_fails,
    "lmpview_diskette_changed_then_end": diskette_changed_at_next_prompt(then_edit=False),
    "lmpview_diskette_changed_then_edit": diskette_changed_at_next_prompt(then_edit=True),
    "lmpview_output_refused": output_refused,
    "lmpview_no_commit": lmpview_no_commit,
    "lmpview_no_fail_ignore": lmpview_no_fail("I"),
    "lmpview_no_fail_neither": lmpview_no_fail(""),
    "lmpview_empty_drive": empty_drive,
    "lmpview_thousand_passes": thousand_passes,
    "lmpview_ctrl_c_at_prompts": ctrl_c_at_prompts,
    "lmpview_ctrl_c_during_output": ctrl_c_during_output,
    "lmpview_device_names": device_names,
    "lmpview_ctrl_c_at_every_call": ctrl_c_at_every_call(
        "LMPVIEW.COM", {"DEMO.LMP": GREEN_DEMO}, LMPVIEW_STDIN, judge_lmpview),
    "fogfix_write_protected_abort": fogfix_write_protected("a"),
    "fogfix_write_protected_fail": fogfix_write_protected("f"),
    "fogfix_write_protected_retry": fogfix_write_protected("r"),
    "fogfix_no_commit": fogfix_no_commit,
    "fogfix_close_fails": fogfix_close_fails,
    "fogfix_ctrl_c_at_the_wait": fogfix_ctrl_c_at_the_wait,
    "fogfix_no_fail_ignore": fogfix_no_fail("i", "I"),
    "fogfix_no_fail_neither": fogfix_no_fail("a", ""),
    "fogfix_ctrl_c_at_every_call": ctrl_c_at_every_call(
        "FOGFIX.COM", FOGFIX_ARCHIVE, b"yes\r\n", judge_fogfix),
}


def main():
    if len(sys.argv) != 6 or sys.argv[1] not in SCENARIOS:
        sys.exit(f"usage: {sys.argv[0]} {{{','.join(SCENARIOS)}}} LMPVIEW.COM FOGFIX.COM"
                 " EQUIPMENT IMAGE")
    name, lmpview, fogfix, equipment, image = sys.argv[1:]
    missing = freedos_machine.unavailable(image, blank_images=True)
    for program in (lmpview, fogfix, *(os.path.join(equipment, helper) for helper in EQUIPMENT)):
        if not missing and not os.path.isfile(program):
            missing = f"{program} is not built"
    if missing:
        print(f"skipped: {missing}")
        return SKIPPED
    programs = {"lmpview": lmpview, "fogfix": fogfix, "equipment": equipment, "image": image}
    with tempfile.TemporaryDirectory(prefix=f"freedos-{name}-") as folder:
        try:
            SCENARIOS[name](programs, folder)
        except AssertionError as failure:
            print(f"FAIL {name}: {failure}")
            return 1
    print(f"ok   {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

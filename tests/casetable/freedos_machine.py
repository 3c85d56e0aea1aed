"""A PC running FreeDOS from a diskette, under QEMU.

The machine boots from drive A:, runs its AUTOEXEC.BAT and switches itself
off with POWER_OFF, a four-byte program that writes to QEMU's isa-debug-exit
port. It is driven through QEMU's machine protocol (QMP) on a socket of its
own: keys, the text screen and the diskette in drive B:. Every machine is
stopped at the latest when its time is up, so a guest that hangs never
holds up a test."""

import json
import os
import re
import shutil
import socket
import subprocess
import time

import diskette
import dos_batch

QEMU = "qemu-system-i386"

# mov al, 0; out 0f4h, al. Not EXIT.COM: EXIT is one of the shell's own commands.
POWER_OFF_NAME = "OFF.COM"
POWER_OFF = bytes((0xB0, 0x00, 0xE6, 0xF4))
# QEMU's exit status for the value 0 at isa-debug-exit.
POWERED_OFF = 1

# Drive B: with no diskette in it.
EMPTY = "empty"

COLUMNS, LINES = 80, 25
TEXT_SCREEN = 0xB8000
# The C key's scan code, and the bit that makes a key's release of it.
C_MAKE, KEY_BREAK = 0x2E, 0x80
# The keyboard controller's status bit for a byte waiting to be read, and
# the BIOS's keyboard flags with their bit for Ctrl held down.
OUTPUT_FULL = 0x01
KEYBOARD_FLAGS, CTRL_HELD = 0x417, 0x04
# Where the BIOS keeps the cursor of the first screen page: column, then row.
CURSOR = 0x450
# The BIOS's count of timer ticks since midnight, 18.2 a second, which
# wraps to 0 after 1800B0h.
TIMER_TICKS, TICKS_A_DAY, TICKS_A_SECOND = 0x46C, 0x1800B0, 18.2

# sendkey names of the characters a test types that are not themselves keys.
KEY_NAMES = {" ": "spc", "\r": "ret", ".": "dot", "\\": "backslash", ":": "shift-semicolon"}


def unavailable(boot_image, blank_images=False):
    """Why a machine cannot boot boot_image here, or None; blank_images
    asks for mkfs.fat as well."""
    if shutil.which(QEMU) is None:
        return f"{QEMU} is not installed (Debian package qemu-system-x86)"
    missing = diskette.unavailable(blank_images)
    if missing:
        return missing
    if not os.path.isfile(boot_image):
        return f"no FreeDOS boot diskette at {boot_image}"
    return None


class MachineOff(Exception):
    """The machine is off: its monitor no longer answers."""


def prepare(boot, lines, files_limit=None):
    """Makes the Diskette boot run the batch lines at start-up and then
    switch the machine off; files_limit, if given, becomes CONFIG.SYS's
    FILES=, the size of the kernel's table of open files."""
    boot.put(f"\\{POWER_OFF_NAME}", POWER_OFF)
    boot.put("\\AUTOEXEC.BAT", dos_batch.batch_file([*lines, f"\\{POWER_OFF_NAME}"]))
    if files_limit is not None:
        config = boot.get("\\CONFIG.SYS") or b""
        config = re.sub(rb"(?im)^FILES=.*\r?\n", b"", config)
        boot.put("\\CONFIG.SYS", b"FILES=%d\r\n" % files_limit + config)


def key_name(character):
    if character in KEY_NAMES:
        return KEY_NAMES[character]
    if character.isupper():
        return "shift-" + character.lower()
    if character.isalnum():
        return character
    raise ValueError(f"no key for {character!r}")


class Machine:
    """Boots on entry and is stopped on exit. `b` is an image for drive B:,
    EMPTY for an empty drive, or None for no drive; `b_faults`, if given,
    is a configuration of QEMU's blkdebug driver that makes chosen writes
    to that image fail, as a bad sector would; `serial`, `second_serial`
    and `parallel` are files that receive what the guest writes to COM1, COM2
    and LPT1."""

    def __init__(self, folder, a, b=None, b_read_only=False, b_faults=None, serial=None,
                 parallel=None, seconds=120, second_serial=None):
        self.socket_path = os.path.join(folder, "qmp.sock")
        self.log_path = os.path.join(folder, "qemu.log")
        self.argv = [QEMU, "-accel", "tcg", "-display", "none", "-m", "16", "-nic", "none",
                     "-monitor", "none",
                     "-qmp", f"unix:{self.socket_path},server=on,wait=off",
                     "-serial", f"file:{serial}" if serial else "none",
                     "-serial", f"file:{second_serial}" if second_serial else "none",
                     "-parallel", f"file:{parallel}" if parallel else "none",
                     "-drive", f"file={a},if=floppy,format=raw,index=0", "-boot", "a",
                     "-device", "isa-debug-exit,iobase=0xf4,iosize=0x04"]
        if b == EMPTY:
            self.argv += ["-drive", "if=floppy,index=1"]
        elif b is not None:
            mode = ",readonly=on" if b_read_only else ""
            image = f"file={b},format=raw"
            if b_faults is not None:
                image = f"driver=blkdebug,config={b_faults},image.driver=file,image.filename={b}"
            self.argv += ["-drive", f"{image},if=floppy,index=1{mode}"]
        self.deadline = time.monotonic() + seconds
        self.process = None
        self.monitor = None
        # Whether the machine was stopped rather than ending by itself.
        self.stopped = False

    def __enter__(self):
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(self.argv, stdin=subprocess.DEVNULL, stdout=log,
                                            stderr=subprocess.STDOUT)
        return self

    def __exit__(self, *exception):
        if self.monitor is not None:
            try:
                self.monitor.close()
            except OSError:
                pass
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def _remaining(self):
        return max(self.deadline - time.monotonic(), 0)

    def _connect(self):
        while self.monitor is None:
            if self.process.poll() is not None:
                raise MachineOff()
            if not self._remaining():
                raise AssertionError(f"QEMU's monitor did not answer:\n{self.log()}")
            try:
                connection = socket.socket(socket.AF_UNIX)
                connection.connect(self.socket_path)
            except (FileNotFoundError, ConnectionRefusedError):
                connection.close()
                time.sleep(0.05)
                continue
            connection.settimeout(self._remaining())
            self.monitor = connection.makefile("rwb")
            self._execute("qmp_capabilities")

    def _execute(self, command, **arguments):
        request = {"execute": command}
        if arguments:
            request["arguments"] = arguments
        try:
            self.monitor.write(json.dumps(request).encode() + b"\n")
            self.monitor.flush()
        except OSError as error:
            raise MachineOff() from error
        while True:
            try:
                answer = self.monitor.readline()
            except (ConnectionResetError, BrokenPipeError) as error:
                raise MachineOff() from error
            if not answer:
                raise MachineOff()
            reply = json.loads(answer)
            if "error" in reply:
                raise AssertionError(f"QEMU refused {command}: {reply['error']}")
            # QEMU's greeting comes first, and events may come at any time.
            if "return" in reply:
                return reply["return"]

    def command(self, text):
        """One command of QEMU's human monitor, and what it printed."""
        self._connect()
        return self._execute("human-monitor-command", **{"command-line": text})

    def type(self, text):
        for character in text:
            self.command("sendkey " + key_name(character))

    def _keys(self, *events):
        self._connect()
        self._execute("input-send-event", events=[
            {"type": "key", "data": {"down": down, "key": {"type": "qcode", "data": key}}}
            for key, down in events])

    def ctrl_c(self):
        """Ctrl-C as one batch of key events: sendkey would space its keys
        out, and the guest would run on for that long before it sees them."""
        self._keys(("ctrl", True), ("c", True), ("c", False), ("ctrl", False))

    def ctrl_c_when(self, condition, seconds=30):
        """Presses Ctrl-C at the moment condition() first holds, looked at
        with the machine stopped. A key sent from outside reaches a running
        guest a millisecond or more later, long enough for a short console
        write to end; so Ctrl is held down first, and C goes in through the
        keyboard controller (command D2h, which puts a byte in its output
        buffer as if the keyboard had sent it) while the machine stands,
        to be the first thing it sees when it goes on."""
        self._keys(("ctrl", True))
        self.wait_until(lambda: self._byte(KEYBOARD_FLAGS) & CTRL_HELD, "Ctrl to be held", 10)
        deadline = min(time.monotonic() + seconds, self.deadline)
        while True:
            self._execute("stop")
            try:
                now = condition()
                if now:
                    self._from_keyboard(C_MAKE)
            finally:
                self._execute("cont")
            if now:
                break
            if time.monotonic() > deadline:
                self._keys(("ctrl", False))
                raise AssertionError(f"the moment for Ctrl-C never came:\n{self.screen_text()}")
            time.sleep(0.002)
        self._taken_from_keyboard()
        self._from_keyboard(C_MAKE | KEY_BREAK)
        self._taken_from_keyboard()
        self._keys(("ctrl", False))

    def _byte(self, address):
        return int(self.command(f"xp /1bx {address:#x}").split(":")[1], 16)

    def _ticks(self):
        return int(self.command(f"xp /1wx {TIMER_TICKS:#x}").split(":")[1], 16)

    def wait_guest_seconds(self, seconds):
        """Waits until the guest's own clock has gone on by seconds, as the
        kernel counts them: it takes a diskette for unchanged while its drive
        was used less than two seconds before, as no user could change it
        that fast."""
        start = self._ticks()
        ticks = seconds * TICKS_A_SECOND
        self.wait_until(lambda: (self._ticks() - start) % TICKS_A_DAY >= ticks,
                        f"{seconds} s of the guest's clock", seconds + 30)

    def _from_keyboard(self, code):
        self.command("o /b 0x64 0xd2")
        self.command(f"o /b 0x60 {code:#x}")

    def _taken_from_keyboard(self):
        """Waits until the guest has read the byte the controller held: a
        second one would take its place."""
        self.wait_until(lambda: not int(self.command("i /b 0x64").split("=")[1], 16) & OUTPUT_FULL,
                        "the keyboard controller to be read", 10)

    def screen(self):
        """The 25 lines of the text screen, each 80 characters."""
        dump = self.command(f"xp /{COLUMNS * LINES}hx {TEXT_SCREEN:#x}")
        cells = [int(word, 16) for row in dump.splitlines() for word in row.split(":")[1].split()]
        text = bytes(cell & 0xFF for cell in cells).decode("cp437")
        return [text[at:at + COLUMNS] for at in range(0, COLUMNS * LINES, COLUMNS)]

    def cursor(self):
        """(row, column) of the cursor."""
        dump = self.command(f"xp /2bx {CURSOR:#x}")
        column, row = (int(byte, 16) for byte in dump.split(":")[1].split())
        return row, column

    def screen_text(self):
        return "\n".join(line.rstrip() for line in self.screen())

    def before_cursor(self):
        """The text of the cursor's line up to the cursor."""
        row, column = self.cursor()
        return self.screen()[row][:column]

    def wait_until(self, condition, what, seconds=30):
        """Waits until condition() holds; a machine that goes off first, or
        takes longer than seconds, fails the test."""
        deadline = min(time.monotonic() + seconds, self.deadline)
        while True:
            try:
                if condition():
                    return
                shown = self.screen_text()
            except MachineOff:
                raise AssertionError(f"the machine went off while waiting for {what}") from None
            if time.monotonic() > deadline:
                raise AssertionError(f"waited in vain for {what}; the screen:\n{shown}")
            time.sleep(0.1)

    def wait_for_text(self, text, seconds=30):
        self.wait_until(lambda: text in self.screen_text(), repr(text), seconds)

    def wait_for_prompt(self, prompt, seconds=30):
        """Waits until the cursor stands right after prompt."""
        self.wait_until(lambda: self.before_cursor().endswith(prompt), f"the prompt {prompt!r}",
                        seconds)

    def change_floppy(self, index, image, read_only=False):
        """Takes the diskette out of a drive and puts image in, writable
        unless read_only."""
        device = f"floppy{index}"
        self.command(f"eject -f {device}")
        self.command(f"change {device} {image} raw {'read-only' if read_only else 'read-write'}")

    def wait_for_power_off(self, seconds=None, progress=None):
        """True when the machine switched itself off; False when it was
        stopped first. It is stopped after `seconds` without progress:
        progress(), if given, returns a value that changes while the guest
        gets on, and each change starts the clock again."""
        idle = self._remaining() if seconds is None else seconds

        def looked_at(last):
            try:
                return progress() if progress else None
            except MachineOff:
                return last

        last = looked_at(None)
        quiet_since = time.monotonic()
        while self.process.poll() is None:
            now = time.monotonic()
            current = looked_at(last)
            if current != last:
                last, quiet_since = current, now
            if now - quiet_since > idle or not self._remaining():
                self.process.kill()
                self.process.wait()
                self.stopped = True
                return False
            time.sleep(0.05)
        return self.process.returncode == POWERED_OFF

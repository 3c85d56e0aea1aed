"""Runs cases against an MS-DOS program on FreeDOS, a real DOS kernel, in
QEMU: many cases per boot.

  run_cases.py --program P --target freedos -- PROG.COM IMAGE [RESIDENT.COM]

IMAGE is a FreeDOS boot diskette; each boot gets a copy of it that holds
the program, the power-off program and the cases laid out as dos_batch
describes, with read-only files marked read-only. AUTOEXEC.BAT runs the
cases, then switches the machine off. RESIDENT.COM, if given, runs first and
stays resident under every case: SCRAMBLE.COM, say, which spoils registers
on every MS-DOS call as some drivers do.

The shell, FreeCOM, takes each program's return code with function 4Dh,
which hands a code out once, so ERRLVL.COM would always see 0 here; the
batch writes the shell's own %ERRORLEVEL% instead. After each case it also
writes the case's folder name to COM1, which QEMU writes to a host file: a
boot with no new name for CASE_SECONDS is stopped there, so a hung case
costs that long and not the whole table's allowance.

FreeCOM redirects no standard error, but CTTY COM2 makes COM2 the console
that every program inherits as its standard error (its standard input and
output are redirected anyway); QEMU writes COM2 to a second host file, in
which the batch marks the end of each case. Drive B: is a diskette with no
room left, for the cases whose standard output is a full disk."""

import os
import re
import shutil

import dos_batch
import freedos_machine
from diskette import Diskette

# Seconds from the boot to the first case's end, and from one case's end to
# the next.
CASE_SECONDS = 15
# The most a whole boot may take, over and above CASE_SECONDS per case.
START_SECONDS = 30


def unavailable(command):
    if len(command) not in (2, 3):
        return ("the command is the program's .COM file, a FreeDOS boot diskette and"
                " perhaps a resident program")
    missing = freedos_machine.unavailable(command[1], blank_images=True)
    if missing:
        return missing
    for program in (command[0], *command[2:]):
        if not os.path.isfile(program):
            return f"{program} is not built"
    return None


def dos_name(path):
    return os.path.basename(path).upper()


def file_size(path):
    return os.path.getsize(path) if os.path.exists(path) else 0


def record_status(index):
    return [f"echo %ERRORLEVEL%>{dos_batch.status_file(index)}",
            f"echo {dos_batch.folder_of(index)}>COM1",
            f"echo {error_mark(dos_batch.folder_of(index))}"]


def error_mark(name):
    return f"=={name}=="


# Standard error from here on is COM2, and the mark before the first case
# ends what CTTY itself wrote there.
CATCH_STANDARD_ERROR = ["ctty com2", f"echo {error_mark('START')}"]


def split_standard_error(caught, drive, count):
    """Puts what each case wrote to standard error into its file in IO, for
    the cases whose mark came."""
    pieces = re.split(rb"==(K\d{4}|START)==\r\n", caught)
    # pieces: what came before START, "START", then text and mark in turn.
    for index in range(1, count + 1):
        at = 2 * index
        if at + 1 >= len(pieces) or pieces[at + 1] != dos_batch.folder_of(index).encode():
            return
        with open(dos_batch.error_file(drive, index), "wb") as f:
            f.write(pieces[at])


def run_start(command, cases, root):
    """Runs the cases in one boot; returns the folder the diskette was read
    back into and why the boot ended early, should it have."""
    program_path, boot_image, *resident = command
    drive = os.path.join(root, "A")
    program = dos_name(program_path)
    lines = dos_batch.lay_out(drive, cases, program, record_status)
    shutil.copyfile(program_path, os.path.join(drive, program))
    for path in resident:
        shutil.copyfile(path, os.path.join(drive, dos_name(path)))
        lines.insert(0, f"\\{dos_name(path)}")
    lines[:0] = CATCH_STANDARD_ERROR
    image = Diskette.copy_of(boot_image, os.path.join(root, "a.img"))
    image.put_tree(drive)
    freedos_machine.prepare(image, lines)
    full = Diskette.blank(os.path.join(root, "b.img"), 360)
    full.fill()
    for index, case in enumerate(cases, 1):
        for name, layout in case.laid_out_files().items():
            if layout.read_only:
                image.make_read_only(f"\\{dos_batch.folder_of(index)}\\{name}")

    progress = os.path.join(root, "progress.txt")
    errors = os.path.join(root, "errors.txt")
    seconds = START_SECONDS + CASE_SECONDS * len(cases)
    with freedos_machine.Machine(root, image.image, b=full.image, serial=progress,
                                 second_serial=errors, seconds=seconds) as machine:
        if machine.wait_for_power_off(CASE_SECONDS, lambda: file_size(progress)):
            note = "the machine switched itself off before it"
        elif machine.stopped:
            note = f"the machine was stopped after {CASE_SECONDS} seconds without progress"
        else:
            note = f"QEMU ended with status {machine.process.returncode}:\n{machine.log()}"
    shutil.rmtree(drive)
    image.get_tree(drive)
    if os.path.exists(errors):
        with open(errors, "rb") as f:
            split_standard_error(f.read(), drive, len(cases))
    return drive, note


def run_cases(command, cases):
    """Yields (case, outcome) for each case."""
    yield from dos_batch.run_in_starts(
        cases, lambda batch, root: run_start(command, batch, root), "freedos-")

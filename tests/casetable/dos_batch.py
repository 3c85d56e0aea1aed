"""What the MS-DOS targets share: many cases in one start of the system.

Every case gets a folder of its own, K0001, K0002 and so on, below the root
of a drive laid out in a host folder. One batch file runs them all: it
changes into the case's folder, runs the program with standard input and
output redirected to files in IO, then writes the program's return code to
a third file there, each target in its own way. A case has ended when that
file exists;
one that never ends stops the start, and the cases after it run in a new
one. DOS spells names in capitals, so names are compared without regard to
letter case."""

import os
import tempfile

import host
from case import Outcome


def folder_of(index):
    return f"K{index:04d}"


def command_tail(case):
    """The case's arguments as a batch file line gives them to the program."""
    return "".join(" " + argument for argument in case.arguments)


def status_file(index):
    """The DOS path the return code of case index goes to."""
    return f"\\IO\\{index}.RC"


def lay_out(drive, cases, program, record_status):
    """Lays the cases out under the host folder drive and returns the batch
    lines that run them; record_status(index) gives the lines that follow
    the program's, which write its return code to status_file(index)."""
    io = os.path.join(drive, "IO")
    os.makedirs(io)
    lines = []
    for index, case in enumerate(cases, 1):
        folder = os.path.join(drive, folder_of(index))
        os.makedirs(folder)
        host.lay_out(folder, case)
        with open(os.path.join(io, f"{index}.IN"), "wb") as f:
            f.write(case.stdin)
        lines += [f"cd \\{folder_of(index)}",
                  f"\\{program}{command_tail(case)} < \\IO\\{index}.IN > \\IO\\{index}.OUT",
                  *record_status(index)]
    return lines


def batch_file(lines):
    return ("\r\n".join(["@echo off", *lines]) + "\r\n").encode()


def read_outcomes(drive, cases):
    """The outcomes of the cases that ended, in order, from the drive's
    host folder after the run."""
    io = os.path.join(drive, "IO")
    outcomes = []
    for index, case in enumerate(cases, 1):
        status_path = os.path.join(io, f"{index}.RC")
        if not os.path.exists(status_path):
            break
        with open(status_path, "rb") as f:
            status = int(f.read().strip() or b"-1")
        with open(os.path.join(io, f"{index}.OUT"), "rb") as f:
            stdout = f.read()
        folder = os.path.join(drive, folder_of(index))
        host.make_writable(folder)
        outcomes.append(Outcome(stdout, status, same_names(case, host.collect(folder))))
    return outcomes


def same_names(case, files):
    """Spells each file as the case does when only the letter case differs."""
    spelling = {name.lower(): name for name in case.expected_after()}
    return {spelling.get(name.lower(), name): content for name, content in files.items()}


def hung_outcome(drive, index):
    """A case that never ended fails with what it wrote, if anything."""
    stdout = b""
    path = os.path.join(drive, "IO", f"{index}.OUT")
    if os.path.exists(path):
        with open(path, "rb") as f:
            stdout = f.read()
    return Outcome(stdout, -1, {})


def run_in_starts(cases, run_start, prefix):
    """Yields (case, outcome) for each case. run_start(cases, folder) runs
    the cases in one start of the system, with a fresh temporary folder of
    its own, and returns the folder of the drive it read the results into
    and a note that says why the start ended early, if it did."""
    while cases:
        with tempfile.TemporaryDirectory(prefix=prefix) as folder:
            drive, note = run_start(cases, folder)
            outcomes = read_outcomes(drive, cases)
            yield from zip(cases, outcomes)
            ended = len(outcomes)
            if ended == len(cases):
                return
            print(f"note: {cases[ended].name!r} did not end: {note}")
            yield cases[ended], hung_outcome(drive, ended + 1)
        cases = cases[ended + 1:]

"""What the MS-DOS targets share: many cases in one start of the system.

Every case gets a folder of its own, K0001, K0002 and so on, below the root
of a drive laid out in a host folder. One batch file runs them all: it
changes into the case's folder, runs the program with standard input and
output redirected to files in IO, then writes the program's return code to
a third file there, each target in its own way. A case has ended when that
file exists;
one that never ends stops the start, and the cases after it run in a new
one. DOS spells names in capitals, so names are compared without regard to
letter case.

The shells redirect no standard error. A target that can catch it another
way puts what each case wrote there into a fourth file in IO; without one,
the case's standard error counts as not seen. A case with full_output has
its standard output on drive B:, which the target fills to the last byte."""

import os
import tempfile

import host
from case import Outcome


def folder_of(index):
    return f"K{index:04d}"


def command_tail(case):
    """The case's arguments as a batch file line gives them to the program."""
    return "".join(("" if case.glued else " ") + argument for argument in case.arguments)


def status_file(index):
    """The DOS path the return code of case index goes to."""
    return f"\\IO\\{index}.RC"


def output_file(case, index):
    return f"B:\\{index}.OUT" if case.full_output else f"\\IO\\{index}.OUT"


def error_file(drive, index):
    """The host path of the file that holds what case index wrote to
    standard error, where the target caught it."""
    return os.path.join(drive, "IO", f"{index}.ERR")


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
        redirections = f" < \\IO\\{index}.IN > {output_file(case, index)}"
        lines += [f"cd \\{folder_of(index)}",
                  f"\\{program}{command_tail(case)}{redirections}",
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
        stdout = b"" if case.full_output else read(os.path.join(io, f"{index}.OUT"))
        caught = error_file(drive, index)
        stderr = read(caught) if os.path.exists(caught) else None
        folder = os.path.join(drive, folder_of(index))
        host.make_writable(folder)
        outcomes.append(Outcome(stdout, status, same_names(case, host.collect(folder)), stderr))
    return outcomes


def read(path):
    with open(path, "rb") as f:
        return f.read()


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

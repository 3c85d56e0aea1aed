"""Runs cases against an MS-DOS program under DOSBox, many cases per start.

  run_cases.py --program P --target dosbox -- PROG.COM ERRLVL.COM

Every case gets a folder of its own on drive C:, and one RUN.BAT runs them
all: it changes into the case's folder, runs the program with standard input
and output redirected to files outside it, then ERRLVL.COM, which prints the
program's return code (DOSBox itself always exits 0). A case that never ends
stops the batch at `timeout`; it fails, and the cases after it run in a new
DOSBox start.

DOSBox shows host files upper-case, so file names are compared without
regard to case. As root, DOSBox would open a read-only host file for writing,
so there it runs as an unprivileged user, as the host target does."""

import os
import shutil
import subprocess
import tempfile

import host
from case import Outcome

# A fixed speed, about a 486 DX2-66's: "cycles=max" starts slow and adjusts
# itself while a short run is already over, so it times worse and varies.
CONFIGURATION = """\
[cpu]
core=normal
cycles=fixed 30000
[mixer]
nosound=true
[sblaster]
sbtype=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[midi]
mpu401=none
mididevice=none
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
[ipx]
ipx=false
[dos]
xms=false
ems=false
umb=false
"""

# Seconds for DOSBox to start and end, and for each case.
START_SECONDS = 20
CASE_SECONDS = 3


def unavailable(command):
    if shutil.which("dosbox") is None:
        return "dosbox is not installed"
    if shutil.which("timeout") is None:
        return "timeout (coreutils) is not installed"
    if len(command) != 2:
        return "the command is the program's .COM file, then ERRLVL.COM"
    for path in command:
        if not os.path.isfile(path):
            return f"{path} is not built"
    return None


def dosbox_argv(configuration, drive, seconds):
    """DOSBox with drive C: on the folder drive, running C:\\RUN.BAT, stopped
    after seconds: it never ends by itself when a program hangs."""
    return ["timeout", "-k", "5", str(seconds), "dosbox", "-conf", configuration,
            "-c", f'mount c "{drive}"', "-c", "c:", "-c", "RUN.BAT"]


def dosbox_environment(home):
    """Headless: no window and no sound device."""
    return dict(os.environ, HOME=home, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")


def dos_name(path):
    return os.path.basename(path).upper()


def command_tail(case):
    """The case's arguments as a batch file line gives them to the program."""
    return "".join(" " + argument for argument in case.arguments)


def folder_of(index):
    return f"K{index:04d}"


def drop_privileges():
    return os.geteuid() == 0 and host.can_drop_privileges()


def open_to_everyone(root, case_files):
    """Lets the unprivileged user write everything but the read-only files."""
    for directory, subdirectories, files in os.walk(root):
        os.chmod(directory, 0o777)
        for name in files:
            os.chmod(os.path.join(directory, name), 0o666)
    for folder, layouts in case_files:
        for name, layout in layouts.items():
            if layout.read_only:
                os.chmod(os.path.join(folder, name), 0o444)


def run_batch(command, cases, root):
    """Runs the cases in one DOSBox start. Returns the outcomes of the cases
    that ended, in order, and whether DOSBox was stopped by the timeout."""
    drive = os.path.join(root, "C")
    io = os.path.join(drive, "IO")
    home = os.path.join(root, "HOME")
    for directory in (drive, io, home):
        os.makedirs(directory)
    program, errlvl = (dos_name(path) for path in command)
    shutil.copyfile(command[0], os.path.join(drive, program))
    shutil.copyfile(command[1], os.path.join(drive, errlvl))

    lines = ["@echo off"]
    case_files = []
    for index, case in enumerate(cases, 1):
        folder = os.path.join(drive, folder_of(index))
        os.makedirs(folder)
        host.lay_out(folder, case)
        case_files.append((folder, case.laid_out_files()))
        with open(os.path.join(io, f"{index}.IN"), "wb") as f:
            f.write(case.stdin)
        lines += [f"cd \\{folder_of(index)}",
                  f"\\{program}{command_tail(case)} < \\IO\\{index}.IN > \\IO\\{index}.OUT",
                  f"\\{errlvl} > \\IO\\{index}.RC"]
    lines.append("exit")
    with open(os.path.join(drive, "RUN.BAT"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode())
    configuration = os.path.join(root, "dosbox.conf")
    with open(configuration, "w") as f:
        f.write(CONFIGURATION)

    argv = dosbox_argv(configuration, drive, START_SECONDS + CASE_SECONDS * len(cases))
    if drop_privileges():
        open_to_everyone(root, case_files)
        argv = host.as_user(host.unprivileged_ids(), argv)
    with open(os.path.join(root, "dosbox.log"), "wb") as log:
        result = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=log,
                                stderr=subprocess.STDOUT, env=dosbox_environment(home))
    timed_out = result.returncode in (124, 137)

    outcomes = []
    for index, case in enumerate(cases, 1):
        status_file = os.path.join(io, f"{index}.RC")
        if not os.path.exists(status_file):
            break
        with open(status_file, "rb") as f:
            status = int(f.read().strip() or b"-1")
        with open(os.path.join(io, f"{index}.OUT"), "rb") as f:
            stdout = f.read()
        folder = os.path.join(drive, folder_of(index))
        host.make_writable(folder)
        outcomes.append(Outcome(stdout, status, same_names(case, host.collect(folder))))
    return outcomes, timed_out


def same_names(case, files):
    """Spells each file as the case does when only the letter case differs."""
    spelling = {name.lower(): name for name in case.expected_after()}
    return {spelling.get(name.lower(), name): content for name, content in files.items()}


def hung_outcome(root, index):
    stdout = b""
    path = os.path.join(root, "C", "IO", f"{index}.OUT")
    if os.path.exists(path):
        with open(path, "rb") as f:
            stdout = f.read()
    return Outcome(stdout, -1, {})


def run_cases(command, cases):
    """Yields (case, outcome or skip reason) for each case."""
    runnable = []
    for case in cases:
        if host.needs_unprivileged(case) and not host.can_drop_privileges():
            yield case, "needs an unprivileged user and setpriv"
        else:
            runnable.append(case)
    while runnable:
        with tempfile.TemporaryDirectory(prefix="dosbox-") as root:
            outcomes, timed_out = run_batch(command, runnable, root)
            yield from zip(runnable, outcomes)
            ended = len(outcomes)
            if ended == len(runnable):
                return
            stopped = runnable[ended]
            if timed_out:
                print(f"note: {stopped.name!r} had not ended when DOSBox was stopped")
            else:
                with open(os.path.join(root, "dosbox.log"), "rb") as f:
                    print(f"note: DOSBox ended before {stopped.name!r}:\n"
                          + f.read().decode(errors="replace")[-2000:])
            yield stopped, hung_outcome(root, ended + 1)
        runnable = runnable[ended + 1:]

"""Runs cases against an MS-DOS program under DOSBox, many cases per start.

  run_cases.py --program P --target dosbox -- PROG.COM ERRLVL.COM

Drive C: is a host folder laid out as dos_batch describes, and C:\\RUN.BAT
runs the cases (DOSBox itself always exits 0, hence ERRLVL.COM). A case
that never ends stops DOSBox at `timeout`. As root, DOSBox would open a
read-only host file for writing, so there it runs as an unprivileged user,
as the host target does.

DOSBox's shell redirects no standard error (2> is taken for an argument)
and has no CTTY, so what a program writes there is not seen: such a case
checks only its standard output, status and files here. Nor can DOSBox
give a program a full disk (see case.FULL_OUTPUT_UNSEEN)."""

import os
import shutil
import subprocess

import dos_batch
import host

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


def drop_privileges():
    return os.geteuid() == 0 and host.can_drop_privileges()


def open_to_everyone(root, cases):
    """Lets the unprivileged user write everything but the read-only files."""
    for directory, subdirectories, files in os.walk(root):
        os.chmod(directory, 0o777)
        for name in files:
            os.chmod(os.path.join(directory, name), 0o666)
    for index, case in enumerate(cases, 1):
        for name, layout in case.laid_out_files().items():
            if layout.read_only:
                os.chmod(os.path.join(root, "C", dos_batch.folder_of(index), name), 0o444)


def run_start(command, cases, root):
    """Runs the cases in one DOSBox start; returns drive C:'s folder and
    why DOSBox ended early, should it have."""
    drive = os.path.join(root, "C")
    home = os.path.join(root, "HOME")
    os.makedirs(home)
    program, errlvl = (dos_name(path) for path in command)
    lines = dos_batch.lay_out(drive, cases, program,
                              lambda index: [f"\\{errlvl} > {dos_batch.status_file(index)}"])
    shutil.copyfile(command[0], os.path.join(drive, program))
    shutil.copyfile(command[1], os.path.join(drive, errlvl))
    with open(os.path.join(drive, "RUN.BAT"), "wb") as f:
        f.write(dos_batch.batch_file(lines + ["exit"]))
    configuration = os.path.join(root, "dosbox.conf")
    with open(configuration, "w") as f:
        f.write(CONFIGURATION)

    argv = dosbox_argv(configuration, drive, START_SECONDS + CASE_SECONDS * len(cases))
    if drop_privileges():
        open_to_everyone(root, cases)
        argv = host.as_user(host.unprivileged_ids(), argv)
    log_path = os.path.join(root, "dosbox.log")
    with open(log_path, "wb") as log:
        result = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=log,
                                stderr=subprocess.STDOUT, env=dosbox_environment(home))
    if result.returncode in (124, 137):
        return drive, "DOSBox was stopped"
    with open(log_path, "rb") as f:
        return drive, "DOSBox ended first:\n" + f.read().decode(errors="replace")[-2000:]


def run_cases(command, cases):
    """Yields (case, outcome or skip reason) for each case."""
    runnable = []
    for case in cases:
        if host.needs_unprivileged(case) and not host.can_drop_privileges():
            yield case, "needs an unprivileged user and setpriv"
        else:
            runnable.append(case)
    yield from dos_batch.run_in_starts(
        runnable, lambda batch, root: run_start(command, batch, root), "dosbox-")

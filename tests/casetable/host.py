"""Runs cases against a native program: the host build, or a Windows build
under wine (the command line then starts with the wine launcher)."""

import contextlib
import os
import pwd
import shutil
import stat
import subprocess
import tempfile

from case import Outcome

UNPRIVILEGED = "nobody"


def lay_out(directory, case):
    for name, entry in case.laid_out_files().items():
        path = os.path.join(directory, name)
        if entry.directory:
            os.makedirs(path, exist_ok=True)
            continue
        with open(path, "wb") as f:
            f.write(entry.content)
        if entry.read_only:
            os.chmod(path, 0o444)


def collect(directory):
    files = {}
    for name in sorted(os.listdir(directory)):
        path = os.path.join(directory, name)
        if os.path.isfile(path) and not os.path.islink(path):
            with open(path, "rb") as f:
                files[name] = f.read()
    return files


def needs_unprivileged(case):
    """Root opens a read-only file for writing on POSIX; a case that needs
    the refusal runs as an ordinary user."""
    return os.geteuid() == 0 and any(s.read_only for s in case.laid_out_files().values())


def can_drop_privileges():
    return shutil.which("setpriv") is not None and unprivileged_ids() is not None


def unprivileged_ids():
    """The (uid, gid) of the ordinary user cases run as, or None."""
    try:
        entry = pwd.getpwnam(UNPRIVILEGED)
    except KeyError:
        return None
    return entry.pw_uid, entry.pw_gid


def as_user(ids, argv):
    uid, gid = ids
    return ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups", "--"] + list(argv)


def make_writable(directory):
    """Gives the files a run left back to us, read-only ones included, so
    that they can be read and removed."""
    for folder, _, files in os.walk(directory):
        for name in files:
            path = os.path.join(folder, name)
            os.chmod(path, os.stat(path).st_mode | stat.S_IWUSR)


def run_case(command, case, env=None, timeout=60):
    with tempfile.TemporaryDirectory(prefix="case-") as directory, \
            contextlib.ExitStack() as output:
        lay_out(directory, case)
        argv = list(command) + list(case.arguments)
        if needs_unprivileged(case):
            os.chmod(directory, 0o777)
            argv = as_user(unprivileged_ids(), argv)
        # /dev/full fails every write as a full disk does, with ENOSPC.
        stdout = (output.enter_context(open("/dev/full", "wb")) if case.full_output
                  else subprocess.PIPE)
        result = subprocess.run(argv, input=case.stdin, stdout=stdout, stderr=subprocess.PIPE,
                                cwd=directory, env=env, timeout=timeout)
        make_writable(directory)
        return Outcome(result.stdout or b"", result.returncode & 0xFF, collect(directory),
                       result.stderr)


def run_cases(command, cases, env=None):
    """Yields (case, outcome or skip reason) for each case."""
    for case in cases:
        if needs_unprivileged(case) and not can_drop_privileges():
            yield case, "needs an unprivileged user and setpriv"
            continue
        yield case, run_case(command, case, env)

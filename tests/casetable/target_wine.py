"""The Windows build under wine, headless.

One table run makes a wine prefix of its own in a temporary folder, keeps
one wine server running for all of its cases (a server start and the first
prefix set-up cost seconds, a case after that a fraction of one) and ends
the server and removes the prefix at the end. Each case runs in a folder of
its own, which wine reaches through its drive Z:. Every case of the tables
runs here as it is; a case that wine could not express would say so in its
not_on, as for the other targets.

  run_cases.py --program P --target wine -- PROG.EXE [RUN_COMMAND_LINE.EXE]

A case whose arguments are glued to the program's name runs through
RUN_COMMAND_LINE.EXE, which hands the program the command line a shell
would (FOGFIX/?): a command line that wine makes of a program's arguments
always puts a blank after the program's name."""

import contextlib
import os
import shutil
import subprocess
import tempfile

import host
from case import Outcome

# Now and then wine 8 cannot map the memory it shares with its server, says
# so, and never runs the program; such a start is tried again.
UNSTARTED = b"failed to map the shared user data"
START_ATTEMPTS = 3

# Debian's wine64 without the wine launcher package keeps its programs here.
WINE_LIBEXEC = "/usr/lib/wine"


def _find(*names):
    for name in names:
        found = shutil.which(name) or shutil.which(name, path=WINE_LIBEXEC)
        if found:
            return found
    return None


def wine():
    return _find("wine", "wine64")


def _wineserver():
    return _find("wineserver", "wineserver64")


def unavailable(command):
    if wine() is None or _wineserver() is None:
        return "wine is not installed (Debian package wine64)"
    if not os.path.isfile(command[0]):
        return f"{command[0]} is not built"
    return None


def windows_path(path):
    """The name of a host path on wine's drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def _environment(prefix):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "WINEPREFIX", "WINESERVER")}
    env.update({
        "WINEPREFIX": prefix,
        "WINEDEBUG": "-all",
        "WINEARCH": "win64",
        # No Mono or Gecko installer at prefix creation: the programs need neither.
        "WINEDLLOVERRIDES": "mscoree,mshtml=",
    })
    return env


class Session:
    """A fresh prefix with its server up, for the length of one table run.
    `user` is None for the current user, or (uid, gid) to run as;
    `server_env` is what the server alone gets in its environment beyond
    the session's (a library to preload into it, say)."""

    def __init__(self, folder, user=None, server_env=None):
        self.folder = folder
        self.user = user
        self.prefix = os.path.join(folder, "prefix")
        self.env = _environment(self.prefix)
        self.env["HOME"] = folder
        self.server_env = dict(self.env, **(server_env or {}))
        os.makedirs(self.prefix)
        if user is not None:
            os.chmod(folder, 0o755)
            os.chown(folder, *user)
            os.chown(self.prefix, *user)

    def argv(self, command):
        if self.user is None:
            return command
        return host.as_user(self.user, command)

    def __enter__(self):
        # Kept up between cases, yet gone by itself soon after a run that was
        # killed before it could end the server.
        subprocess.run(self.argv([_wineserver(), "-p30"]), env=self.server_env, check=True)
        subprocess.run(self.argv([wine(), "wineboot", "--init"]), env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        return self

    def __exit__(self, *exception):
        subprocess.run(self.argv([_wineserver(), "-k"]), env=self.env, stderr=subprocess.DEVNULL)
        subprocess.run(self.argv([_wineserver(), "-w"]), env=self.env, stderr=subprocess.DEVNULL)

    def run_case(self, program, case, full_disk=None, timeout=60, launcher=None):
        """full_disk is the folder of a file system with no room left, where
        a case with full_output has its standard output; launcher is
        RUN_COMMAND_LINE.EXE, for a case whose arguments are glued to the
        program's name."""
        for _ in range(START_ATTEMPTS):
            outcome = self._run_once(program, case, full_disk, timeout, launcher)
            if outcome is not None:
                return outcome
        raise RuntimeError(f"wine could not start {program} in {START_ATTEMPTS} attempts")

    def _run_once(self, program, case, full_disk, timeout, launcher):
        """The outcome, or None when wine could not start the program.
        Standard error goes to a file: wine's own helper processes may keep
        a pipe open long after the program has ended. With WINEDEBUG=-all
        wine writes nothing there but the note of a start it could not make."""
        directory = tempfile.mkdtemp(prefix="case-", dir=self.folder)
        try:
            host.lay_out(directory, case)
            if self.user is not None:
                os.chmod(directory, 0o777)
            with tempfile.TemporaryFile() as errors, contextlib.ExitStack() as output:
                stdout = subprocess.PIPE
                if case.full_output:
                    stdout = output.enter_context(tempfile.TemporaryFile(dir=full_disk))
                command = [wine(), program, *case.arguments]
                if case.glued:
                    typed = os.path.splitext(os.path.basename(program))[0]
                    command = [wine(), launcher, windows_path(program),
                               typed + "".join(case.arguments)]
                result = subprocess.run(self.argv(command),
                                        input=case.stdin, stdout=stdout, stderr=errors,
                                        cwd=directory, env=self.env, timeout=timeout)
                errors.seek(0)
                stderr = errors.read()
                if not result.stdout and UNSTARTED in stderr:
                    return None
            host.make_writable(directory)
            return Outcome(result.stdout or b"", result.returncode & 0xFF,
                           host.collect(directory), stderr)
        finally:
            shutil.rmtree(directory, ignore_errors=True)


@contextlib.contextmanager
def full_disk(folder):
    """The folder of a small file system that has no room left, or None
    where none can be mounted here (mounting needs root): a full disk as a
    Windows program meets one. /dev/full is no such disk to wine, which
    calls it a character device, as it calls the console."""
    mount = os.path.join(folder, "full")
    os.mkdir(mount)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4k", "tmpfs", mount],
                      stderr=subprocess.DEVNULL).returncode != 0:
        yield None
        return
    try:
        descriptor = os.open(os.path.join(mount, "FILL"), os.O_WRONLY | os.O_CREAT)
        try:
            while os.write(descriptor, bytes(4096)):
                pass
        except OSError:
            pass
        finally:
            os.close(descriptor)
        yield mount
    finally:
        subprocess.run(["umount", mount])


def run_cases(command, cases):
    """Wine as root opens a read-only file for writing, as the host does: a
    case that needs the refusal runs in a second session of an ordinary
    user's, started only when such a case comes."""
    with tempfile.TemporaryDirectory(prefix="wine-cases-") as folder, \
            contextlib.ExitStack() as sessions:
        os.chmod(folder, 0o755)
        program = os.path.join(folder, os.path.basename(command[0]))
        shutil.copy(command[0], program)
        os.chmod(program, 0o755)
        own = sessions.enter_context(Session(os.path.join(folder, "own")))
        launcher = os.path.abspath(command[1]) if len(command) > 1 else None
        unprivileged = None
        # Mounted at the first case that needs it: a folder, or None where
        # no file system can be mounted here.
        full = ...
        for case in cases:
            if case.full_output:
                if full is ...:
                    full = sessions.enter_context(full_disk(folder))
                if full is None:
                    yield case, "needs a full file system, a tmpfs that only root can mount"
                else:
                    yield case, own.run_case(program, case, full)
                continue
            if case.glued:
                if launcher is None:
                    yield case, "needs RUN_COMMAND_LINE.EXE to glue the arguments to the name"
                else:
                    yield case, own.run_case(program, case, launcher=launcher)
                continue
            if not host.needs_unprivileged(case):
                yield case, own.run_case(program, case)
                continue
            if not host.can_drop_privileges():
                yield case, "needs an unprivileged user and setpriv"
                continue
            if unprivileged is None:
                unprivileged = sessions.enter_context(
                    Session(os.path.join(folder, "unprivileged"), host.unprivileged_ids()))
            yield case, unprivileged.run_case(program, case)

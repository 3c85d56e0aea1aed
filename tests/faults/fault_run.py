"""Runs a program under the fault shim, one injected failure at a time."""

import collections
import os
import re
import signal
import subprocess
import sys
import tempfile

SKIPPED = 77


def sanitizer_options():
    """In a sanitizer build the runtime must not object to the shim being
    preloaded ahead of it; the shim itself is built without sanitizers."""
    given = os.environ.get("ASAN_OPTIONS", "")
    return {"ASAN_OPTIONS": ":".join(filter(None, [given, "verify_asan_link_order=0"]))}


class Run:
    def __init__(self, stdout, status, calls, files, hung=False, killed_by=None):
        self.stdout = stdout
        self.status = status
        # The signal that ended the process, if one did; status is then None.
        self.killed_by = killed_by
        # Every call the shim saw, in order: [("file_read", 3), ...].
        self.calls = calls
        self.files = files
        self.hung = hung

    def count(self, kind):
        return sum(1 for k, _ in self.calls if k == kind)


def shim_environment(shim, log, fault=None, signal=None, stall=False, partial=False,
                     from_outside=False, action=None):
    """fault is (kind, nth, errno) or None, signal (kind, nth, number) or
    None; with stall the faulted calls wait for a signal instead, with
    partial the faulted write puts out half its bytes instead, and with
    from_outside the signal's call waits for it to come from another
    process instead of raising it. action is (kind, nth, what another
    program does right after that call) or None."""
    env = dict(os.environ, LD_PRELOAD=shim, FAULT_LOG=log, **sanitizer_options())
    if fault is not None:
        kind, nth, number = fault
        env.update(FAULT_KIND=kind, FAULT_NTH=str(nth), FAULT_ERRNO=str(number))
        if stall:
            env.update(FAULT_STALL="1")
        if partial:
            env.update(FAULT_PARTIAL="1")
    if signal is not None:
        kind, nth, number = signal
        env.update(SIGNAL_KIND=kind, SIGNAL_NTH=str(nth), SIGNAL_NUMBER=str(int(number)))
        if from_outside:
            env.update(SIGNAL_FROM_OUTSIDE="1")
    if action is not None:
        kind, nth, what = action
        env.update(ACTION_KIND=kind, ACTION_NTH=str(nth), ACTION=what)
    return env


def lay_out(folder, files):
    for name, content in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(content)


def logged_calls(log):
    if not os.path.exists(log):
        return []
    with open(log) as f:
        return [(k, int(n)) for k, n in (line.split() for line in f)]


def run(program, shim, files, stdin, fault=None, timeout=20, signal=None, from_outside=False,
        before_exec=None, action=None):
    """Lays out the files in a fresh folder, runs the program there and
    gives what came out. fault is (kind, nth, errno) or None, signal
    (kind, nth, number) or None, action (kind, nth, what) or None;
    before_exec, if given, runs in the new process just before the program
    starts."""
    with tempfile.TemporaryDirectory(prefix="fault-") as folder:
        lay_out(folder, files)
        log = os.path.join(folder, ".fault.log")
        env = shim_environment(shim, log, fault, signal, from_outside=from_outside,
                               action=action)
        hung, killed_by = False, None
        try:
            result = subprocess.run([program], input=stdin, stdout=subprocess.PIPE,
                                    cwd=folder, env=env, timeout=timeout,
                                    preexec_fn=before_exec)
            stdout, status = result.stdout, result.returncode & 0xFF
            if result.returncode < 0:
                status, killed_by = None, -result.returncode
        except subprocess.TimeoutExpired as expired:
            stdout, status, hung = expired.stdout or b"", None, True
        calls = logged_calls(log)
        after = {}
        for name in files:
            with open(os.path.join(folder, name), "rb") as f:
                after[name] = f.read()
        return Run(stdout, status, calls, after, hung, killed_by)


def check_tools(program, shim):
    if not sys.platform.startswith("linux"):
        print("SKIPPED: the fault shim needs Linux and glibc")
        sys.exit(SKIPPED)
    for path in (program, shim):
        if not os.path.exists(path):
            print(f"missing: {path}")
            sys.exit(1)
    escaping = calls_past_the_shim(program, shim)
    if escaping:
        print(f"{program} calls {', '.join(escaping)}, which the shim does not define: "
              "those calls would never fail")
        sys.exit(1)


# The C library's checked variants of a call (__read_chk, __open64_2), which
# a program built with _FORTIFY_SOURCE calls in place of the call itself.
CHECKED_VARIANT = re.compile(r"__(\w+?)(?:_chk|_2)")


def dynamic_symbols(path, which):
    listing = subprocess.run(["nm", "-D", f"--{which}-only", path], stdout=subprocess.PIPE,
                             text=True, check=True).stdout
    return {line.split()[-1].split("@")[0] for line in listing.splitlines() if line.strip()}


def calls_past_the_shim(program, shim):
    """The checked variants of the shim's calls that the program calls and
    the shim does not define."""
    defined = dynamic_symbols(shim, "defined")
    return sorted(name for name in dynamic_symbols(program, "undefined")
                  if (variant := CHECKED_VARIANT.fullmatch(name)) and variant.group(1) in defined
                  and name not in defined)


class Tally:
    """Collects the failures of many injected runs and reports them at the end."""

    def __init__(self, program):
        self.program = program
        self.injected = collections.Counter()
        self.problems = []

    def record(self, fault, problems):
        """fault is (kind, nth, what): an errno, a signal or a description."""
        kind, nth, what = fault
        self.injected[kind] += 1
        if isinstance(what, signal.Signals):
            what = what.name
        elif isinstance(what, int):
            what = f"errno {what}"
        for problem in problems:
            self.problems.append(f"{kind} #{nth} {what}: {problem}")

    def finish(self):
        total = sum(self.injected.values())
        detail = ", ".join(f"{kind} {n}" for kind, n in sorted(self.injected.items()))
        print(f"{self.program}: {total} faults injected ({detail})")
        for problem in self.problems:
            print("FAIL", problem)
        return 1 if self.problems else 0

"""Runs a program under the fault shim, one injected failure at a time."""

import collections
import os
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
    def __init__(self, stdout, status, calls, files, hung=False):
        self.stdout = stdout
        self.status = status
        # Every call the shim saw, in order: [("file_read", 3), ...].
        self.calls = calls
        self.files = files
        self.hung = hung

    def count(self, kind):
        return sum(1 for k, _ in self.calls if k == kind)


def run(program, shim, files, stdin, fault=None, timeout=20):
    """Lays out the files in a fresh folder, runs the program there and
    gives what came out. fault is (kind, nth, errno) or None."""
    with tempfile.TemporaryDirectory(prefix="fault-") as folder:
        for name, content in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(content)
        log = os.path.join(folder, ".fault.log")
        env = dict(os.environ, LD_PRELOAD=shim, FAULT_LOG=log, **sanitizer_options())
        if fault is not None:
            kind, nth, number = fault
            env.update(FAULT_KIND=kind, FAULT_NTH=str(nth), FAULT_ERRNO=str(number))
        hung = False
        try:
            result = subprocess.run([program], input=stdin, stdout=subprocess.PIPE,
                                    cwd=folder, env=env, timeout=timeout)
            stdout, status = result.stdout, result.returncode & 0xFF
        except subprocess.TimeoutExpired as expired:
            stdout, status, hung = expired.stdout or b"", None, True
        calls = []
        if os.path.exists(log):
            with open(log) as f:
                calls = [(k, int(n)) for k, n in (line.split() for line in f)]
        after = {}
        for name in files:
            with open(os.path.join(folder, name), "rb") as f:
                after[name] = f.read()
        return Run(stdout, status, calls, after, hung)


def check_tools(program, shim):
    if not sys.platform.startswith("linux"):
        print("SKIPPED: the fault shim needs Linux and glibc")
        sys.exit(SKIPPED)
    for path in (program, shim):
        if not os.path.exists(path):
            print(f"missing: {path}")
            sys.exit(1)


class Tally:
    """Collects the failures of many injected runs and reports them at the end."""

    def __init__(self, program):
        self.program = program
        self.injected = collections.Counter()
        self.problems = []

    def record(self, fault, problems):
        self.injected[fault[0]] += 1
        for problem in problems:
            self.problems.append(f"{fault[0]} #{fault[1]} errno {fault[2]}: {problem}")

    def finish(self):
        total = sum(self.injected.values())
        detail = ", ".join(f"{kind} {n}" for kind, n in sorted(self.injected.items()))
        print(f"{self.program}: {total} faults injected ({detail})")
        for problem in self.problems:
            print("FAIL", problem)
        return 1 if self.problems else 0

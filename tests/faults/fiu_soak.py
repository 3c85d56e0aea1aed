"""Runs a program many times under libfiu's fiu-run with random failures of
its POSIX input and output, each with an errno libfiu picks from those the
call may give. Where the fault shim fails one chosen call with one chosen
error, this throws many at once, also at the failure report itself, so only
what must hold under any failure is checked: the exit status is a
documented one, nothing hangs, and no file holds anything the program was
not to write. For fogfix, exit status 0 also means all five names are in
the archive.

usage: fiu_soak.py lmpview|fogfix PROGRAM RUNS
"""

import collections
import os
import shutil
import subprocess
import sys
import tempfile

import fogfix_faults
import lmpview_faults
from fault_run import SKIPPED, sanitizer_options

PROBABILITIES = [0.01, 0.03, 0.1]
POINTS = {"lmpview": ["posix/io/*"], "fogfix": ["posix/stdio/*", "posix/io/*"]}


def soak_run(program, files, stdin, points, probability):
    with tempfile.TemporaryDirectory(prefix="fiu-") as folder:
        for name, content in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(content)
        command = ["fiu-run", "-x"]
        for point in points:
            command += ["-c", f"enable_random name={point},probability={probability}"]
        # libfiu's failed calls may leak what the real ones would free, and
        # a symbolizer started under fiu-run would meet failures too.
        env = sanitizer_options()
        env["ASAN_OPTIONS"] += ":detect_leaks=0:symbolize=0"
        env = dict(os.environ, **env)
        try:
            result = subprocess.run(command + [program], input=stdin, stdout=subprocess.PIPE,
                                    cwd=folder, env=env, timeout=20)
            status = result.returncode & 0xFF
        except subprocess.TimeoutExpired:
            status = None
        after = {}
        for name in files:
            with open(os.path.join(folder, name), "rb") as f:
                after[name] = f.read()
        return status, after


def lmpview_problems(status, after):
    if status is None:
        return ["hung"]
    problems = []
    if status not in {0, 2, 3, 4, 5, 6, 100, 101, 106} | set(range(150, 182)):
        problems.append(f"exit status {status} is not a documented one")
    for name, original in lmpview_faults.FILES.items():
        if after[name] not in (original, lmpview_faults.EDITED[name]):
            problems.append(f"{name} neither unchanged nor as the clean run left it")
    return problems


def fogfix_problems(status, after, original, names):
    if status is None:
        return ["hung"]
    problems = []
    if status not in (0, 255):
        problems.append(f"exit status {status}")
    if status == 0 and after != fogfix_faults.patched(original, names):
        problems.append("exit status 0 but the five names are not all in the file")
    trouble = fogfix_faults.whole_rewrites_only(original, after,
                                                names or fogfix_faults.NAMES[:4])
    if trouble:
        problems.append(trouble)
    return problems


def main():
    program_name, program, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if shutil.which("fiu-run") is None:
        print("SKIPPED: fiu-run (Debian fiu-utils) is not installed")
        return SKIPPED
    points = POINTS[program_name]
    problems = []
    statuses = collections.Counter()
    for run_number in range(runs):
        probability = PROBABILITIES[run_number % len(PROBABILITIES)]
        if program_name == "lmpview":
            status, after = soak_run(program, lmpview_faults.FILES, lmpview_faults.STDIN, points,
                                     probability)
            found = lmpview_problems(status, after)
        else:
            titles = list(fogfix_faults.ARCHIVES)
            original, names = fogfix_faults.ARCHIVES[titles[run_number % len(titles)]]
            status, after = soak_run(program, {"doom.wad": original}, b"yes\n", points,
                                     probability)
            found = fogfix_problems(status, after["doom.wad"], original, names)
        statuses[status] += 1
        problems += [f"run {run_number} (probability {probability}): {p}" for p in found]
    print(f"{program_name}: {runs} runs under fiu-run with random failures of {', '.join(points)}; "
          f"exit statuses {dict(sorted(statuses.items(), key=str))}")
    # Runs that all end well mean the failures never reached the program.
    if statuses[0] == runs:
        problems.append("no run met a failure")
    for problem in problems:
        print("FAIL", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

"""SIGINT, SIGHUP and SIGTERM for fogfix at every call it makes, as if they
came from outside at that very moment. fogfix leaves them their default
action, so each run may end killed by the signal, but never with 1 to 4 of
the five names renamed: the signals wait for the rewrite step, which ends
with all five on the disk or none. A run that does end by itself ends as a
run without the signal would.

usage: fogfix_signals.py FOGFIX FAULT_SHIM
"""

import signal
import sys

from fault_run import Tally, check_tools, run
from fogfix_faults import ARCHIVES, CANNOT_FIND, SUCCESS, UNSUCCESSFUL, patched

SIGNALS = [signal.SIGINT, signal.SIGHUP, signal.SIGTERM]


def judge(original, names, outcome, number):
    if outcome.hung:
        return ["hung"]
    problems = []
    if outcome.killed_by is not None and outcome.killed_by != number:
        problems.append(f"killed by signal {outcome.killed_by}")
    stdout = outcome.stdout.replace(b"\r\n", b"\n")
    if outcome.killed_by is None:
        if not (outcome.status == 0 and stdout.startswith(SUCCESS) or
                outcome.status == 255 and stdout in (CANNOT_FIND, UNSUCCESSFUL)):
            problems.append(f"exit status {outcome.status}, output {stdout[:60]!r}")
    after = outcome.files["doom.wad"]
    if after not in (original, patched(original, names)):
        renamed = sum(after[at:at + 4] == b"IFOG" for at in names)
        problems.append(f"{renamed} of the five names renamed")
    if outcome.status == 0 and after != patched(original, names):
        problems.append("success without the five names")
    return problems


def main():
    program, shim = sys.argv[1], sys.argv[2]
    check_tools(program, shim)
    tally = Tally("fogfix under signals")
    for title, (original, names) in ARCHIVES.items():
        files = {"doom.wad": original}
        clean = run(program, shim, files, b"yes\n")
        kinds = sorted({kind for kind, _ in clean.calls})
        if "stream_write" not in kinds and names:
            print(f"{title}: the clean run made no writes: {kinds}")
            return 1
        for number in SIGNALS:
            for kind in kinds:
                for nth in range(1, clean.count(kind) + 1):
                    raised = (kind, nth, number)
                    outcome = run(program, shim, files, b"yes\n", signal=raised)
                    tally.record(raised, [f"{title}: {problem}" for problem in
                                          judge(original, names, outcome, number)])
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())

"""Signals for fogfix at every call it makes, as if they came from outside
at that very moment: SIGINT, SIGHUP and SIGTERM over every archive, and
every other signal whose default action ends a program over the archive of
five names. Until the names are committed fogfix leaves them their default
action, so a run may end killed by the signal, but never with 1 to 4 of the
five names renamed: the signals wait for the rewrite step, which ends with
all five on the disk or none. Once the five are on the disk, every
asynchronous signal that ends programs, one that waited for the step
included, ends the run with 0, the status of a patched archive; only the
signals of a program's own faults (SIGSEGV and the like) keep their action.
A run that does end by itself ends as a run without the signal would.

An alarm set before fogfix starts, as `perl -e 'alarm 1; exec @ARGV' fogfix`
sets one, that comes while the third name's write waits: it waits for the
step and then ends the run with 0.

Last, each such signal sent by another process while fogfix waits for "yes"
after a patch: 0, but for the signals of faults, which end it as they would;
those that the C library takes no handler for (32 and 33 on Linux) are held
from the patch on, and the "yes" then ends the run with 0.

usage: fogfix_signals.py FOGFIX FAULT_SHIM
"""

import os
import resource
import signal
import subprocess
import sys
import tempfile

from fault_run import Tally, check_tools, lay_out, run
from fogfix_faults import ARCHIVES, CANNOT_FIND, UNSUCCESSFUL, patched

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "casetable"))
sys.path.insert(0, os.path.join(HERE, "..", "cases"))
from fogfix_cases import SUCCESS  # noqa: E402

SIGNALS = [signal.SIGINT, signal.SIGHUP, signal.SIGTERM]
# Those whose default action is to ignore the signal, to stop the program
# or to let it go on, and the two no program can hold or catch.
NOT_ENDING = {signal.SIGCHLD, signal.SIGCONT, signal.SIGURG, signal.SIGWINCH, signal.SIGTSTP,
              signal.SIGTTIN, signal.SIGTTOU, signal.SIGKILL, signal.SIGSTOP}
# Every number the kernel delivers, also those that the C library keeps for
# itself (32 and 33 on Linux) and leaves out of valid_signals(): another
# process can send them all the same.
EVERY_OTHER = sorted(set(range(1, signal.NSIG)) - NOT_ENDING - set(SIGNALS))
# The signals of a program's own faults, which keep their action even after
# a patch, and the two fogfix ignores so that the writes they come with fail.
FAULTS = {signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE, signal.SIGILL, signal.SIGTRAP,
          signal.SIGABRT, signal.SIGSYS}
IGNORED = {signal.SIGPIPE, signal.SIGXFSZ}
# Those the C library takes no handler for: after a patch fogfix holds them,
# so that the run goes on to the "yes" and its 0.
UNCATCHABLE = set(EVERY_OTHER) - signal.valid_signals()
# The whole success text, with the line ends the tests compare in.
WHOLE_SUCCESS = SUCCESS.replace(b"\r\n", b"\n")
WITH_EVERY_SIGNAL = "five names"
# The alarm's seconds, longer each time it came before the write it is
# meant for, on a machine too busy to start fogfix in time.
ALARMS = (1, 2, 4, 8)
ALARMED = ("stream_write", 3)


def name_of(number):
    """The real-time signals have no names of their own, nor do those that
    the C library keeps."""
    if number in set(signal.Signals):
        return signal.Signals(number).name
    if number < signal.SIGRTMIN:
        return f"signal {number}"
    return f"SIGRTMIN+{number - signal.SIGRTMIN}"


def judge(original, names, outcome, number):
    if outcome.hung:
        return ["hung"]
    problems = []
    after = outcome.files["doom.wad"]
    committed = bool(names) and after == patched(original, names)
    if outcome.killed_by is not None and outcome.killed_by != number:
        problems.append(f"killed by signal {outcome.killed_by}")
    elif outcome.killed_by is not None and committed and number not in FAULTS:
        problems.append(f"killed by {name_of(number)} with the five names on the disk")
    stdout = outcome.stdout.replace(b"\r\n", b"\n")
    if outcome.killed_by is None:
        if not (outcome.status == 0 and WHOLE_SUCCESS.startswith(stdout) or
                outcome.status == 255 and stdout in (CANNOT_FIND, UNSUCCESSFUL)):
            problems.append(f"exit status {outcome.status}, output {stdout[:60]!r}")
    if after not in (original, patched(original, names)):
        renamed = sum(after[at:at + 4] == b"IFOG" for at in names)
        problems.append(f"{renamed} of the five names renamed")
    if outcome.status == 0 and not committed:
        problems.append("success without the five names")
    return problems


def at_every_call(program, shim, tally):
    for title, (original, names) in ARCHIVES.items():
        files = {"doom.wad": original}
        clean = run(program, shim, files, b"yes\n")
        kinds = sorted({kind for kind, _ in clean.calls})
        if "stream_write" not in kinds and names:
            return [f"{title}: the clean run made no writes: {kinds}"]
        numbers = SIGNALS + (EVERY_OTHER if title == WITH_EVERY_SIGNAL else [])
        for number in numbers:
            for kind in kinds:
                for nth in range(1, clean.count(kind) + 1):
                    raised = (kind, nth, number)
                    outcome = run(program, shim, files, b"yes\n", signal=raised)
                    tally.record((kind, nth, name_of(number)), [f"{title}: {problem}" for problem in
                                          judge(original, names, outcome, number)])
    return []


def alarm_before_exec(program, shim, tally):
    original, names = ARCHIVES[WITH_EVERY_SIGNAL]
    awaited = ALARMED + (signal.SIGALRM,)
    for seconds in ALARMS:
        outcome = run(program, shim, {"doom.wad": original}, b"yes\n", signal=awaited,
                      from_outside=True, before_exec=lambda: signal.alarm(seconds), timeout=90)
        if ALARMED in outcome.calls:
            problems = judge(original, names, outcome, signal.SIGALRM)
            if outcome.status != 0 or outcome.stdout:
                problems.append("the alarm that waited for the step did not end the run at once "
                                f"with 0: status {outcome.status}, output {outcome.stdout[:60]!r}")
            tally.record(ALARMED + ("SIGALRM set before exec",), problems)
            return []
    return ["the alarm came before the third write every time"]


def at_the_wait(program, tally):
    """Each signal that ends programs, sent while fogfix waits for "yes"
    after a patch, with its input still open."""
    original, names = ARCHIVES[WITH_EVERY_SIGNAL]
    for number in SIGNALS + [number for number in EVERY_OTHER if number not in IGNORED]:
        with tempfile.TemporaryDirectory(prefix="wait-") as folder:
            lay_out(folder, {"doom.wad": original})
            waiting = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       cwd=folder)
            shown = b""
            while not shown.endswith(SUCCESS):
                piece = waiting.stdout.read1()
                if not piece:
                    break
                shown += piece
            os.kill(waiting.pid, number)
            if number in UNCATCHABLE:
                waiting.stdin.write(b"yes\n")
                waiting.stdin.flush()
            try:
                status = waiting.wait(timeout=20)
            except subprocess.TimeoutExpired:
                waiting.kill()
                status = waiting.wait()
            waiting.stdin.close()
            waiting.stdout.close()
            with open(os.path.join(folder, "doom.wad"), "rb") as f:
                after = f.read()
        expected = -number if number in FAULTS else 0
        problems = []
        if shown != SUCCESS:
            problems.append(f"the wait was never reached: {shown[-60:]!r}")
        if status != expected:
            problems.append(f"exit status {status}, expected {expected}")
        if after != patched(original, names):
            problems.append("the archive is not patched")
        tally.record(("the wait for yes", 1, name_of(number)), problems)


def main():
    program, shim = sys.argv[1], sys.argv[2]
    check_tools(program, shim)
    # Signals that dump core by default need no core file here, and a
    # sanitizer build must leave the signals of faults in memory their
    # default action, as the program itself does.
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    leave_default = "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0"
    os.environ["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"),
                                                        leave_default]))
    tally = Tally("fogfix under signals")
    problems = at_every_call(program, shim, tally) + alarm_before_exec(program, shim, tally)
    at_the_wait(program, tally)
    if problems:
        print("\n".join(problems))
        return 1
    return tally.finish()


if __name__ == "__main__":
    sys.exit(main())

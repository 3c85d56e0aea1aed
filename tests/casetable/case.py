"""One black-box case: the files before, standard input, and what must follow."""

from dataclasses import dataclass, field


@dataclass(frozen=True)
class File:
    """A file a case lays out. Names are 8.3 and upper case, so that every
    target, MS-DOS included, sees the same name."""

    content: bytes = b""
    read_only: bool = False
    directory: bool = False


@dataclass(frozen=True)
class Case:
    name: str
    stdin: bytes
    stdout: bytes
    status: int
    # Files in the working directory before the run: name -> bytes or File.
    files: dict = field(default_factory=dict)
    # The files after the run; None means every file stays as it was.
    after: dict | None = None
    # Targets that cannot express the case, with the reason: {"dosbox": "..."}.
    not_on: dict = field(default_factory=dict)
    # The program's command-line arguments.
    arguments: tuple = ()
    # The arguments follow the program's name with no blank between, as a
    # user of a DOS or Windows shell may type them (FOGFIX/?). A POSIX
    # program gets its arguments apart already, so the host has no such case.
    glued: bool = False
    # Where a target's own system gives the program another answer, which
    # the program passes on as it stands: {"freedos": {"stdout": ..., "status": ...}}.
    on: dict = field(default_factory=dict)
    # The exact bytes on standard error, where the target lets them be seen.
    stderr: bytes = b""
    # Standard output is a file on a full disk, which takes no byte: stdout
    # is then what reached it, nothing.
    full_output: bool = False

    def laid_out_files(self):
        return {name: entry if isinstance(entry, File) else File(entry)
                for name, entry in self.files.items()}

    def expected_after(self):
        after = self.files if self.after is None else self.after
        return {name: (entry.content if isinstance(entry, File) else entry)
                for name, entry in after.items()
                if not (isinstance(entry, File) and entry.directory)}


@dataclass
class Outcome:
    stdout: bytes
    status: int
    # Regular files left in the working directory: name -> bytes.
    files: dict
    # None where the target cannot see standard error.
    stderr: bytes | None = None


# DOSBox's own file writes go through the host's buffers and report every
# write as whole, a full disk's too: a write that fails never reaches the
# program there.
FULL_OUTPUT_UNSEEN = {
    "dosbox": "DOSBox reports every write to a file as whole, even on a full disk"}


def compare(case, outcome, target):
    """Returns the list of differences between a case and what a run on the
    target gave."""
    problems = []
    expected = {"stdout": case.stdout, "stderr": case.stderr, "status": case.status,
                **case.on.get(target, {})}
    if outcome.stdout != expected["stdout"]:
        problems.append(f"stdout\n  expected {expected['stdout']!r}\n  got      {outcome.stdout!r}")
    if outcome.stderr is not None and outcome.stderr != expected["stderr"]:
        problems.append(f"stderr\n  expected {expected['stderr']!r}\n  got      {outcome.stderr!r}")
    if outcome.status != expected["status"]:
        problems.append(f"exit status: expected {expected['status']}, got {outcome.status}")
    after = case.expected_after()
    if outcome.files != after:
        for name in sorted(set(after) | set(outcome.files)):
            want, got = after.get(name), outcome.files.get(name)
            if want != got:
                problems.append(f"file {name}: expected {describe(want)}, got {describe(got)}")
    return problems


def describe(content):
    if content is None:
        return "no file"
    if len(content) <= 64:
        return repr(content)
    return f"{len(content)} bytes"

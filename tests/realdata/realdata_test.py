"""The programs on archives and demos made by no one here: the Freedoom
IWADs of Debian's freedoom package, and deutex to read a patched archive.

usage: realdata_test.py demos LMPVIEW
       realdata_test.py fogfix FOGFIX

demos: every DEMO1 to DEMO4 of both archives is a one-player demo showing
player 1; lmpview reports it so, writes choice 1 and leaves the file as it
was, and on a copy whose byte 8 says RED it writes 1 back at offset 8 alone.
fogfix: on a copy of each archive, which holds no "BAL3" name, the patch is
unsuccessful and leaves the copy byte for byte; once five entries of the
copy's directory are renamed to begin "BAL3" it succeeds, rewrites exactly
those five names, and deutex still reads the archive and lists them.
"""

import os
import shutil
import subprocess
import sys
import tempfile

import extract_demos
import wad

SKIPPED = 77
ARCHIVES = ["freedoom1.wad", "freedoom2.wad"]
RENAMED = [b"BAL1A0", b"BAL1B0", b"BAL1C0", b"BAL1D0", b"BAL1E0"]


def package_files(package):
    """The files a Debian package installed, or [] where it is not installed."""
    try:
        listing = subprocess.run(["dpkg", "-L", package], stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, text=True)
    except FileNotFoundError:
        return []
    return listing.stdout.split() if listing.returncode == 0 else []


def freedoom_archives():
    found = {os.path.basename(p): p for p in package_files("freedoom") if p.endswith(".wad")}
    return [found[name] for name in ARCHIVES if name in found]


def deutex_program():
    for path in package_files("deutex"):
        if os.path.basename(path) == "deutex" and os.access(path, os.X_OK):
            return path
    return shutil.which("deutex")


def run(command, folder, stdin):
    result = subprocess.run(command, input=stdin, stdout=subprocess.PIPE, cwd=folder, timeout=120)
    return result.stdout.replace(b"\r\n", b"\n"), result.returncode & 0xFF


class Checks:
    def __init__(self):
        self.failures = []
        self.checked = 0

    def expect(self, condition, what):
        if not condition:
            self.failures.append(what)

    def finish(self, summary):
        print(summary)
        for failure in self.failures:
            print("FAIL", failure)
        return 1 if self.failures else 0


def edit(lmpview, folder, name, content):
    """Runs lmpview on one demo with choice 1; gives output, status and the file after."""
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(content)
    stdout, status = run([lmpview], folder, name.encode() + b"\n1\n\n")
    with open(path, "rb") as f:
        return stdout, status, f.read()


def check_demos(lmpview):
    archives = freedoom_archives()
    if not archives:
        print("SKIPPED: Debian's freedoom package is not installed")
        return SKIPPED
    checks = Checks()
    with tempfile.TemporaryDirectory(prefix="realdata-") as folder:
        for archive_path in archives:
            with open(archive_path, "rb") as f:
                archive = f.read()
            demos = extract_demos.extract(archive, folder)
            checks.expect(len(demos) == 4, f"{archive_path}: {len(demos)} demos, expected 4")
            for name, demo in demos.items():
                label = f"{os.path.basename(archive_path)} {name}"
                print(f"{label}: {extract_demos.describe(demo)}")
                checks.checked += 1
                stdout, status, after = edit(lmpview, folder, name, demo)
                checks.expect(status == 0, f"{label}: exit status {status}")
                checks.expect(b"LMP file contains 1 perspectives." in stdout,
                              f"{label}: not counted as one player")
                checks.expect(b"LMP Perspective is currently GREEN." in stdout,
                              f"{label}: not shown as GREEN")
                checks.expect(b"Perspective written." in stdout, f"{label}: choice 1 not written")
                checks.expect(after == demo, f"{label}: changed by writing the byte it held")

                red = demo[:8] + b"\x03" + demo[9:]
                stdout, status, after = edit(lmpview, folder, name, red)
                checks.expect(status == 0 and b"currently RED." in stdout,
                              f"{label}: byte 8 = 3 not shown as RED")
                checks.expect(after == demo, f"{label}: not restored at offset 8 alone")
    return checks.finish(f"{checks.checked} real demos edited")


def run_fogfix(fogfix, folder, archive):
    path = os.path.join(folder, "doom.wad")
    with open(path, "wb") as f:
        f.write(archive)
    stdout, status = run([fogfix], folder, b"yes\n")
    with open(path, "rb") as f:
        return stdout, status, f.read()


def list_with_deutex(deutex, folder):
    listing = subprocess.run([deutex, "-doom", ".", "-wadir", "doom.wad"], cwd=folder,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    names = []
    for line in listing.stdout.decode(errors="replace").splitlines():
        fields = line.split()
        if len(fields) >= 2 and fields[1].isdigit():
            names.append(fields[0].encode())
    return listing.returncode, names


def check_fogfix(fogfix):
    archives = freedoom_archives()
    if not archives:
        print("SKIPPED: Debian's freedoom package is not installed")
        return SKIPPED
    deutex = deutex_program()
    checks = Checks()
    with tempfile.TemporaryDirectory(prefix="realdata-") as folder:
        for archive_path in archives:
            label = os.path.basename(archive_path)
            with open(archive_path, "rb") as f:
                archive = f.read()
            checks.checked += 1
            stdout, status, after = run_fogfix(fogfix, folder, archive)
            checks.expect(status == 255 and b"Patch unsuccessful" in stdout,
                          f"{label}: status {status}, output {stdout[:60]!r}")
            checks.expect(after == archive, f"{label}: changed by an unsuccessful patch")

            prepared, names = archive, []
            for old in RENAMED:
                prepared, at = wad.renamed(prepared, old, b"BAL3" + old[4:])
                names.append(at)
            expected = bytearray(prepared)
            for at in names:
                expected[at:at + 4] = b"IFOG"
            stdout, status, after = run_fogfix(fogfix, folder, prepared)
            checks.expect(status == 0 and stdout.startswith(b"Patch successful!\n"),
                          f"{label} renamed: status {status}, output {stdout[:60]!r}")
            checks.expect(after == bytes(expected),
                          f"{label} renamed: not exactly the five names rewritten")
            if deutex is None:
                continue
            code, listed = list_with_deutex(deutex, folder)
            wanted = {b"IFOG" + old[4:] for old in RENAMED}
            checks.expect(code == 0, f"{label} patched: deutex ended with {code}")
            checks.expect(wanted <= set(listed),
                          f"{label} patched: deutex does not list {sorted(wanted - set(listed))}")
            checks.expect(listed == [entry.name for entry in wad.directory(after)],
                          f"{label} patched: deutex lists {len(listed)} entries, not the "
                          f"{len(wad.directory(after))} of the directory in order")
    result = checks.finish(f"{checks.checked} real archives patched")
    if result == 0 and deutex is None:
        print("SKIPPED: deutex is not installed, so the patched archives were not read back")
        return SKIPPED
    return result


def main():
    mode, program = sys.argv[1:3]
    return {"demos": check_demos, "fogfix": check_fogfix}[mode](program)


if __name__ == "__main__":
    sys.exit(main())

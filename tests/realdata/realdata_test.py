"""The programs on archives and demos made by no one here: the IWADs of
Debian's freedoom and freedm packages, deutex to read a patched archive, and
dsda-doom to play an edited demo.

usage: realdata_test.py demos LMPVIEW
       realdata_test.py multiplayer LMPVIEW
       realdata_test.py fogfix FOGFIX

demos: DEMO1 to DEMO4 of freedoom1.wad and freedoom2.wad, one-player demos
showing player 1. multiplayer: DEMO1 to DEMO4 of freedm.wad, deathmatch
demos of three and four players. For every demo, lmpview is run once for
each player present and must report the count and the current view, and
change byte 8 alone; dsda-doom then plays each edited demo on its own IWAD
for as many game tics as the original. With byte 8 set straight past the
players present, the engine must not play the demo through. On a copy of a
one-player demo whose byte 8 says RED, lmpview writes 1 back at offset 8
alone.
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

import engine
import extract_demos
import wad

SKIPPED = 77
FREEDOOM = ("freedoom", ["freedoom1.wad", "freedoom2.wad"])
FREEDM = ("freedm", ["freedm.wad"])
RENAMED = [b"BAL1A0", b"BAL1B0", b"BAL1C0", b"BAL1D0", b"BAL1E0"]
COLOURS = [b"GREEN", b"INDIGO", b"BROWN", b"RED"]


def package_files(package):
    """The files a Debian package installed, or [] where it is not installed."""
    try:
        listing = subprocess.run(["dpkg", "-L", package], stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, text=True)
    except FileNotFoundError:
        return []
    return listing.stdout.split() if listing.returncode == 0 else []


def package_archives(source):
    package, names = source
    found = {os.path.basename(p): p for p in package_files(package) if p.endswith(".wad")}
    return [found[name] for name in names if name in found]


def package_program(package, name):
    for path in package_files(package):
        if os.path.basename(path) == name and os.access(path, os.X_OK):
            return path
    return shutil.which(name)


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


def players_present(demo):
    """Players 1 up to the first absent one, as the header's flags say."""
    count = 0
    while count < 4 and demo[9 + count] != 0:
        count += 1
    return count


def with_view(demo, byte):
    return demo[:8] + bytes([byte]) + demo[9:]


def edit(lmpview, folder, name, content, choice):
    """Runs lmpview on one demo with one choice; gives output, status and the file after."""
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(content)
    stdout, status = run([lmpview], folder, name.encode() + f"\n{choice}\n\n".encode())
    with open(path, "rb") as f:
        return stdout, status, f.read()


def play(player, iwad, folder, name, content):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(content)
    return player.play(iwad, name)


def check_switches(checks, lmpview, player, iwad, folder, label, name, demo):
    """Switches one demo to each of its players, and has each edit played
    for as long as the original."""
    count = players_present(demo)
    original = play(player, iwad, folder, name, demo) if player else None
    if original:
        print(f"{label}: dsda-doom plays {original.gametics} game tics")
        checks.expect(original.gametics is not None,
                      f"{label}: the original does not play: {original.tail}")
    for choice in range(1, count + 1):
        what = f"{label} as player {choice}"
        checks.checked += 1
        stdout, status, after = edit(lmpview, folder, name, demo, choice)
        checks.expect(status == 0, f"{what}: exit status {status}")
        checks.expect(f"LMP file contains {count} perspectives.".encode() in stdout,
                      f"{what}: not counted as {count} players")
        if demo[8] < len(COLOURS):
            checks.expect(b"LMP Perspective is currently " + COLOURS[demo[8]] + b"." in stdout,
                          f"{what}: the current view is not named {COLOURS[demo[8]].decode()}")
        checks.expect(b"Perspective written." in stdout, f"{what}: not written")
        checks.expect(after == with_view(demo, choice - 1),
                      f"{what}: not byte 8 = {choice - 1} with every other byte kept")
        if original and original.gametics is not None:
            played = player.play(iwad, name)
            checks.expect(played.gametics == original.gametics,
                          f"{what}: played {played.gametics} game tics, not "
                          f"{original.gametics}: {played.tail}")
    if original:
        # Byte 8 straight past the players present names no one who plays.
        absent = play(player, iwad, folder, name, with_view(demo, count))
        checks.expect(absent.status != 0 or absent.gametics is None,
                      f"{label} seen from absent player {count + 1}: played through "
                      f"({absent.gametics} game tics, status {absent.status})")


def check_red_restored(checks, lmpview, folder, label, name, demo):
    stdout, status, after = edit(lmpview, folder, name, with_view(demo, 3), 1)
    checks.expect(status == 0 and b"currently RED." in stdout,
                  f"{label}: byte 8 = 3 not shown as RED")
    checks.expect(after == with_view(demo, 0), f"{label}: not restored at offset 8 alone")


def check_demos(lmpview, source):
    archives = package_archives(source)
    if not archives:
        print(f"SKIPPED: Debian's {source[0]} package is not installed")
        return SKIPPED
    dsda_doom = package_program("dsda-doom", "dsda-doom")
    checks = Checks()
    with tempfile.TemporaryDirectory(prefix="realdata-") as folder:
        player = engine.Engine(dsda_doom, folder) if dsda_doom else None
        for archive_path in archives:
            with open(archive_path, "rb") as f:
                archive = f.read()
            demos = extract_demos.extract(archive, folder)
            checks.expect(len(demos) == 4, f"{archive_path}: {len(demos)} demos, expected 4")
            for name, demo in demos.items():
                label = f"{os.path.basename(archive_path)} {name}"
                print(f"{label}: {extract_demos.describe(demo)}")
                count = players_present(demo)
                if source == FREEDM:
                    checks.expect(count > 1, f"{label}: {count} players, not a multiplayer demo")
                check_switches(checks, lmpview, player, archive_path, folder, label, name, demo)
                if count == 1:
                    check_red_restored(checks, lmpview, folder, label, name, demo)
    result = checks.finish(f"{checks.checked} edits of real demos"
                           + (", each played by dsda-doom" if player else ""))
    if result == 0 and player is None:
        print("SKIPPED: dsda-doom is not installed, so the edited demos were not played")
        return SKIPPED
    return result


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
    archives = package_archives(FREEDOOM)
    if not archives:
        print("SKIPPED: Debian's freedoom package is not installed")
        return SKIPPED
    deutex = package_program("deutex", "deutex")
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
    if mode == "fogfix":
        return check_fogfix(program)
    return check_demos(program, {"demos": FREEDOOM, "multiplayer": FREEDM}[mode])


if __name__ == "__main__":
    sys.exit(main())

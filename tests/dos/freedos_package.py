"""LMPFOG.ZIP installed as a FreeDOS package, on FreeDOS under QEMU.

  python3 freedos_package.py LMPFOG.ZIP IMAGE

The package is unpacked into \\FDOS of a copy of the boot diskette IMAGE,
as FreeDOS's tools unpack a package into the FreeDOS folder, and only its
BIN is put on the PATH. From a folder of their own, both programs must then
be found there and do their work: LMPVIEW switches a demo from player 2 to 1 and
FOGFIX patches a DOOM.WAD. Exit status 0 when they do, 1 when not, 77 when
QEMU, mtools or the image are missing (skipped)."""

import os
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "casetable"))
sys.path.insert(0, os.path.join(HERE, "..", "cases"))

import freedos_machine  # noqa: E402
from diskette import Diskette  # noqa: E402
from fogfix_cases import FIVE, FIVE_WAD, SUCCESS, renamed  # noqa: E402
from freedos_machine import Machine  # noqa: E402
from lmpview_cases import (OPENING, TERMINATING, TWO_PLAYERS, WRITTEN, report, typed,  # noqa: E402
                           with_perspective)

SKIPPED = 77

LINES = ["set PATH=\\FDOS\\BIN",
         "cd \\GAME",
         "LMPVIEW < \\LMPVIEW.IN > \\LMPVIEW.OUT",
         "echo %ERRORLEVEL%>\\LMPVIEW.RC",
         "FOGFIX < \\FOGFIX.IN > \\FOGFIX.OUT",
         "echo %ERRORLEVEL%>\\FOGFIX.RC"]


def unpacked(zip_path, folder):
    """The package's files below folder/FDOS, as a host folder."""
    root = os.path.join(folder, "tree")
    with zipfile.ZipFile(zip_path) as package:
        package.extractall(os.path.join(root, "FDOS"))
    return root


def run(zip_path, image, folder):
    a = Diskette.copy_of(image, os.path.join(folder, "a.img"))
    a.put_tree(unpacked(zip_path, folder))
    a.make_folder("\\GAME")
    a.put("\\GAME\\DEMO.LMP", TWO_PLAYERS)
    a.put("\\GAME\\DOOM.WAD", FIVE_WAD)
    a.put("\\LMPVIEW.IN", typed(b"DEMO.LMP", b"1", b""))
    a.put("\\FOGFIX.IN", b"yes\r\n")
    freedos_machine.prepare(a, LINES)
    with Machine(folder, a.image) as machine:
        assert machine.wait_for_power_off(), f"the machine hung:\n{machine.screen_text()}"

    lmpview = a.get("\\LMPVIEW.OUT")
    assert lmpview == OPENING + report(2, 1) + WRITTEN + OPENING + TERMINATING, \
        f"LMPVIEW from the PATH wrote {lmpview!r}"
    assert a.get("\\LMPVIEW.RC") == b"0\r\n", a.get("\\LMPVIEW.RC")
    assert a.get("\\GAME\\DEMO.LMP") == with_perspective(TWO_PLAYERS, 0), "the demo is not player 1"
    fogfix = a.get("\\FOGFIX.OUT")
    assert fogfix == SUCCESS, f"FOGFIX from the PATH wrote {fogfix!r}"
    assert a.get("\\FOGFIX.RC") == b"0\r\n", a.get("\\FOGFIX.RC")
    assert a.get("\\GAME\\DOOM.WAD") == renamed(FIVE_WAD, *FIVE), "DOOM.WAD is not patched"


def main():
    if len(sys.argv) != 3:
        sys.exit(f"usage: {sys.argv[0]} LMPFOG.ZIP IMAGE")
    zip_path, image = sys.argv[1:]
    missing = freedos_machine.unavailable(image)
    if missing:
        print(f"skipped: {missing}")
        return SKIPPED
    with tempfile.TemporaryDirectory(prefix="freedos-package-") as folder:
        try:
            run(zip_path, image, folder)
        except AssertionError as failure:
            print(f"FAIL freedos package: {failure}")
            return 1
    print("ok   freedos package")
    return 0


if __name__ == "__main__":
    sys.exit(main())

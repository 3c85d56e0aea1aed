"""What the Windows zip holds, read back from the zip itself.

  python3 distribution_test.py windows ZIP WINDRES OBJDUMP

windows: the programs are stripped and carry a version resource, read back
with mingw-w64's windres. Exit status 0 when the zip is as it should be,
1 when not, 77 when the Windows zip or mingw-w64 is missing here (skipped)."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "cases"))

from release import VERSION  # noqa: E402

SKIPPED = 77

WINDOWS_FOLDER = f"lmpview-fogfix-{VERSION}-win64/"
WINDOWS_PROGRAMS = {"lmpview.exe": "lmpview", "fogfix.exe": "fogfix"}


def read(path):
    with open(os.path.join(SOURCE_DIR, path), "rb") as f:
        return f.read()


def files_in(package):
    """The names of the files in a zip, its folders left out."""
    return {name for name in package.namelist() if not name.endswith("/")}


def crlf_text(name, data):
    """The text of a file that must be ASCII with CR LF line ends."""
    assert data.endswith(b"\r\n"), f"{name} does not end with CR LF"
    assert b"\n" not in data.replace(b"\r\n", b""), f"{name} has a line end that is not CR LF"
    assert b"\r" not in data.replace(b"\r\n", b""), f"{name} has a lone CR"
    try:
        return data.decode("ascii")
    except UnicodeDecodeError:
        raise AssertionError(f"{name} is not plain ASCII") from None


def resource_values(windres, program):
    """{field: value} of the version resource, and its FILEVERSION line."""
    read_back = subprocess.run([windres, "-i", program, "-O", "rc"], text=True,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    assert read_back.returncode == 0, f"{program} has no resources: {read_back.stdout.strip()}"
    rc = read_back.stdout
    values = dict(re.findall(r'VALUE "(\w+)", "([^"]*)"', rc))
    numbers = re.search(r"FILEVERSION ([\d, ]+)", rc)
    values["FILEVERSION"] = numbers.group(1).replace(" ", "") if numbers else None
    return values


def check_windows(zip_path, windres, objdump, folder):
    with zipfile.ZipFile(zip_path) as package:
        names = files_in(package)
        wanted = {WINDOWS_FOLDER + n for n in ["README.txt", "LICENSE.txt", *WINDOWS_PROGRAMS]}
        assert names == wanted, f"files {sorted(names)}, wanted {sorted(wanted)}"
        crlf_text("README.txt", package.read(WINDOWS_FOLDER + "README.txt"))
        crlf_text("LICENSE.txt", package.read(WINDOWS_FOLDER + "LICENSE.txt"))
        for program in WINDOWS_PROGRAMS:
            path = os.path.join(folder, program)
            with open(path, "wb") as f:
                f.write(package.read(WINDOWS_FOLDER + program))

    copyright_line = re.search(r"^Copyright \(c\) .+$", read("LICENSE").decode(), re.M).group(0)
    for program, name in WINDOWS_PROGRAMS.items():
        path = os.path.join(folder, program)
        sections = subprocess.run([objdump, "-h", path], check=True, text=True,
                                  stdout=subprocess.PIPE).stdout
        debug = re.findall(r"^\s*\d+\s+(\.debug\S*)", sections, re.M)
        assert not debug, f"{program} is not stripped: {debug}"
        values = resource_values(windres, path)
        expected = {"FileVersion": VERSION, "ProductVersion": VERSION,
                    "ProductName": "lmpview and fogfix", "LegalCopyright": copyright_line,
                    "OriginalFilename": program, "FILEVERSION": VERSION.replace(".", ",") + ",0"}
        for field, value in expected.items():
            assert values.get(field) == value, f"{program}: {field} is {values.get(field)!r}"
        assert values.get("FileDescription", "").startswith(name + ": "), \
            f"{program}: FileDescription is {values.get('FileDescription')!r}"


def main():
    usage = f"usage: {sys.argv[0]} windows ZIP WINDRES OBJDUMP"
    if len(sys.argv) < 3 or len(sys.argv) != {"windows": 5}.get(sys.argv[1]):
        sys.exit(usage)
    system, zip_path, tools = sys.argv[1], sys.argv[2], sys.argv[3:]
    missing = [t for t in [zip_path, *tools] if not shutil.which(t) and not os.path.isfile(t)]
    if missing:
        print(f"skipped: {', '.join(missing)} not found (mingw-w64 is not installed)")
        return SKIPPED
    try:
        with tempfile.TemporaryDirectory(prefix="windows-zip-") as folder:
            check_windows(zip_path, *tools, folder)
    except AssertionError as failure:
        print(f"FAIL {system}: {failure}")
        return 1
    print(f"ok   {system}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

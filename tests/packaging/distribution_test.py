"""What the MS-DOS and Windows zips hold, read back from the zips themselves.

  python3 distribution_test.py dos LMPFOG.ZIP
  python3 distribution_test.py windows ZIP WINDRES OBJDUMP

dos: LMPFOG.ZIP is a FreeDOS package: its layout, 8.3 names, CR LF texts,
an LSM with the fields FreeDOS reads, and SOURCES.ZIP holding the tree that
git archive gives. windows: the programs are stripped and carry a version
resource, read back with mingw-w64's windres. Both: the README holds the
main README's exit statuses. Exit status 0 when the zip is as it should
be, 1 when not, 77 when the Windows zip or mingw-w64 is missing here
(skipped)."""

import io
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

DOS_PACKAGE = {"APPINFO/LMPFOG.LSM", "BIN/LMPVIEW.COM", "BIN/FOGFIX.COM", "DOC/LMPFOG/README.TXT",
               "DOC/LMPFOG/LICENSE.TXT", "SOURCE/LMPFOG/SOURCES.ZIP"}
DOS_TEXTS = ["APPINFO/LMPFOG.LSM", "DOC/LMPFOG/README.TXT", "DOC/LMPFOG/LICENSE.TXT"]
EIGHT_DOT_THREE = re.compile(r"[A-Z0-9_-]{1,8}(\.[A-Z0-9_-]{1,3})?")
LSM_FIELDS = ["Title", "Version", "Entered-date", "Description", "Keywords", "Author",
              "Maintained-by", "Copying-policy"]

WINDOWS_FOLDER = f"lmpview-fogfix-{VERSION}-win64/"
WINDOWS_PROGRAMS = {"lmpview.exe": "lmpview", "fogfix.exe": "fogfix"}

# What a system's README leaves out of the main README's table, and what
# it says of its own rows without saying whose they are.
OWN_ROWS = {"dos": "on MS-DOS, ", "windows": "on Windows, "}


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


def check_statuses(name, readme, system):
    """Every row of the main README's exit statuses that holds on system is
    in the README, in the same words and order; no row of another system is."""
    words = " ".join(readme.split())
    at = 0
    for line in read("README.md").decode().splitlines():
        row = re.fullmatch(r"\| (lmpview|fogfix) \| ([^|]+) \| ([^|]+) \|", line)
        if not row:
            continue
        program, status, meaning = (cell.strip() for cell in row.groups())
        meaning = re.sub(r"`([^`]*)`", r'"\1"', meaning)
        others = [p for s, p in OWN_ROWS.items() if s != system and meaning.startswith(p)]
        if others:
            assert meaning[len(others[0]):] not in words, f"{name} holds another system's {line}"
            continue
        if meaning.startswith(OWN_ROWS[system]):
            meaning = meaning[len(OWN_ROWS[system]):]
            meaning = meaning[0].upper() + meaning[1:]
        found = words.find(f"{status} {meaning}", at)
        assert found >= 0, f"{name} lacks, or has out of order, {program}'s {status}: {meaning}"
        at = found


def check_dos(zip_path):
    with zipfile.ZipFile(zip_path) as package:
        for name in package.namelist():
            for part in name.rstrip("/").split("/"):
                assert EIGHT_DOT_THREE.fullmatch(part), f"{name}: {part} is not an 8.3 name"
        names = files_in(package)
        assert names == DOS_PACKAGE, f"files {sorted(names)}, wanted {sorted(DOS_PACKAGE)}"
        texts = {name: crlf_text(name, package.read(name)) for name in DOS_TEXTS}
        sources = package.read("SOURCE/LMPFOG/SOURCES.ZIP")

    lsm = texts["APPINFO/LMPFOG.LSM"].split("\r\n")
    assert lsm[0] == "Begin3" and lsm[-2:] == ["End", ""], f"the LSM is not Begin3 ... End: {lsm}"
    fields = dict(line.split(":", 1) for line in lsm[1:-2])
    fields = {key: value.strip() for key, value in fields.items()}
    for field in LSM_FIELDS:
        assert fields.get(field), f"the LSM has no {field}: {fields}"
    assert fields["Version"] == VERSION, f"the LSM's version is {fields['Version']}"
    assert re.fullmatch(r"\d{4}-\d{2}-\d{2}", fields["Entered-date"]), fields["Entered-date"]

    licence = read("LICENSE").replace(b"\n", b"\r\n").decode()
    assert texts["DOC/LMPFOG/LICENSE.TXT"] == licence, "LICENSE.TXT is not the licence"
    check_statuses("README.TXT", texts["DOC/LMPFOG/README.TXT"], "dos")
    check_sources(sources)


def check_sources(sources):
    """SOURCES.ZIP holds HEAD's tree as git archive gives it, byte for byte."""
    top = subprocess.run(["git", "rev-parse", "--show-toplevel"], cwd=SOURCE_DIR, text=True,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if top.returncode != 0 or not os.path.samefile(top.stdout.strip(), SOURCE_DIR):
        print("note: the source tree is not a git checkout; SOURCES.ZIP is not compared")
        return
    tree = subprocess.run(["git", "archive", "--format=zip", "-0", "HEAD"], cwd=SOURCE_DIR,
                          check=True, stdout=subprocess.PIPE).stdout
    with zipfile.ZipFile(io.BytesIO(tree)) as expected, \
            zipfile.ZipFile(io.BytesIO(sources)) as got:
        wanted = files_in(expected)
        files = files_in(got)
        assert files == wanted, (f"SOURCES.ZIP: missing {sorted(wanted - files)}, "
                                 f"extra {sorted(files - wanted)}")
        for name in wanted:
            assert got.read(name) == expected.read(name), f"SOURCES.ZIP: {name} differs"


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
        readme = crlf_text("README.txt", package.read(WINDOWS_FOLDER + "README.txt"))
        crlf_text("LICENSE.txt", package.read(WINDOWS_FOLDER + "LICENSE.txt"))
        for program in WINDOWS_PROGRAMS:
            path = os.path.join(folder, program)
            with open(path, "wb") as f:
                f.write(package.read(WINDOWS_FOLDER + program))
    check_statuses("README.txt", readme, "windows")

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
    usage = f"usage: {sys.argv[0]} dos LMPFOG.ZIP | windows ZIP WINDRES OBJDUMP"
    if len(sys.argv) < 3 or len(sys.argv) != {"dos": 3, "windows": 5}.get(sys.argv[1]):
        sys.exit(usage)
    system, zip_path, tools = sys.argv[1], sys.argv[2], sys.argv[3:]
    if system == "windows":
        missing = [t for t in [zip_path, *tools] if not shutil.which(t) and not os.path.isfile(t)]
        if missing:
            print(f"skipped: {', '.join(missing)} not found (mingw-w64 is not installed)")
            return SKIPPED
    try:
        if system == "dos":
            check_dos(zip_path)
        else:
            with tempfile.TemporaryDirectory(prefix="windows-zip-") as folder:
                check_windows(zip_path, *tools, folder)
    except AssertionError as failure:
        print(f"FAIL {system}: {failure}")
        return 1
    print(f"ok   {system}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

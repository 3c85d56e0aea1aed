"""Makes a zip archive that is the same bytes whenever it is made from the
same files, in whatever folder, by whichever user and at whatever time:
every entry carries the one time given and fixed attributes, no entry has
extra fields (which would hold the files' own times and owners), and the
entries come in the order of their names, each folder before what it holds.

  python3 make_zip.py OUTPUT --epoch SECONDS [--system dos|unix]
                      [--file NAME=PATH]... [--text NAME=PATH]...
                      [--tree FOLDER [--git GIT]] [--if-changed]

--file puts a file in as it is, --text a text file with every line ended in
CR LF, and --tree every file of the project's source tree: with --git, which
says that FOLDER is a git checkout of its own, the last commit's tree as
`git archive` gives it; without (an unpacked source archive), the folder's
files less those its .gitignore names and any build folder in it. --system dos, the default,
marks the entries as made on MS-DOS, with its attributes; unix keeps each
file's execute bit, for a tree unpacked on POSIX.

With --if-changed OUTPUT is written only when its bytes change, so that a
build step that makes it every time does not make what depends on it again
for nothing."""

import argparse
import fnmatch
import io
import os
import subprocess
import sys
import tarfile
import time
import zipfile

# The earliest time an MS-DOS date can hold.
DOS_EPOCH = (1980, 1, 1, 0, 0, 0)

DOS_ARCHIVE, DOS_FOLDER = 0x20, 0x10
SYSTEMS = {"dos": 0, "unix": 3}


def dos_time(epoch):
    return max(tuple(time.gmtime(epoch)[:6]), DOS_EPOCH)


def crlf(data):
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def git_tree(git, folder):
    """{name: (bytes, executable)} of HEAD's tree, as git archive gives it."""
    tar = subprocess.run([git, "archive", "--format=tar", "HEAD"], cwd=folder, check=True,
                         stdout=subprocess.PIPE).stdout
    files = {}
    with tarfile.open(fileobj=io.BytesIO(tar)) as archive:
        for member in archive:
            if member.isdir():
                continue
            if not member.isfile():
                sys.exit(f"make_zip: {member.name} in the source tree is not a plain file")
            files[member.name] = (archive.extractfile(member).read(), bool(member.mode & 0o111))
    return files


def ignored_by(folder):
    """A test of relative paths against the simple patterns of the tree's
    .gitignore: a leading / anchors a pattern at the top, a trailing / makes
    it match folders only, and * ? [ ] match as in the shell."""
    patterns = []
    path = os.path.join(folder, ".gitignore")
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                line = line.strip()
                if line and not line.startswith("#"):
                    patterns.append((line.rstrip("/"), line.endswith("/")))

    def ignored(relative, is_folder):
        for pattern, folders_only in patterns:
            if folders_only and not is_folder:
                continue
            anchored = "/" in pattern
            subject = relative if anchored else os.path.basename(relative)
            if fnmatch.fnmatchcase(subject, pattern.lstrip("/")):
                return True
        return False

    return ignored


def folder_tree(folder):
    """{name: (bytes, executable)} of a tree that is not a git checkout."""
    ignored = ignored_by(folder)
    files = {}
    for top, folders, names in os.walk(folder):
        relative_top = os.path.relpath(top, folder)
        relative_top = "" if relative_top == "." else relative_top + "/"
        # A folder with a CMakeCache.txt is a build, not a part of the tree.
        folders[:] = [d for d in folders
                      if d != ".git" and not ignored(relative_top + d, True)
                      and not os.path.exists(os.path.join(top, d, "CMakeCache.txt"))]
        for name in names:
            relative = relative_top + name
            path = os.path.join(top, name)
            if name == ".git" or ignored(relative, False):
                continue
            with open(path, "rb") as f:
                files[relative] = (f.read(), os.access(path, os.X_OK))
    return files


def source_tree(folder, git):
    """The tree of folder; git is the git program where folder is a
    checkout of its own, or None."""
    return git_tree(git, folder) if git else folder_tree(folder)


def entry(name, when, system, executable=False):
    info = zipfile.ZipInfo(name, when)
    info.create_system = SYSTEMS[system]
    folder = name.endswith("/")
    if system == "dos":
        info.external_attr = DOS_FOLDER if folder else DOS_ARCHIVE
    else:
        mode = 0o40755 if folder else 0o100755 if executable else 0o100644
        info.external_attr = mode << 16 | (DOS_FOLDER if folder else 0)
    info.compress_type = zipfile.ZIP_STORED if folder else zipfile.ZIP_DEFLATED
    return info


def zip_bytes(files, epoch, system):
    """files: {name: (bytes, executable)}."""
    when = dos_time(epoch)
    names = set(files)
    for name in files:
        parts = name.split("/")[:-1]
        names.update("/".join(parts[:n]) + "/" for n in range(1, len(parts) + 1))
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as archive:
        for name in sorted(names):
            data, executable = files.get(name, (b"", False))
            archive.writestr(entry(name, when, system, executable), data, compresslevel=9)
    return out.getvalue()


def named_path(text):
    name, separator, path = text.partition("=")
    if not separator or not name or not path:
        raise argparse.ArgumentTypeError(f"{text!r} is not NAME=PATH")
    return name, path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--epoch", type=int, required=True)
    parser.add_argument("--system", choices=SYSTEMS, default="dos")
    parser.add_argument("--file", type=named_path, action="append", default=[])
    parser.add_argument("--text", type=named_path, action="append", default=[])
    parser.add_argument("--tree")
    parser.add_argument("--git")
    parser.add_argument("--if-changed", action="store_true")
    args = parser.parse_args()

    files = source_tree(args.tree, args.git) if args.tree else {}
    for (name, path), text in [(f, False) for f in args.file] + [(t, True) for t in args.text]:
        with open(path, "rb") as f:
            data = f.read()
        files[name] = (crlf(data) if text else data, os.access(path, os.X_OK))

    data = zip_bytes(files, args.epoch, args.system)
    if args.if_changed and os.path.exists(args.output):
        with open(args.output, "rb") as f:
            if f.read() == data:
                return 0
    with open(args.output + ".new", "wb") as f:
        f.write(data)
    os.replace(args.output + ".new", args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""Makes CPack's packages hold nothing of the machine, the user, the umask
or the moment they were made by, so that two builds of one commit give the
same bytes.

  python3 normalize_packages.py EPOCH PACKAGE...

A .tar.gz is written again with its entries in the order of their names,
owned by root, with the modes 755 for folders and executables and 644 for
the rest, all of the time EPOCH, and no name or time in its gzip header.
A .deb keeps its members as CPack made them (their times SOURCE_DATE_EPOCH,
their owner root) and gets the mode 644 for each, which CPack takes from
the umask. Anything else is left as it is."""

import gzip
import io
import sys
import tarfile

AR_MAGIC = b"!<arch>\n"
AR_HEADER = 60
# Where the mode and the size lie in a member's header, and how wide they are.
AR_MODE, AR_MODE_WIDTH = 40, 8
AR_SIZE, AR_SIZE_WIDTH = 48, 10


def normal_entry(member, epoch):
    member.mtime = epoch
    member.uid = member.gid = 0
    member.uname = member.gname = "root"
    executable = member.isdir() or member.mode & 0o111
    member.mode = 0o755 if executable else 0o644
    return member


def tarball(path, epoch):
    out = io.BytesIO()
    with tarfile.open(path) as source, \
            gzip.GzipFile(filename="", mode="wb", fileobj=out, compresslevel=9, mtime=0) as packed, \
            tarfile.open(fileobj=packed, mode="w", format=tarfile.GNU_FORMAT) as target:
        for member in sorted(source.getmembers(), key=lambda m: m.name):
            if not (member.isfile() or member.isdir()):
                sys.exit(f"normalize_packages: {member.name} in {path} is neither file nor folder")
            data = source.extractfile(member) if member.isfile() else None
            target.addfile(normal_entry(member, epoch), data)
    with open(path, "wb") as f:
        f.write(out.getvalue())


def deb(path):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    if not data.startswith(AR_MAGIC):
        sys.exit(f"normalize_packages: {path} is not an ar archive")
    at = len(AR_MAGIC)
    while at < len(data):
        header = at
        data[header + AR_MODE:header + AR_MODE + AR_MODE_WIDTH] = b"100644".ljust(AR_MODE_WIDTH)
        size = int(data[header + AR_SIZE:header + AR_SIZE + AR_SIZE_WIDTH])
        # Members start at even offsets.
        at = header + AR_HEADER + size + size % 2
    with open(path, "wb") as f:
        f.write(data)


def main():
    if len(sys.argv) < 2:
        sys.exit(f"usage: {sys.argv[0]} EPOCH PACKAGE...")
    epoch = int(sys.argv[1])
    for path in sys.argv[2:]:
        if path.endswith(".tar.gz"):
            tarball(path, epoch)
        elif path.endswith(".deb"):
            deb(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())

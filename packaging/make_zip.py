"""Makes a zip archive that is the same bytes whenever it is made from the
same files, in whatever folder, by whichever user and at whatever time:
every entry carries the one time given and fixed attributes, no entry has
extra fields (which would hold the files' own times and owners), and the
entries come in the order of their names, each folder before what it holds.

  python3 make_zip.py OUTPUT --epoch SECONDS [--file NAME=PATH]...
                      [--text NAME=PATH]...

--file puts a file in as it is, and --text a text file with every line
ended in CR LF. The entries are marked as made on MS-DOS, with its
attributes."""

import argparse
import io
import os
import sys
import time
import zipfile

# The earliest time an MS-DOS date can hold.
DOS_EPOCH = (1980, 1, 1, 0, 0, 0)

DOS_ARCHIVE, DOS_FOLDER = 0x20, 0x10
MS_DOS = 0


def dos_time(epoch):
    return max(tuple(time.gmtime(epoch)[:6]), DOS_EPOCH)


def crlf(data):
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def entry(name, when):
    info = zipfile.ZipInfo(name, when)
    info.create_system = MS_DOS
    folder = name.endswith("/")
    info.external_attr = DOS_FOLDER if folder else DOS_ARCHIVE
    info.compress_type = zipfile.ZIP_STORED if folder else zipfile.ZIP_DEFLATED
    return info


def zip_bytes(files, epoch):
    """files: {name: bytes}."""
    when = dos_time(epoch)
    names = set(files)
    for name in files:
        parts = name.split("/")[:-1]
        names.update("/".join(parts[:n]) + "/" for n in range(1, len(parts) + 1))
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as archive:
        for name in sorted(names):
            archive.writestr(entry(name, when), files.get(name, b""), compresslevel=9)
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
    parser.add_argument("--file", type=named_path, action="append", default=[])
    parser.add_argument("--text", type=named_path, action="append", default=[])
    args = parser.parse_args()

    files = {}
    for (name, path), text in [(f, False) for f in args.file] + [(t, True) for t in args.text]:
        with open(path, "rb") as f:
            data = f.read()
        files[name] = crlf(data) if text else data

    data = zip_bytes(files, args.epoch)
    with open(args.output + ".new", "wb") as f:
        f.write(data)
    os.replace(args.output + ".new", args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())

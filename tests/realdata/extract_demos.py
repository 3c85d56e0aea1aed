"""Extracts the demo lumps DEMO1 to DEMO4 of a WAD archive as LMP files.

usage: extract_demos.py ARCHIVE FOLDER

Writes FOLDER/DEMO1.LMP and so on for each demo the archive holds, and
prints each one's size and header: version, skill, episode, map, and the
player bytes at offsets 8 to 12.
"""

import os
import sys

import wad

DEMOS = [b"DEMO1", b"DEMO2", b"DEMO3", b"DEMO4"]


def extract(archive, folder):
    """Writes the demos and returns {file name: bytes}."""
    written = {}
    names = {entry.name for entry in wad.directory(archive)}
    for name in DEMOS:
        if name not in names:
            continue
        content = wad.lump(archive, name)
        file_name = name.decode() + ".LMP"
        with open(os.path.join(folder, file_name), "wb") as f:
            f.write(content)
        written[file_name] = content
    return written


def describe(content):
    header = content[:13]
    return (f"{len(content)} bytes, version {header[0]}, skill {header[1]}, episode {header[2]}, "
            f"map {header[3]}, perspective {header[8]}, players {list(header[9:13])}")


def main():
    archive_path, folder = sys.argv[1:3]
    with open(archive_path, "rb") as f:
        archive = f.read()
    for file_name, content in extract(archive, folder).items():
        print(f"{file_name}: {describe(content)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

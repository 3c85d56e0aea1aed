"""The directory of a DOOM archive (a WAD): a 12-byte header ("IWAD" or
"PWAD", the number of entries, the directory's offset) and 16-byte entries,
each the offset and size of a lump and a name of up to 8 bytes padded with
zeros. All numbers are 32-bit little-endian."""

import struct
from dataclasses import dataclass

HEADER = struct.Struct("<4sii")
ENTRY = struct.Struct("<ii8s")


@dataclass(frozen=True)
class Entry:
    name: bytes
    offset: int
    size: int
    # Where the entry itself stands in the archive.
    at: int


def directory(archive):
    kind, count, start = HEADER.unpack_from(archive, 0)
    if kind not in (b"IWAD", b"PWAD") or start + count * ENTRY.size > len(archive):
        raise ValueError("not a WAD archive")
    entries = []
    for i in range(count):
        at = start + i * ENTRY.size
        offset, size, name = ENTRY.unpack_from(archive, at)
        entries.append(Entry(name.rstrip(b"\0"), offset, size, at))
    return entries


def lump(archive, name):
    for entry in directory(archive):
        if entry.name == name:
            return archive[entry.offset:entry.offset + entry.size]
    raise KeyError(name)


def renamed(archive, old, new):
    """The archive with the entry called old called new; the name's offset
    in the archive comes with it."""
    for entry in directory(archive):
        if entry.name == old:
            field = entry.at + 8
            data = bytearray(archive)
            data[field:field + 8] = new.ljust(8, b"\0")
            return bytes(data), field
    raise KeyError(old)

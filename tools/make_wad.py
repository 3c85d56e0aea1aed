#!/usr/bin/env python3
"""Makes the archives fogfix is tried and measured on, invented from nothing:

  make_wad.py sample OUT   a small archive for the README's run command
  make_wad.py bench OUT    a sparse archive of 113,025,455 bytes for bench/
  make_wad.py b-rich OUT   the same size, with B in about 2% of the bytes
                           examined and only four names, so that the scan
                           reads all of them and the archive never changes

All are laid out as a game archive is: a 12-byte header ("IWAD", the
number of lumps, the directory's offset), the lumps, then the directory of
16-byte entries (offset, size, name in 8 bytes padded with zeros). Five of
the names (four in the B-rich one) begin "BAL3", all in the last twentieth
of the file, which is the part fogfix examines; many other names begin
with B."""

import random
import struct
import sys

ENTRY = 16
HEADER = 12


def start_offset(size):
    return 19 * -(-size // 20)


def name_positions(data_from, data, size):
    """The offsets fogfix rewrites, found one byte at a time as it does:
    after each B up to three bytes are consumed, fewer at a line feed."""
    found, at = [], start_offset(size) - data_from
    while at < len(data) and len(found) < 5:
        lead = at
        at += 1
        if data[lead] != 0x42:
            continue
        candidate = b""
        while len(candidate) < 3 and at < len(data):
            candidate += data[at:at + 1]
            at += 1
            if candidate.endswith(b"\n"):
                break
        if candidate == b"AL3":
            found.append(data_from + lead)
    return found


def directory(names, lump_offsets, lump_sizes):
    return b"".join(struct.pack("<ii8s", offset, size, name.encode())
                    for name, offset, size in zip(names, lump_offsets, lump_sizes))


def header(lumps, directory_offset):
    return b"IWAD" + struct.pack("<ii", lumps, directory_offset)


def sample():
    """About 2 KB: a few lumps of invented bytes and a directory of 40 names."""
    names = [f"NOTE{i}" for i in range(8)] + [f"BOX{i}A0" for i in range(10)]
    names += ["BALL", "BAL1A0", "BAL2A0", "BRICK1", "BAL3A1", "BLOCK1", "BAL3B1", "BAL3C1",
              "BAL7A0", "BAL3D1", "BASE", "BAL3E1", "BEAM1", "END"]
    names = [f"LUMP{i:02d}" for i in range(40 - len(names))] + names
    sizes = [12 + 3 * i for i in range(len(names))]
    offsets, at = [], HEADER
    for size in sizes:
        offsets.append(at)
        at += size
    # Lump bytes that hold no B, so only the directory matters to fogfix.
    lumps = bytes((i * 7 + 1) % 64 for i in range(at - HEADER))
    archive = header(len(names), at) + lumps + directory(names, offsets, sizes)
    assert len(name_positions(0, archive, len(archive))) == 5
    return archive


def invented_name(rng):
    """Four in ten begin with B, many of them "BAL" with another digit."""
    while True:
        if rng.random() < 0.4:
            name = "B" + "".join(rng.choice("AL3O0SXP1R") for _ in range(rng.randint(3, 7)))
        else:
            name = "".join(rng.choice("ACDEFGMNPRSTW0123456789") for _ in range(8))
        if not name.startswith("BAL3"):
            return name


def bench(path, size=113_025_455, entries=4000, seed=3):
    """Zeros (a hole in the file) up to a little before the examined part,
    then invented lump bytes, then the directory. The fifth name is in the
    last entries, so fogfix examines almost the whole part."""
    rng = random.Random(seed)
    directory_offset = size - entries * ENTRY
    names = [invented_name(rng) for _ in range(entries)]
    chosen = (1200, 1201, 2600, 3100, entries - 3)
    for index, suffix in zip(chosen, "ABCDE"):
        names[index] = f"BAL3{suffix}1"
    sizes = [rng.randint(64, 40_000) for _ in range(entries)]
    offsets = sorted(rng.randint(HEADER, directory_offset - 1) for _ in range(entries))
    data_from = start_offset(size) - 65536
    lumps = bytearray(rng.randbytes(directory_offset - data_from))
    tail = bytes(lumps) + directory(names, offsets, sizes)
    # Invented bytes might by chance hold the name: such places are changed.
    while True:
        found = name_positions(data_from, tail, size)
        stray = [f for f in found if f < directory_offset]
        if not stray:
            break
        for offset in stray:
            lumps[offset - data_from] = 0x41
        tail = bytes(lumps) + directory(names, offsets, sizes)
    assert found == [directory_offset + index * ENTRY + 8 for index in chosen]
    with open(path, "wb") as f:
        f.truncate(size)
        f.write(header(entries, directory_offset))
        f.seek(data_from)
        f.write(tail)
    return start_offset(size), found


# Random bytes with a B for about 2% of them, as in real graphics lumps,
# whose palette indices cluster; the other values stay about as common as
# one another.
GRAPHICS = bytes(0x42 if value < 5 else 0x43 if value == 0x42 else value for value in range(256))


def b_rich(path, size=113_025_455, entries=4000, seed=5):
    """Zeros up to a little before the examined part, then lump bytes with B
    in about 2% of them, then a directory of which four names begin "BAL3":
    fewer than five, so fogfix examines every byte and changes none."""
    rng = random.Random(seed)
    directory_offset = size - entries * ENTRY
    names = [invented_name(rng) for _ in range(entries)]
    for index, suffix in zip((900, 1800, 2700, 3600), "ABCD"):
        names[index] = f"BAL3{suffix}1"
    sizes = [rng.randint(64, 40_000) for _ in range(entries)]
    offsets = sorted(rng.randint(HEADER, directory_offset - 1) for _ in range(entries))
    data_from = start_offset(size) - 65536
    lumps = bytearray(rng.randbytes(directory_offset - data_from).translate(GRAPHICS))
    while True:
        tail = bytes(lumps) + directory(names, offsets, sizes)
        stray = [f for f in name_positions(data_from, tail, size) if f < directory_offset]
        if not stray:
            break
        for offset in stray:
            lumps[offset - data_from] = 0x41
    assert len(name_positions(data_from, tail, size)) == 4
    with open(path, "wb") as f:
        f.truncate(size)
        f.write(header(entries, directory_offset))
        f.seek(data_from)
        f.write(tail)
    return start_offset(size)


def write_sample(path):
    with open(path, "wb") as f:
        f.write(sample())


def main():
    makers = {"sample": write_sample, "bench": bench, "b-rich": b_rich}
    if len(sys.argv) != 3 or sys.argv[1] not in makers:
        sys.exit(__doc__)
    makers[sys.argv[1]](sys.argv[2])


if __name__ == "__main__":
    main()

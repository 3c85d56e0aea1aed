#!/usr/bin/env python3
"""Writes the made-up sample demo that the README's first command edits.

The header is laid out as lmpview reads it: a version byte, skill, episode,
map, four game-mode bytes, the viewing player at offset 8 and four
player-present flags at offsets 9 to 12. Two players are present and the
demo shows player 1. Behind the header come a few seconds of invented tics,
four bytes per player each (forward, side, turn, buttons), and the end
marker 0x80.

  python3 tools/make_sample_demo.py examples/SAMPLE.LMP
"""

import sys

VERSION = 109
SKILL, EPISODE, MAP = 2, 1, 1
VIEWING_PLAYER = 0
PLAYERS_PRESENT = (1, 1, 0, 0)
TICS = 105
END_MARKER = 0x80


def header():
    game_mode = (0, 0, 0, 0)  # cooperative, no respawn, not fast, monsters
    return bytes((VERSION, SKILL, EPISODE, MAP, *game_mode, VIEWING_PLAYER, *PLAYERS_PRESENT))


def tics():
    # Player 1 walks forward turning gently; player 2 strafes back and forth.
    out = bytearray()
    for tic in range(TICS):
        out += bytes((25, 0, 2, 0))
        side = 24 if (tic // 35) % 2 == 0 else 256 - 24
        out += bytes((0, side, 0, 1 if tic % 35 == 0 else 0))
    return bytes(out)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_sample_demo.py OUTPUT")
    with open(sys.argv[1], "wb") as f:
        f.write(header() + tics() + bytes((END_MARKER,)))


if __name__ == "__main__":
    main()

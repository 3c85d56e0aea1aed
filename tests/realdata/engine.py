"""Plays demos to their end with Debian's dsda-doom, headless and as fast as
it can, and reads back how many game tics each one lasted.

dsda-doom ends a demo played with -fastdemo by printing
"Timed N gametics in M realtics"; N is the length of the recording in game
tics, which no change of the viewing player may alter. The engine keeps its
configuration under HOME and wants an XDG_RUNTIME_DIR of mode 0700: both are
folders of the caller's, so a run never writes into the real home.
"""

import os
import re
import subprocess
from dataclasses import dataclass

TIMED = re.compile(rb"Timed (\d+) gametics")


@dataclass(frozen=True)
class Playback:
    # The game tics the engine timed, or None where it never got to the end.
    gametics: int | None
    status: int
    # The engine's last lines, to show why a demo did not play.
    tail: str


class Engine:
    def __init__(self, program, folder):
        self.program = program
        self.folder = folder
        home = os.path.join(folder, "engine-home")
        runtime = os.path.join(folder, "engine-runtime")
        os.makedirs(home, exist_ok=True)
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.environment = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime,
                                SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")

    def play(self, iwad, demo_path):
        command = [self.program, "-iwad", iwad, "-fastdemo", demo_path,
                   "-nodraw", "-nosound", "-nomusic"]
        try:
            result = subprocess.run(command, cwd=self.folder, env=self.environment,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, timeout=120)
        except subprocess.TimeoutExpired as expired:
            return Playback(None, -1, f"no end after {expired.timeout} s")
        timed = TIMED.search(result.stdout)
        tail = " | ".join(result.stdout.decode(errors="replace").splitlines()[-3:])
        return Playback(int(timed.group(1)) if timed else None, result.returncode, tail)

#!/usr/bin/env python3
"""Measures the MS-DOS programs: the sizes of FOGFIX.COM and LMPVIEW.COM,
and FOGFIX.COM under DOSBox on a synthetic archive of 11,159,840 bytes:

  dos_fogfix_bench.py path/to/FOGFIX.COM path/to/LMPVIEW.COM [--runs N]

The sizes have goals of at most 5,120 and 6,144 bytes. The time figure is
the wall time of one DOSBox start that runs FOGFIX.COM (which patches the
archive and reads "yes") over the time of the same DOSBox start, with the
same configuration and folder, running a program that exits at once. Goal:
at most 1.5. The medians of interleaved runs are compared; the five names
are put back before every FOGFIX run, so every run patches. Each figure is
printed with its goal and "met" or "NOT met"; the last line is the time."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "casetable"))

import make_wad  # noqa: E402
from target_dosbox import CONFIGURATION, dosbox_argv, dosbox_environment  # noqa: E402

SIZE = 11_159_840
GOAL = 1.5
SIZE_GOALS = {"FOGFIX.COM": 5120, "LMPVIEW.COM": 6144}
# mov ax, 4C00h; int 21h
EXIT_AT_ONCE = bytes((0xB8, 0x00, 0x4C, 0xCD, 0x21))


def run_dosbox(root, program):
    drive = os.path.join(root, "C")
    with open(os.path.join(drive, "RUN.BAT"), "wb") as f:
        f.write(b"@echo off\r\n%s < IN.TXT > OUT.TXT\r\nexit\r\n" % program.encode())
    argv = dosbox_argv(os.path.join(root, "dosbox.conf"), drive, 120)
    began = time.perf_counter()
    subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=dosbox_environment(os.path.join(root, "HOME")),
                   check=True)
    return time.perf_counter() - began


def verdict(figure, goal):
    return "met" if figure <= goal else "NOT met"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("fogfix")
    parser.add_argument("lmpview")
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    for path in (args.fogfix, args.lmpview):
        name = os.path.basename(path).upper()
        size = os.path.getsize(path)
        print(f"{name}: {size:,} bytes (goal at most {SIZE_GOALS[name]:,}: "
              f"{verdict(size, SIZE_GOALS[name])})")
    if shutil.which("dosbox") is None:
        sys.exit("dosbox is not installed")

    with tempfile.TemporaryDirectory(prefix="dosbench-") as root:
        drive = os.path.join(root, "C")
        os.makedirs(drive)
        os.makedirs(os.path.join(root, "HOME"))
        with open(os.path.join(root, "dosbox.conf"), "w") as f:
            f.write(CONFIGURATION)
        shutil.copyfile(args.fogfix, os.path.join(drive, "FOGFIX.COM"))
        with open(os.path.join(drive, "EXIT.COM"), "wb") as f:
            f.write(EXIT_AT_ONCE)
        with open(os.path.join(drive, "IN.TXT"), "wb") as f:
            f.write(b"yes\r\n")
        archive = os.path.join(drive, "doom.wad")
        start, names = make_wad.bench(archive, SIZE)
        print(f"archive: {SIZE:,} bytes, examined from {start:,}, last name at {names[-1]:,}")

        fogfix_times, exit_times = [], []
        for _ in range(args.runs):
            with open(archive, "r+b") as f:
                for offset in names:
                    f.seek(offset)
                    f.write(b"BAL3")
            fogfix_times.append(run_dosbox(root, "FOGFIX"))
            with open(os.path.join(drive, "OUT.TXT"), "rb") as f:
                if not f.read().startswith(b"Patch successful!\r\n"):
                    sys.exit("FOGFIX.COM did not patch the archive")
            exit_times.append(run_dosbox(root, "EXIT"))

    fogfix, empty = statistics.median(fogfix_times), statistics.median(exit_times)
    print(f"DOSBox running FOGFIX.COM: median {fogfix:.3f} s of {args.runs} runs")
    print(f"DOSBox running a program that exits at once: median {empty:.3f} s of {args.runs} runs")
    print(f"FOGFIX.COM under DOSBox / DOSBox alone: {fogfix / empty:.2f} "
          f"(goal at most {GOAL}: {verdict(fogfix / empty, GOAL)})")


if __name__ == "__main__":
    main()

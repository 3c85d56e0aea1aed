"""Puts the exit statuses of the main README into a distribution's README,
so that the table is written once and no copy of it can fall behind.

  python3 exit_statuses.py README.md dos|windows TEMPLATE OUTPUT

The table is the one under the README's heading "Exit statuses in scripts
and batch files", with the columns Program, Status and Meaning. A meaning
that begins "on MS-DOS," or "on Windows," holds for that system alone and
goes only into its README. The line {EXIT_STATUSES} of TEMPLATE becomes the
table as plain text, each program named once, and `code` becomes "code"."""

import re
import sys
import textwrap

HEADING = "## Exit statuses in scripts and batch files"
COLUMNS = ["Program", "Status", "Meaning"]
PLACEHOLDER = "{EXIT_STATUSES}"
SYSTEMS = {"dos": "on MS-DOS, ", "windows": "on Windows, "}

WIDTH = 78
PROGRAM_AT, STATUS_AT, MEANING_AT = 2, 13, 18


def cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def table(readme):
    """[(program, status, meaning)] of the README's table, in its order."""
    lines = readme.splitlines()
    try:
        at = lines.index(HEADING)
    except ValueError:
        sys.exit(f"exit_statuses: the README has no heading {HEADING!r}")
    while at < len(lines) and not lines[at].startswith("|"):
        at += 1
    if at == len(lines) or cells(lines[at]) != COLUMNS:
        sys.exit(f"exit_statuses: no table of {', '.join(COLUMNS)} under {HEADING!r}")
    rows = []
    for line in lines[at + 2:]:
        if not line.startswith("|"):
            break
        row = cells(line)
        if len(row) != len(COLUMNS):
            sys.exit(f"exit_statuses: a row of {len(row)} cells: {line!r}")
        rows.append(tuple(re.sub(r"`([^`]*)`", r'"\1"', cell) for cell in row))
    return rows


def for_system(rows, system):
    """The rows that hold on system, without the words that say so."""
    chosen = []
    for program, status, meaning in rows:
        other = [prefix for name, prefix in SYSTEMS.items()
                 if name != system and meaning.startswith(prefix)]
        if other:
            continue
        own = SYSTEMS[system]
        if meaning.startswith(own):
            meaning = meaning[len(own)].upper() + meaning[len(own) + 1:]
        chosen.append((program, status, meaning))
    return chosen


def text(rows):
    lines = []
    previous = None
    for program, status, meaning in rows:
        start = " " * PROGRAM_AT + (program if program != previous else "")
        start = start.ljust(STATUS_AT) + status
        previous = program
        if len(start) < MEANING_AT:
            first = start.ljust(MEANING_AT)
        else:
            lines.append(start)
            first = " " * MEANING_AT
        lines += textwrap.wrap(meaning, WIDTH, initial_indent=first,
                               subsequent_indent=" " * MEANING_AT, break_on_hyphens=False)
    return "\n".join(lines)


def main():
    if len(sys.argv) != 5 or sys.argv[2] not in SYSTEMS:
        sys.exit(f"usage: {sys.argv[0]} README.md {{{','.join(SYSTEMS)}}} TEMPLATE OUTPUT")
    readme, system, template, output = sys.argv[1:]
    with open(readme, encoding="utf-8") as f:
        rows = for_system(table(f.read()), system)
    with open(template, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if lines.count(PLACEHOLDER) != 1:
        sys.exit(f"exit_statuses: {template} must hold the line {PLACEHOLDER} once")
    lines[lines.index(PLACEHOLDER)] = text(rows)
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())

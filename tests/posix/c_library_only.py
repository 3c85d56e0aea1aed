"""The host programs need the C library alone: the dynamic section of each
program names one library, the C library, and no C++ runtime, libm or
libgcc_s, which would cost every run their loading and symbol resolution.

  python3 c_library_only.py READELF PROGRAM...

READELF may be empty, and is then looked for on the PATH; without one the
test is skipped.
"""

import re
import shutil
import subprocess
import sys

SKIPPED = 77
NEEDED = re.compile(rb"\(NEEDED\)\s+Shared library: \[([^\]]+)\]")
C_LIBRARY = re.compile(rb"libc\.so(\.[0-9]+)*")


def needed_libraries(readelf, program):
    dynamic = subprocess.run([readelf, "--dynamic", program], check=True,
                             stdout=subprocess.PIPE).stdout
    return NEEDED.findall(dynamic)


def main():
    readelf = sys.argv[1] or shutil.which("readelf")
    if not readelf:
        print("no readelf here")
        return SKIPPED
    problems = []
    for program in sys.argv[2:]:
        needed = needed_libraries(readelf, program)
        if len(needed) != 1 or not C_LIBRARY.fullmatch(needed[0]):
            problems.append(f"{program} needs {[name.decode() for name in needed]}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

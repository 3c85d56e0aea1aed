"""The release the programs say they are, as the top CMakeLists.txt names it."""

import os
import re

_CMAKELISTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                           "CMakeLists.txt")

with open(_CMAKELISTS) as _f:
    VERSION = re.search(r"^\s*VERSION\s+(\d+\.\d+\.\d+)", _f.read(), re.MULTILINE).group(1)


def version_text(program):
    """What --version writes, with the host's line ends."""
    return (f"{program} (lmpview-fogfix) {VERSION}\n"
            "Copyright (c) 2026 the lmpview and fogfix authors. MIT License.\n").encode()


def crlf(text):
    """A text that a program words itself, outside its dialogue, as MS-DOS
    and Windows have it: with CR LF where the host's lines end in LF."""
    return text.replace(b"\n", b"\r\n")

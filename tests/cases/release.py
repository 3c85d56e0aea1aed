"""The release the programs say they are, as the top CMakeLists.txt names it."""

import os
import re

_CMAKELISTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                           "CMakeLists.txt")

with open(_CMAKELISTS) as _f:
    VERSION = re.search(r"^\s*VERSION\s+(\d+\.\d+\.\d+)", _f.read(), re.MULTILINE).group(1)

# Where MS-DOS and Windows programs take /? as a request for their usage;
# a POSIX program takes it for one more argument it ignores.
ONLY_WHERE_SLASH_ASKS = {"host": "/? is an ordinary argument on POSIX, and ignored"}

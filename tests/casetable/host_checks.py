"""What the host-only checks of lmpview and fogfix share: a check that
fails says why, one that this host cannot make is skipped with the reason,
and the file size limit a check puts on the program it starts."""

import os
import resource
import sys

SKIPPED = 77
# More than a sparse file of a few GiB keeps on a disk, and far less than
# the file itself.
MOST_SPARSE_BYTES = 2**26


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def skip(reason):
    print(f"skipped: {reason}")
    sys.exit(SKIPPED)


def skip_unless_sparse(path, what):
    if os.stat(path).st_blocks * 512 > MOST_SPARSE_BYTES:
        skip(f"this file system does not keep the {what} sparse")


def file_size_limited(size):
    """For preexec_fn: the started program may write no file past size bytes."""
    return lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))

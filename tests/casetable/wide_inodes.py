"""A folder whose inode numbers do not fit in 32 bits, for the host programs.

It is an overlay whose lower layer lies on a file system of its own: with
the overlay's xino feature every inode number it shows for that layer has
high bits set, in stat and in the folder's entries alike, and keeps it when
a file is opened for writing and copied up. Mounting needs root; the mounts
are made in a mount namespace of this process's own, so they end with it
whatever happens to the test."""

import contextlib
import ctypes
import os
import shutil
import tempfile

CLONE_NEWNS = 0x00020000
MS_REC = 0x4000
MS_PRIVATE = 0x40000
MNT_DETACH = 2

_libc = ctypes.CDLL(None, use_errno=True)
_own_namespace = False


class Unavailable(Exception):
    """Why no such folder can be made here."""


def _call(name, *arguments):
    if getattr(_libc, name)(*arguments) != 0:
        number = ctypes.get_errno()
        raise Unavailable(f"{name}: {os.strerror(number)}")


def _text(value):
    return None if value is None else value.encode()


def _mount(source, target, kind, flags=0, options=None):
    _call("mount", _text(source), _text(target), _text(kind), ctypes.c_ulong(flags),
          _text(options))


def _enter_own_namespace():
    global _own_namespace
    if not _own_namespace:
        if os.geteuid() != 0:
            raise Unavailable("mounting an overlay needs root")
        _call("unshare", CLONE_NEWNS)
        _mount(None, "/", None, MS_REC | MS_PRIVATE)
        _own_namespace = True


def _lay_out(folder, files):
    os.mkdir(folder)
    for name, content in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(content)


def _check_wide(folder):
    """Every entry, and the folder itself, beyond 2**32 in stat and readdir."""
    numbers = [os.stat(folder).st_ino]
    for entry in os.scandir(folder):
        numbers += [entry.inode(), entry.stat(follow_symlinks=False).st_ino]
    if min(numbers) < 2**32:
        raise Unavailable("the overlay's inode numbers fit in 32 bits here (no xino)")


@contextlib.contextmanager
def folder_holding(files):
    """Yields a folder that holds files (name -> bytes), on an overlay whose
    inode numbers are all beyond 2**32; raises Unavailable where none can
    be made here."""
    _enter_own_namespace()
    base = tempfile.mkdtemp(prefix="wide-inodes-")
    lower, writable, merged = (os.path.join(base, name) for name in ("lower", "rw", "merged"))
    mounted = []
    try:
        for point in (lower, writable, merged):
            os.mkdir(point)
        for point in (lower, writable):
            _mount("tmpfs", point, "tmpfs", options="size=16m")
            mounted.append(point)
        for layer in ("upper", "scratch"):
            os.mkdir(os.path.join(writable, layer))
        _lay_out(os.path.join(lower, "GAME"), files)
        layers = f"lowerdir={lower},upperdir={writable}/upper,workdir={writable}/scratch"
        _mount("overlay", merged, "overlay", options=layers + ",xino=on")
        mounted.append(merged)
        folder = os.path.join(merged, "GAME")
        _check_wide(folder)
        yield folder
    finally:
        for point in reversed(mounted):
            _libc.umount2(point.encode(), MNT_DETACH)
        shutil.rmtree(base, ignore_errors=True)

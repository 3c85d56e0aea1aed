"""FAT diskette images, filled and read back with mtools.

The image a test boots is always a copy: the boot diskette it comes from
stays as it was. mtools is told to write no long names, so that the
directory holds nothing a DOS kernel without them would not write itself."""

import os
import re
import shutil
import subprocess

TOOLS = ("mcopy", "mmd", "mattrib", "mdir")
ENVIRONMENT = dict(os.environ, MTOOLS_NO_VFAT="1", MTOOLS_SKIP_CHECK="1")


def mkfs_fat():
    """mkfs.fat, which an ordinary user's PATH may leave out."""
    return shutil.which("mkfs.fat") or shutil.which("mkfs.fat", path="/usr/sbin:/sbin")


def unavailable(blank_images=False):
    """Why images cannot be filled (and, with blank_images, made) here, or None."""
    for tool in TOOLS:
        if shutil.which(tool) is None:
            return f"{tool} is not installed (Debian package mtools)"
    if blank_images and mkfs_fat() is None:
        return "mkfs.fat is not installed (Debian package dosfstools)"
    return None


def _mtools(*argv):
    subprocess.run(argv, env=ENVIRONMENT, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)


def dos_path(path):
    """mtools' name of a path on the image, from a DOS one such as \\IO\\1.IN."""
    return "::" + path.replace("\\", "/").lstrip("/")


class Diskette:
    def __init__(self, image):
        self.image = image

    @classmethod
    def copy_of(cls, boot_image, image):
        shutil.copyfile(boot_image, image)
        os.chmod(image, 0o644)
        return cls(image)

    @classmethod
    def blank(cls, image, kilobytes=1440):
        subprocess.run([mkfs_fat(), "-C", image, str(kilobytes)], check=True,
                       stdout=subprocess.DEVNULL)
        return cls(image)

    def put(self, path, content):
        """Writes content to path (a DOS path), replacing what was there."""
        folder = os.path.dirname(self.image)
        scratch = os.path.join(folder, ".put")
        with open(scratch, "wb") as f:
            f.write(content)
        try:
            _mtools("mcopy", "-o", "-i", self.image, scratch, dos_path(path))
        finally:
            os.remove(scratch)

    def put_tree(self, folder):
        """Copies a host folder's files and folders into the root."""
        entries = [os.path.join(folder, name) for name in sorted(os.listdir(folder))]
        if entries:
            _mtools("mcopy", "-s", "-o", "-i", self.image, *entries, "::")

    def fill(self):
        """Takes up all the room left with one file, \\FILL."""
        listing = subprocess.run(["mdir", "-i", self.image, "::"], env=ENVIRONMENT, check=True,
                                 stdout=subprocess.PIPE).stdout
        free = re.search(rb"([\d ]+) bytes free", listing).group(1)
        self.put("\\FILL", bytes(int(free.replace(b" ", b""))))

    def make_folder(self, path):
        _mtools("mmd", "-i", self.image, dos_path(path))

    def make_read_only(self, path):
        _mtools("mattrib", "-i", self.image, "+r", dos_path(path))

    def get(self, path):
        """The bytes of a file on the image, or None when there is none."""
        result = subprocess.run(["mcopy", "-n", "-i", self.image, dos_path(path), "-"],
                                env=ENVIRONMENT, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL)
        return result.stdout if result.returncode == 0 else None

    def get_tree(self, folder):
        """Copies every file and folder of the image into a host folder."""
        os.makedirs(folder, exist_ok=True)
        _mtools("mcopy", "-s", "-n", "-i", self.image, "::*", folder)

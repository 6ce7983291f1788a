"""A small real disk for the tests of a full disk: a tmpfs of a given size mounted on a folder
of its own (as the super-user; `Unmountable` where the mount is refused), always unmounted and
removed at the end, and a filler file that takes its room."""

import errno
import os
import subprocess
import sys
import tempfile
import time

from videoklub_files import WorkFolder, check


class Unmountable(Exception):
    pass


def free_bytes(path):
    info = os.statvfs(path)
    return info.f_bavail * info.f_frsize


class SmallDisk(WorkFolder):
    """A tmpfs of `size` bytes on a folder of its own; unmounted and removed at the end."""

    def __init__(self, size, prefix):
        # The folder and the mount come with the `with`, so that the end always unmounts.
        self.size = size
        self.prefix = prefix

    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix=self.prefix)
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d,mode=0755" % self.size,
                                 "tmpfs", self.path], capture_output=True, text=True)
        if result.returncode != 0:
            os.rmdir(self.path)
            raise Unmountable("mount -t tmpfs was refused: %s" % result.stderr.strip())
        return self

    def __exit__(self, *exc):
        # The tmux server's children may still be leaving the folder when the session has
        # ended: the unmount is tried again for a while, and at last detached lazily, so that
        # no mount is ever left behind.
        deadline = time.monotonic() + 10
        while subprocess.run(["umount", self.path], capture_output=True).returncode != 0:
            if time.monotonic() > deadline:
                subprocess.run(["umount", "-l", self.path], check=True)
                break
            time.sleep(0.05)
        os.rmdir(self.path)
        return False

    def names(self):
        return sorted(name for name in os.listdir(self.path) if name != "Kopije")

    def fill(self, leave=0):
        """A filler file that takes the disk's room but `leave` bytes (whole pages)."""
        with open(os.path.join(self.path, "filler"), "wb") as f:
            room = free_bytes(self.path) - leave
            try:
                while room > 0:
                    room -= f.write(b"\xff" * min(room, 1 << 16))
                    f.flush()
            except OSError as error:
                check(error.errno == errno.ENOSPC, "the filler: %s" % error)

    def fill_up(self):
        """A filler file that takes all the disk's room, written until the disk says it is
        full."""
        with open(os.path.join(self.path, "filler"), "wb") as f:
            try:
                while True:
                    f.write(b"\xff" * (1 << 16))
                    f.flush()
            except OSError as error:
                check(error.errno == errno.ENOSPC, "the filler: %s" % error)
        check(free_bytes(self.path) == 0, "the disk still has room")

    def free_filler(self):
        os.unlink(os.path.join(self.path, "filler"))


def skip_unless_mountable(size, prefix):
    """Ends the test as skipped (status 77) unless a small disk can be mounted here."""
    if os.geteuid() != 0:
        print("skipped: mounting a small tmpfs needs the super-user")
        sys.exit(77)
    try:
        with SmallDisk(size, prefix):
            pass
    except Unmountable as error:
        print("skipped: %s" % error)
        sys.exit(77)

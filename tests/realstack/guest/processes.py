"""The guests' processes by name."""

import os


def process_pid(name: bytes):
    """The pid of a process whose program is called `name`, or None."""
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                    if os.path.basename(cmdline.read().split(b"\0")[0]) == name:
                        return int(entry)
            except OSError:
                pass
    return None

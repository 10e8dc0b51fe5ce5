"""The flag files through which the station, the device and the host take
turns: files in the shared folder /mnt, each written whole."""

import os

from program_driver import wait_for


def flag(name):
    return os.path.exists(f"/mnt/{name}")


def say(name, text=""):
    with open(f"/mnt/{name}.tmp", "w") as out:
        out.write(text)
    os.rename(f"/mnt/{name}.tmp", f"/mnt/{name}")


def await_flag(name, timeout=60):
    wait_for(lambda: flag(name), name, timeout, step=0.1)

"""The adb that the bench tools start, as the tests stand in for it: one that
notes each command line it is given, or none to be found at all."""

import os
from pathlib import Path


def recording_adb(tmp_path: Path) -> Path:
    """A folder holding an `adb` that appends its arguments to
    tmp_path/adb.log, one line per start."""
    tools = tmp_path / "tools"
    tools.mkdir(exist_ok=True)
    adb = tools / "adb"
    adb.write_text(f'#!/bin/sh\necho "$*" >> "{tmp_path / "adb.log"}"\n')
    adb.chmod(0o755)
    return tools


def with_recording_adb(env: dict, tmp_path: Path) -> dict:
    """`env` with the fake adb of recording_adb() first on its PATH."""
    env["PATH"] = f"{recording_adb(tmp_path)}{os.pathsep}{env.get('PATH', '/usr/bin:/bin')}"
    return env


def without_adb(env: dict, tmp_path: Path) -> dict:
    """`env` with a PATH on which no adb can be found, whatever this machine
    has installed (the command interpreter is started by its full path)."""
    empty = tmp_path / "no-tools"
    empty.mkdir(exist_ok=True)
    env["PATH"] = str(empty)
    return env

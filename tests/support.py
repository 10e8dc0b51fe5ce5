"""Running the built programs as the operator would: scripted standard input,
the exact GBK bytes of standard output, the exit code and the simulator's
call trace."""

import os
import re
import subprocess
import time
from dataclasses import dataclass, field
from pathlib import Path

from program_driver import Driven, wait_for
from trace_records import read_trace

ROOT = Path(__file__).resolve().parents[1]
BIN = Path(os.environ.get("BENCHRIG_BIN", ROOT / "build" / "host" / "bin"))
TIMEOUT = 60
# The four programs, the bench tools among them.
BENCH_TOOLS = ["benchrig_near", "benchrig_far", "benchrig_jog"]
PROGRAMS = ["btpair"] + BENCH_TOOLS

# Every setting the programs read, as the settings table lists them.
SIM_VARIABLES = tuple(re.findall(r"^BENCHRIG_SETTING\((\w+),", (
    ROOT / "platform" / "env_settings" / "settings_table.h").read_text(), re.M))


def gbk(text: str) -> bytes:
    return text.encode("gbk")


def error_lines(raw: bytes) -> list:
    """What a GBK build wrote to standard error, line by line."""
    return raw.decode("gbk").splitlines()


def lines(*texts: str, end: str = "\n") -> bytes:
    """GBK bytes of whole lines, each ending with `end`."""
    return b"".join(gbk(t) + end.encode() for t in texts)


@dataclass
class Run:
    stdout: bytes
    stderr: bytes
    returncode: int
    trace: list = field(default_factory=list)

    def calls(self, name):
        return [entry for entry in self.trace if entry["call"] == name]

    def call_names(self):
        return [entry["call"] for entry in self.trace]


def clean_env(**settings) -> dict:
    """This environment without any of the simulated platform's settings,
    then `settings` (None: left out)."""
    env = {k: v for k, v in os.environ.items() if k not in SIM_VARIABLES}
    env.update({k: str(v) for k, v in settings.items() if v is not None})
    return env


def program_env(tmp_path: Path, **settings) -> dict:
    """The environment of a run: this one without any simulator settings,
    then no simulated waiting, a trace file in tmp_path and `settings`."""
    env = clean_env()
    env["SIM_TIME_SCALE"] = "0"
    env["SIM_TRACE"] = str(tmp_path / "trace.jsonl")
    env.update({k: str(v) for k, v in settings.items() if v is not None})
    return env


def run(argv, tmp_path: Path, stdin: bytes = b"", env=None, timeout=TIMEOUT) -> Run:
    env = env if env is not None else program_env(tmp_path)
    done = subprocess.run(argv, input=stdin, capture_output=True, env=env, timeout=timeout)
    return Run(done.stdout, done.stderr, done.returncode, read_trace(Path(env.get("SIM_TRACE", "/nonexistent"))))


@dataclass
class Head:
    """What a program printed first: its first lines with their time of
    arrival, all of standard output read so far, standard error, and the exit
    code (None when it was still running and was ended)."""
    lines: list
    stdout: bytes
    stderr: bytes
    returncode: object

    def texts(self, encoding="utf-8"):
        return [line.decode(encoding).rstrip("\r\n") for _, line in self.lines]


def first_lines(argv, count: int, env: dict, timeout=TIMEOUT, end=b"\n", may_end=False) -> Head:
    """Starts a program with no input, reads its first `count` output lines
    and ends it. A program that ends sooner fails the test, unless `may_end`."""
    program = Driven(argv, env, timeout=timeout)
    program.end_input()
    stamps = []
    deadline = time.monotonic() + timeout
    while len(stamps) < count and program.expect(end, max(0.0, deadline - time.monotonic())):
        stamps.append(time.monotonic())
    ended = program.child.flag_eof
    if ended:
        code = program.finish()
        err = program.stderr
    else:
        # A program ended here keeps all it wrote before, not what the
        # ending makes it write: one that was just exiting by itself may be
        # cut short in a sanitizer's exit check, which then complains.
        err = program.stderr_written()
        code = program.kill()
    out = program.seen
    received = [(stamp, line + end) for stamp, line in zip(stamps, out.split(end))]
    if len(received) < count and not ended:
        raise TimeoutError(f"only {len(received)} of {count} lines within {timeout} s: {out!r}")
    if ended and len(received) < count and not may_end:
        raise AssertionError(f"the program ended after {out!r} with {code}")
    return Head(received, out, err, code if ended else None)


def windows_path(path: Path) -> str:
    """`path` as a Windows program under Wine sees it (drive Z: is /)."""
    return "Z:" + str(path).replace("/", "\\")


def written_lines(path: Path, expected: int, timeout=20, encoding="utf-8"):
    """The lines of a file that commands started by a program write, once
    `expected` whole lines are in: the programs do not wait for their
    commands, so these may still be running when the program has ended."""
    def whole():
        text = path.read_text(encoding=encoding) if path.exists() else ""
        return text[:text.rfind("\n") + 1].splitlines()

    wait_for(lambda: len(whole()) >= expected, timeout=timeout)
    return whole()


def project_version() -> str:
    """The one version number, from project(... VERSION ...)."""
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(\S+ VERSION (\S+)", text).group(1)


def visible_last_line(screen: str) -> str:
    """What a terminal shows on the last line of `screen`: "\r" returns to
    its start, later text overwrites earlier text (a wide character taking
    two columns), "ESC [K" erases to the line's end; other escape sequences
    change nothing that is shown."""
    import unicodedata

    cells = []
    column = 0
    for token in re.findall(r"\x1b\[[0-9;?]*[A-Za-z]|[\s\S]", screen.rsplit("\n", 1)[-1]):
        if token == "\r":
            column = 0
        elif token in ("\x1b[K", "\x1b[0K"):
            del cells[column:]
        elif not token.startswith("\x1b"):
            width = 2 if unicodedata.east_asian_width(token) in "WF" or token == "…" else 1
            cells[column:column + width] = [token] + [""] * (width - 1)
            column += width
    return "".join(cells)


def copy_of_the_tree(target: Path) -> Path:
    """A copy of the project's sources at `target`, without what a build or
    git made."""
    import shutil

    ignored = shutil.ignore_patterns(".git", "build", "dist", "__pycache__", "CMakeUserPresets.json")
    return Path(shutil.copytree(ROOT, target, ignore=ignored, symlinks=True))

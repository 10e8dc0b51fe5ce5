"""What the benchmarks share with the scripts that start them: the words
they take, checked before anything is built and refused in one line with
exit code 2, named after the script (BENCHRIG_SCRIPT); and a progress line
at least every 10 s while they measure."""

import argparse
import os
import sys
import time
from pathlib import Path


class Words(argparse.ArgumentParser):
    """A parser for a benchmark's own words; the script's --bin and
    --arguments-only stay out of its help."""

    def __init__(self, description):
        super().__init__(prog=os.environ.get("BENCHRIG_SCRIPT", Path(sys.argv[0]).name), description=description,
                         formatter_class=argparse.RawDescriptionHelpFormatter)
        self.add_argument("--bin", type=Path, required=True, help=argparse.SUPPRESS)
        self.add_argument("--arguments-only", action="store_true", help=argparse.SUPPRESS)

    def error(self, message):
        self.exit(2, f"{self.prog}: {message} (see {self.prog} --help)\n")


def count(text: str) -> int:
    """A whole number from 1."""
    try:
        value = int(text)
    except ValueError:
        value = 0
    if value < 1:
        raise argparse.ArgumentTypeError(f"{text!r} is not a whole number from 1")
    return value


class Progress:
    """Says what is being measured, at most every `every` seconds."""

    def __init__(self, every=10.0):
        self.every, self.last = every, time.monotonic()

    def say(self, text: str):
        if time.monotonic() - self.last >= self.every:
            print(f"  ... {text}", flush=True)
            self.last = time.monotonic()

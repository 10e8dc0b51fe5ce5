"""The tests' own reading of a program that is ended early: what it wrote
to standard error before the output lines read is all there, however far
behind the thread that reads standard error is."""

import sys
import time

from program_driver import Driven
from support import clean_env, first_lines

# More than a pipe holds on standard error, then one output line, and the
# program waits to be ended.
WRITER = """
import sys, time
for number in range(8000):
    sys.stderr.write(f"line {number:05}\\n")
sys.stderr.flush()
print("done", flush=True)
time.sleep(60)
"""


def whole(written: bytes) -> bool:
    lines = written.splitlines()
    return len(lines) == 8000 and lines[-1] == b"line 07999"


def test_what_was_written_before_the_lines_read_is_kept_whole():
    head = first_lines([sys.executable, "-c", WRITER], 1, clean_env())
    assert head.lines[0][1] == b"done\n" and head.returncode is None
    assert whole(head.stderr)


def test_a_reader_far_behind_is_waited_for():
    # A reader slowed at every line, as one kept from running on a busy
    # machine is.
    program = Driven([sys.executable, "-c", WRITER], clean_env(), on_error_line=lambda line: time.sleep(0.0001))
    try:
        assert program.expect(b"done\n")
        assert whole(program.stderr_written())
    finally:
        program.kill()

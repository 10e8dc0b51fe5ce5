"""Driving a program as a person would, with pexpect: wait for what it
shows, type, read on to its end; and waiting for what no program's output
tells. One driver for every way the tests start a program, on the host and
in the real-stack guests (which get a copy):

  Driven(argv, env)                   its output on a pipe, its standard
                                      error on a pipe of its own, gathered
                                      line by line as it comes (`stderr`,
                                      `errors`, `on_error_line`)
  Driven(argv, env, terminal="all")   on a pseudo-terminal of its own that is
                                      its controlling one, as an operator
                                      starts it in a terminal window
  Driven(argv, env, terminal="stderr")
                                      only its standard error a terminal (not
                                      the controlling one); its input and
                                      output pipes

`seen` is all that was read of what the driver follows (the output, or the
terminal): what expect() matched and what came before, in order. With only
standard error a terminal, the output can be followed too (`output`)."""

import array
import fcntl
import io
import os
import pty
import select
import subprocess
import termios
import threading
import time

import pexpect
import pexpect.fdpexpect


class Driven:
    def __init__(self, argv, env, terminal=None, timeout=30, preexec_fn=None, on_error_line=None, cwd=None):
        self._error_lines = []
        # The reader takes a chunk from the pipe and keeps it under this
        # lock: holding it, what the pipe still has is all that is unread.
        self._error_lock = threading.Lock()
        self._error_chunks = []
        self._errors_ended = False
        # When the program's side was seen to end (time.monotonic()).
        self.ended = None
        self._log = io.BytesIO()
        self._error_reader = None
        self._terminal = terminal
        if terminal is None:
            self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE, env=env, cwd=cwd, preexec_fn=preexec_fn)
            follow = self.process.stdout.fileno()
            self._error_reader = threading.Thread(target=self._read_errors, args=(on_error_line,), daemon=True)
            self._error_reader.start()
        else:
            assert terminal in ("all", "stderr"), terminal
            follow, end = pty.openpty()

            def own_terminal():
                if terminal == "all":
                    fcntl.ioctl(0, termios.TIOCSCTTY, 0)
                if preexec_fn is not None:
                    preexec_fn()

            ends = end if terminal == "all" else subprocess.PIPE
            self.process = subprocess.Popen(argv, stdin=ends, stdout=ends, stderr=end, env=env, cwd=cwd,
                                            start_new_session=True, preexec_fn=own_terminal)
            os.close(end)
        self.child = pexpect.fdpexpect.fdspawn(follow, timeout=timeout, use_poll=True)
        self.child.logfile_read = self._log
        # With only standard error a terminal, the output pipe can be
        # followed too (expect_output).
        self._output_log = io.BytesIO()
        self._output = None
        if terminal == "stderr":
            self._output = pexpect.fdpexpect.fdspawn(self.process.stdout.fileno(), timeout=timeout, use_poll=True)
            self._output.logfile_read = self._output_log

    def _read_errors(self, on_line):
        pipe = self.process.stderr.fileno()
        partial = b""
        while True:
            select.select([pipe], [], [])
            with self._error_lock:
                chunk = os.read(pipe, 65536)
                if chunk:
                    self._error_chunks.append(chunk)
                else:
                    self._errors_ended = True
                *whole, partial = (partial + chunk).split(b"\n")
                whole = [line + b"\n" for line in whole]
                if not chunk and partial:
                    whole.append(partial)
                self._error_lines.extend(whole)
            if on_line is not None:
                for raw in whole:
                    on_line(raw.decode("utf-8", "replace"))
            if not chunk:
                return

    @property
    def stderr(self) -> bytes:
        """On pipes: what the reader has taken of the program's standard
        error so far (all of it once the program has finished)."""
        with self._error_lock:
            return b"".join(self._error_chunks)

    def stderr_written(self) -> bytes:
        """On pipes: all that the program has written to standard error up
        to now, waiting for the reader to take what is still in the pipe."""
        pipe = self.process.stderr.fileno()
        unread = array.array("i", [0])
        while True:
            with self._error_lock:
                if self._errors_ended:
                    return b"".join(self._error_chunks)
                fcntl.ioctl(pipe, termios.FIONREAD, unread, True)
                if unread[0] == 0:
                    return b"".join(self._error_chunks)
            time.sleep(0.002)

    @property
    def errors(self) -> list:
        """Its whole lines as UTF-8 text."""
        with self._error_lock:
            return [line.decode("utf-8", "replace") for line in self._error_lines]

    @property
    def seen(self) -> bytes:
        return self._log.getvalue()

    def expect(self, wanted, timeout=-1) -> bool:
        """Reads until `wanted` (bytes, or a list: any of them) shows: True;
        False when the program's side ends first or `timeout` passes (the
        driver's own when not given)."""
        if self.child.flag_eof:
            return False
        wanted = wanted if isinstance(wanted, list) else [wanted]
        found = self.child.expect_exact(wanted + [pexpect.EOF, pexpect.TIMEOUT], timeout=timeout)
        if found == len(wanted) and self.ended is None:
            self.ended = time.monotonic()
        return found < len(wanted)

    @property
    def output(self) -> bytes:
        """With only standard error a terminal: what expect_output() read of
        the output."""
        return self._output_log.getvalue()

    def expect_output(self, wanted: bytes, timeout=-1) -> bool:
        """With only standard error a terminal: reads the output until
        `wanted` shows (True), or it ends or `timeout` passes (False)."""
        found = self._output.expect_exact([wanted, pexpect.EOF, pexpect.TIMEOUT], timeout=timeout)
        return found == 0

    def type(self, keys: bytes):
        """Types `keys`: on the terminal, or into the input pipe."""
        if self._terminal == "all":
            os.write(self.child.child_fd, keys)
            return
        try:
            self.process.stdin.write(keys)
            self.process.stdin.flush()
        except BrokenPipeError:
            pass

    def end_input(self):
        """Closes the input pipe: the end of the program's input."""
        try:
            self.process.stdin.close()
        except BrokenPipeError:
            pass

    def pipe_through(self, typed: bytes, timeout=60):
        """With only standard error a terminal: writes `typed` to the input,
        reads the output to its end, the terminal meanwhile; that output and
        the exit code."""
        reader = threading.Thread(target=self.expect, args=([], timeout))
        reader.start()
        out, _ = self.process.communicate(typed, timeout=timeout)
        reader.join()
        return out, self.finish(timeout)

    def finish(self, timeout=60) -> int:
        """Reads on until the program has ended and nothing more comes (a
        helper of the program may hold its terminal open after it); killed
        after `timeout`. Its exit code."""
        deadline = time.monotonic() + timeout
        while not self.child.flag_eof:
            before = len(self.seen)
            self.expect([], 0.2)
            if self.process.poll() is not None and len(self.seen) == before:
                break
            if time.monotonic() > deadline:
                self.process.kill()
                break
        code = self.process.wait()
        if self.ended is None:
            self.ended = time.monotonic()
        if self._error_reader is not None:
            # A helper that the program started (a Wine process that brings
            # up the prefix's services) may hold standard error open after
            # the program's end: what it wrote until then is the program's.
            self._error_reader.join(max(1.0, deadline - time.monotonic()))
        # The terminal's end is the driver's; the pipes are the process's.
        if self._terminal is not None:
            self.child.close()
        for pipe in (self.process.stdin, self.process.stdout, self.process.stderr):
            if pipe is not None and not pipe.closed:
                try:
                    pipe.close()
                except BrokenPipeError:
                    pass
        return code

    def running(self) -> bool:
        return self.process.poll() is None

    def kill(self) -> int:
        """Ends the program where it stands."""
        self.process.kill()
        return self.finish(5)


def wait_for(condition, what=None, timeout=30, step=0.02):
    """Asks `condition()` every `step` s until it gives something true, and
    returns that. After `timeout` s it raises TimeoutError(`what`); with
    `what` None it returns what `condition()` gave last."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result or time.monotonic() >= deadline:
            if not result and what is not None:
                raise TimeoutError(what)
            return result
        time.sleep(step)


def retried(call, exceptions, timeout, step=0.2):
    """What `call()` returns once it does not raise one of `exceptions`;
    the last of them once `timeout` s have passed."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            return call()
        except exceptions:
            if time.monotonic() > deadline:
                raise
        time.sleep(step)

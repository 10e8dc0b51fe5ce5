"""The guests' one way of waiting for something that no event tells: ask
again until it holds, or until a limit."""

import time


def wait_for(condition, what, timeout, step=0.1):
    """Asks `condition()` every `step` s until it gives something true, and
    returns that; after `timeout` s raises TimeoutError(`what`)."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise TimeoutError(what)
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

"""Bounded waits: a condition polled until it holds or its time runs out, never a fixed sleep."""

import time

POLL_SECONDS = 0.05


def wait_until(seconds, condition, *args):
    """Polls condition(*args) until it returns something true, and returns that; returns None
    when it has not within the given seconds."""
    deadline = time.monotonic() + seconds
    while True:
        found = condition(*args)
        if found:
            return found
        if time.monotonic() >= deadline:
            return None
        time.sleep(POLL_SECONDS)

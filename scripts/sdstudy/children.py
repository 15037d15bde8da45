"""Programs the tool starts end with it, however it ends.

A signal the tool receives is passed on to the program that runs (run.Signals); a tool
killed outright (kill -9, the OOM killer) cannot pass anything on, so on Linux each child
asks the kernel to send it SIGKILL when its parent ends (prctl PR_SET_PDEATHSIG), set
between fork and exec. The parent may have ended before the child asked: it checks that
its parent is still the one that started it, and ends at once when not.
"""
import ctypes
import ctypes.util
import os
import signal
import sys

PR_SET_PDEATHSIG = 1  # <linux/prctl.h>


def _prctl():
    """libc's prctl, loaded before any fork (nothing is loaded in the child); None off
    Linux or when it cannot be found."""
    if not sys.platform.startswith("linux"):
        return None
    try:
        libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6", use_errno=True)
        return libc.prctl
    except (OSError, AttributeError):
        return None


PRCTL = _prctl()


def end_with_parent():
    """The preexec_fn of a child that is to end with this process (None where the system
    has no such request)."""
    if PRCTL is None:
        return None
    parent = os.getpid()

    def setup():
        PRCTL(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)
        if os.getppid() != parent:  # the parent ended before the request: end now
            os._exit(1)

    return setup

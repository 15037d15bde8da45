"""Temporaries a killed run or store left behind, removed by the next run that finds them.

A temporary is named ".<what>.<pid>.<random>": what it stands for (a cache key, the
manifest), the id of the process that made it, and tempfile's random part. One is stale
when it is older than the run that finds it and its process is no longer alive, or,
whatever its name, older than a day (a process id may be reused; a temporary of an
older version of the tool has none).
"""
import os
import shutil

STALE_SECONDS = 86400  # a day: no store or manifest write lasts that long


def prefix(what):
    """The start of the name of a temporary standing for `what`, made by this process."""
    return f".{what}.{os.getpid()}."


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True  # another user's process
    return True


def is_stale(path, what, started):
    """Whether the temporary at `path`, named for `what`, is stale at `started` (a time)."""
    name = os.path.basename(path)
    try:
        modified = os.lstat(path).st_mtime
    except OSError:
        return False
    if started - modified > STALE_SECONDS:
        return True
    pid = name[len(f".{what}."):].split(".", 1)[0]
    return modified < started and pid.isdigit() and not alive(int(pid))


def remove_stale(directory, names_for, started):
    """Removes the stale temporaries of `directory`: `names_for(name)` says what a name
    is a temporary of (None: not a temporary). Returns the paths removed."""
    removed = []
    try:
        names = os.listdir(directory)
    except OSError:
        return removed
    for name in names:
        what = names_for(name)
        path = os.path.join(directory, name)
        if what is None or not is_stale(path, what, started):
            continue
        try:
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path)
            else:
                os.unlink(path)
            removed.append(path)
        except OSError:
            pass  # in use by someone else, or already gone: left for a later run
    return removed


def cache_temporary(name):
    """The key a cache directory's name is the temporary of (".<24 hex>.…"); None."""
    parts = name.split(".")
    if len(parts) >= 3 and parts[0] == "" and len(parts[1]) == 24 and all(
            c in "0123456789abcdef" for c in parts[1]):
        return parts[1]
    return None


def manifest_temporary(name):
    return "manifest.json" if name.startswith(".manifest.json.") else None

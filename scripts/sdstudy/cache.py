"""GOE tables computed before, kept by the key of what made them.

One cache serves every study of a user: $XDG_CACHE_HOME/sd_decayout/goe, or
~/.cache/sd_decayout/goe when that is unset (a study may name another with [cache] dir or
--cache, or run without one, --no-cache). The key covers everything that decides a table:
the deck's bytes, goe_pout's version (and its checksum for a modified build), the engine
and each engine option set.

An entry is a directory <cache>/<key>/ holding the tables, goe_pout's log, the deck, and
entry.json: the size and SHA-256 of every file, and the goe_pout version and engine that
made it. An entry is used only when entry.json reads and every file it lists is there with
its size and checksum; anything else is reported on one line naming the entry and the file,
the entry is set aside (renamed to <key>.set-aside-<n>, never deleted) and the table is
computed afresh. Storing is written beside and renamed into place, so that an interrupted
store never looks like an entry; a cache that cannot be written is a warning only.
"""
import hashlib
import json
import os
import shutil
import stat
import tempfile

from . import temporaries

ENTRY_FILE = "entry.json"
LOG_FILES = ("goe_pout.out", "goe_pout.err")
DECK_FILE = "deck"  # the deck the table was computed from, as goe_pout read it


def user_cache_dir():
    """The user's GOE cache: $XDG_CACHE_HOME/sd_decayout/goe, or ~/.cache/sd_decayout/goe
    (an XDG_CACHE_HOME that is empty or relative is ignored, as the XDG rules say)."""
    base = os.environ.get("XDG_CACHE_HOME", "")
    if not os.path.isabs(base):
        base = os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "sd_decayout", "goe")


def _owner_and_mode(st, shared_group, group=None):
    """Why a directory or file with the status `st` may have been written by someone else
    ("" when only the user, or the group of a shared cache, can have written it). Owned by
    the user (or, in a shared cache, by root with the setgid bit on the cache directory, or
    by anyone of the cache's group for an entry); writable by others, or by the group
    outside a shared cache, only with the sticky bit (nobody renames another's entry)."""
    mode = stat.S_IMODE(st.st_mode)
    mine = st.st_uid == os.geteuid()
    if group is not None:  # an entry of a shared cache: written by one of its group
        mine = mine or st.st_gid == group
    elif shared_group:  # the shared cache's own directory
        mine = (mine or st.st_uid == 0) and bool(mode & stat.S_ISGID)
    if not mine:
        if shared_group and group is None and st.st_uid in (os.geteuid(), 0):
            return f"shared but without the setgid bit (mode {mode:04o})"
        return f"owned by uid {st.st_uid}, not you"
    writers = [w for w, bit in (("group", stat.S_IWGRP), ("others", stat.S_IWOTH))
               if mode & bit and not (w == "group" and shared_group)]
    if writers and not (mode & stat.S_ISVTX and stat.S_ISDIR(st.st_mode)):
        return (f"writable by {' and '.join(writers)} (mode {mode:04o}) without the sticky "
                f"bit")
    return ""


def untrusted_path(path, shared_group=False, group=None):
    """Why `path` (the cache directory, or an entry and its files) could hold what another
    user put there; "" when it cannot. A symbolic link is judged itself and by what it
    names. As ssh and git do with their files: such a path is not used."""
    try:
        link = os.lstat(path)
        if stat.S_ISLNK(link.st_mode):
            # a link is only as trusted as its owner (its own mode is always 0777)
            if link.st_uid != os.geteuid() and link.st_uid != 0:
                return f"a symbolic link owned by uid {link.st_uid}, not you"
        st = os.stat(path)
    except OSError as e:
        return e.strerror or str(e)
    return _owner_and_mode(st, shared_group, group)


def cache_group(cache_dir):
    """The group of a shared cache's directory (entries of that group are trusted)."""
    return os.stat(cache_dir).st_gid


def engine_id(engine, options=()):
    """The engine and its options as one word for the key and the records:
    "fast", or "ensemble seed=7 max_nn=300" (options as (name, value) pairs, those set)."""
    return " ".join([engine] + [f"{name}={value}" for name, value in options])


def sha256_of(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def key_parts(deck_bytes, version, engine="", program_sha256=""):
    """What a GOE table depends on, as (name, bytes) pairs in a fixed order. `engine` is the
    engine_id(), "" for goe_pout's default engine without options: another engine or any
    option set is a part of its own; the default engine adds none, so that the keys of the
    tables goe_pout made before it had engines stay as they were."""
    parts = [("deck", deck_bytes), ("version", version.encode())]
    if engine:
        parts.append(("engine", engine.encode()))
    if program_sha256:
        parts.append(("program", program_sha256.encode()))
    return parts


def key_of(parts):
    """The entry name of a table: 24 hex digits of the SHA-256 over its key parts."""
    h = hashlib.sha256()
    first = True
    for _, value in parts:
        if not first:
            h.update(b"\0")
        h.update(value)
        first = False
    return h.hexdigest()[:24]


class Untrusted(Exception):
    """An entry that may not be used: `file` names what is wrong with it."""

    def __init__(self, file, reason):
        super().__init__(f"{file}: {reason}")
        self.file, self.reason = file, reason


def check_entry(entry, needed, version, engine, deck_bytes, shared_group=False):
    """The files of `entry` as {name: path} when it holds every file of `needed` (and its
    log) exactly as recorded, made from `deck_bytes` by `version` with `engine`, and nobody
    but the user (or the group of a shared cache) can have written it; Untrusted otherwise.
    A key is a hash: the deck kept in the entry must be the deck asked for, byte for byte."""
    group = cache_group(os.path.dirname(entry)) if shared_group else None
    problem = untrusted_path(entry, shared_group, group)
    if problem:
        raise Untrusted("", problem)
    record_path = os.path.join(entry, ENTRY_FILE)
    try:
        with open(record_path) as f:
            record = json.load(f)
        files = record["files"]
        made_by = (record["goe_pout"], record["engine"])
    except OSError as e:
        raise Untrusted(ENTRY_FILE, e.strerror or str(e)) from None
    except (ValueError, KeyError, TypeError) as e:
        raise Untrusted(ENTRY_FILE, f"not an entry record ({e})") from None
    if made_by != (version, engine):
        raise Untrusted(ENTRY_FILE, f"made by {made_by[0]} (engine {made_by[1]}), not by "
                                    f"{version} (engine {engine})")
    for name in tuple(needed) + LOG_FILES + (DECK_FILE,):
        if name not in files:
            raise Untrusted(name, "not recorded in the entry")
    for name, expected in files.items():
        path = os.path.join(entry, name)
        problem = untrusted_path(path, shared_group, group) or (
            "" if os.path.isfile(path) else "not a regular file")
        if problem:
            raise Untrusted(name, problem)
        try:
            size = os.path.getsize(path)
            if size != expected["size"]:
                raise Untrusted(name, f"{size} bytes, recorded {expected['size']}")
            if sha256_of(path) != expected["sha256"]:
                raise Untrusted(name, "its checksum is not the recorded one (altered)")
        except OSError as e:
            raise Untrusted(name, e.strerror or str(e)) from None
        except (KeyError, TypeError):
            raise Untrusted(ENTRY_FILE, f"no size and checksum of {name}") from None
    try:
        with open(os.path.join(entry, DECK_FILE), "rb") as f:
            if f.read() != deck_bytes:
                raise Untrusted(DECK_FILE, "the table of another deck (its deck is not the "
                                           "study's, byte for byte)")
    except OSError as e:
        raise Untrusted(DECK_FILE, e.strerror or str(e)) from None
    return {name: os.path.join(entry, name) for name in files}


def set_aside(entry):
    """Renames an untrusted entry out of the way; its new path, or None when it cannot."""
    for n in range(1, 1000):
        target = f"{entry}.set-aside-{n}"
        if os.path.exists(target):
            continue
        try:
            os.rename(entry, target)
            return target
        except OSError:
            return None
    return None


def make_cache_dir(cache_dir):
    """Creates the cache directory (mode 0700: the user's alone) when it is not there."""
    try:
        os.mkdir(cache_dir, 0o700)
    except FileExistsError:
        return
    except FileNotFoundError:
        os.makedirs(os.path.dirname(cache_dir), exist_ok=True)
        make_cache_dir(cache_dir)


def store(cache_dir, key, files, version, engine, shared_group=False):
    """Adds an entry of `files` ({name in the entry: source path}). Returns "stored" (also
    when another run stored the same key first) or "not stored: <reason>"."""
    temporary = None
    try:
        make_cache_dir(cache_dir)
        problem = untrusted_path(cache_dir, shared_group)
        if problem:  # made by someone else since the run began
            return f"not stored: {cache_dir}: {problem}"
        temporary = tempfile.mkdtemp(prefix=temporaries.prefix(key), dir=cache_dir)  # 0700
        if shared_group:
            os.chmod(temporary, 0o750)  # the group reads it, none but the user writes it
        record = {"goe_pout": version, "engine": engine, "files": {}}
        file_mode = 0o640 if shared_group else 0o600  # whatever the umask: nobody else writes
        for name, source in files.items():
            target = os.path.join(temporary, name)
            shutil.copyfile(source, target)
            os.chmod(target, file_mode)
            record["files"][name] = {"size": os.path.getsize(target),
                                     "sha256": sha256_of(target)}
        with open(os.path.join(temporary, ENTRY_FILE), "w") as f:
            json.dump(record, f, indent=2)
            f.write("\n")
        os.chmod(os.path.join(temporary, ENTRY_FILE), file_mode)
        os.rename(temporary, os.path.join(cache_dir, key))
        temporary = None
        return "stored"
    except OSError as e:
        if os.path.isdir(os.path.join(cache_dir, key)):
            return "stored"  # another run stored it first
        where = e.filename or cache_dir
        return f"not stored: {where}: {e.strerror or e}"
    finally:
        if temporary:
            shutil.rmtree(temporary, ignore_errors=True)

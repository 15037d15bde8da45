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
import tempfile

ENTRY_FILE = "entry.json"
LOG_FILES = ("goe_pout.out", "goe_pout.err")
DEFAULT_ENGINE = "fast"  # goe_pout's engine when none is named


def user_cache_dir():
    """The user's GOE cache: $XDG_CACHE_HOME/sd_decayout/goe, or ~/.cache/sd_decayout/goe
    (an XDG_CACHE_HOME that is empty or relative is ignored, as the XDG rules say)."""
    base = os.environ.get("XDG_CACHE_HOME", "")
    if not os.path.isabs(base):
        base = os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "sd_decayout", "goe")


def engine_id(engine=DEFAULT_ENGINE, options=()):
    """The engine and its options as one word for the key and the records:
    "fast", or "ensemble seed=7 max_nn=300" (options as (name, value) pairs, those set)."""
    return " ".join([engine] + [f"{name}={value}" for name, value in options])


def sha256_of(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def key_parts(deck_bytes, version, engine=DEFAULT_ENGINE, program_sha256=""):
    """What a GOE table depends on, as (name, bytes) pairs in a fixed order. `engine` is the
    engine_id(): another engine or any option set is a part of its own; the default engine
    without options adds none, so that the keys of the tables goe_pout made before it had
    engines stay as they were."""
    parts = [("deck", deck_bytes), ("version", version.encode())]
    if engine != DEFAULT_ENGINE:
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


def check_entry(entry, needed, version, engine):
    """The files of `entry` as {name: path} when it holds every file of `needed` (and its
    log) exactly as recorded, made by `version` with `engine`; Untrusted otherwise."""
    record_path = os.path.join(entry, ENTRY_FILE)
    try:
        with open(record_path) as f:
            record = json.load(f)
        files = record["files"]
        made_by = (record["goe_pout"], record.get("engine", DEFAULT_ENGINE))
    except OSError as e:
        raise Untrusted(ENTRY_FILE, e.strerror or str(e)) from None
    except (ValueError, KeyError, TypeError) as e:
        raise Untrusted(ENTRY_FILE, f"not an entry record ({e})") from None
    if made_by != (version, engine):
        raise Untrusted(ENTRY_FILE, f"made by {made_by[0]} (engine {made_by[1]}), not by "
                                    f"{version} (engine {engine})")
    for name in tuple(needed) + LOG_FILES:
        if name not in files:
            raise Untrusted(name, "not recorded in the entry")
    for name, expected in files.items():
        path = os.path.join(entry, name)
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


def store(cache_dir, key, files, version, engine):
    """Adds an entry of `files` ({name in the entry: source path}). Returns "stored" (also
    when another run stored the same key first) or "not stored: <reason>"."""
    temporary = None
    try:
        os.makedirs(cache_dir, exist_ok=True)
        temporary = tempfile.mkdtemp(prefix=f".{key}.", dir=cache_dir)
        record = {"goe_pout": version, "engine": engine, "files": {}}
        for name, source in files.items():
            target = os.path.join(temporary, name)
            shutil.copyfile(source, target)
            record["files"][name] = {"size": os.path.getsize(target),
                                     "sha256": sha256_of(target)}
        with open(os.path.join(temporary, ENTRY_FILE), "w") as f:
            json.dump(record, f, indent=2)
            f.write("\n")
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

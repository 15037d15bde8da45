"""The config file: read, checked against its schema, every path made absolute.

Every key the tool knows is in SCHEMA with its type and range; a key or section that is not
there is a mistake (a typo would otherwise run another study than the one configured) and
is named with the nearest known key. Every check fails with a ConfigError naming the config,
the key and the reason; nothing has run then.
"""
import difflib
import errno
import os
import re
import stat
from dataclasses import dataclass

import tomllib

from . import cache, chain, deck
from .errors import ConfigError, InputError


@dataclass(frozen=True)
class Value:
    """A config value: its type, whether it must be given, its default, its range."""
    kind: type
    required: bool = False
    default: object = None
    low: int = None
    high: int = None
    pattern: str = ""  # a str must match it entirely
    pattern_hint: str = ""


MAX_PARALLEL = 4096  # threads and MPI ranks: beyond it the OpenMP runtime itself fails

SCHEMA = {
    "study": {
        "name": Value(str, required=True, pattern=r"[A-Za-z0-9_.-]+",
                      pattern_hint="letters, digits, '.', '_', '-' only: it names the run "
                                   "directories"),
        "output_root": Value(str, required=True),
        "configurations": Value(list, required=True),
    },
    "programs": {
        "dir": Value(str, default=""),
        "threads": Value(int, default=0, low=0, high=MAX_PARALLEL),  # 0: all cores
        "mpi_ranks": Value(int, default=0, low=0, high=MAX_PARALLEL),  # 0: no mpirun
        "mpirun": Value(str, default="mpirun"),
    },
    "cache": {
        "dir": Value(str, default=""),  # "": the user's cache (cache.user_cache_dir())
        # a cache the group shares: its directory group-writable with the setgid bit,
        # owned by the user or by root; entries of the group are used
        "shared_group": Value(bool, default=False),
    },
    "goe": {
        # goe_pout --engine NAME ("": goe_pout's default). The other keys of [goe] besides
        # the decks are the engine's options, as goe_pout --list-engines lists them
        # (programs.engine_choice checks them): passed only when set.
        "engine": Value(str, default="", pattern=r"[A-Za-z0-9_-]*",
                        pattern_hint="an engine name goe_pout --list-engines lists"),
    },
    "checks": {
        # An action cell in the visited range that no line of the action table sets reads
        # S = 0 (no barrier): "warn" names the cells, "error" stops the study at that step.
        "unset_action": Value(str, default="warn", pattern=r"warn|error",
                              pattern_hint='"warn" or "error"'),
    },
}
for _k in chain.INPUTS:
    SCHEMA.setdefault(_k.section, {})[_k.key] = Value(str, default="")


FILE_KINDS = ((stat.S_ISDIR, "is a directory"), (stat.S_ISFIFO, "is a FIFO"),
              (stat.S_ISSOCK, "is a socket"), (stat.S_ISCHR, "is a character device"),
              (stat.S_ISBLK, "is a block device"))


def not_a_file(mode):
    """Why a file of `mode` is no input (a FIFO would block its reader forever); ""."""
    if stat.S_ISREG(mode):
        return ""
    return next((why for test, why in FILE_KINDS if test(mode)), "not a regular file")


def read_regular(path):
    """The bytes of the regular file at `path` (or a link to one); OSError, or ValueError
    with the reason when it is another kind of file. Opened without blocking and judged by
    what was opened, so that a FIFO put in its place meanwhile cannot hang the tool."""
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
    with os.fdopen(fd, "rb") as f:
        why = not_a_file(os.fstat(fd).st_mode)
        if why:
            raise ValueError(why)
        return f.read()


def nearest(word, known):
    """The known word `word` most likely means, or None ("action_B" -> "action_b")."""
    for k in known:
        if k.lower() == word.lower():
            return k
    close = difflib.get_close_matches(word, known, n=1, cutoff=0.6)
    if close:
        return close[0]
    # "goe_settings" -> "goe": a known word the mistaken one starts with
    starts = [k for k in known if word.lower().startswith(k.lower())]
    return max(starts, key=len) if starts else None


def suggestion(word, known, form="`{}`"):
    match = nearest(word, known)
    return f" (did you mean {form.format(match)}?)" if match else ""


class Study:
    """A config read and checked: every path absolute, every needed file there."""

    def __init__(self, path, input_dir=None, output_root=None, programs=None, cache=None,
                 default_program_dir=None, no_cache=False):
        self.path = os.path.abspath(path)
        self.data = self._load()
        self._check_keys()
        base = os.path.dirname(self.path)
        self.input_base = os.path.abspath(input_dir) if input_dir else base

        self.name = self.value("study", "name")
        root = self.value("study", "output_root")
        self.output_root = os.path.abspath(output_root) if output_root else \
            os.path.join(base, root)
        self.configurations = self._configurations()
        self.threads = self.value("programs", "threads")
        self.mpi_ranks = self.value("programs", "mpi_ranks")
        self.mpirun = self.value("programs", "mpirun")
        program_dir = self.value("programs", "dir")
        if programs:
            self.program_dir = os.path.abspath(programs)
        elif program_dir:
            self.program_dir = os.path.join(base, program_dir)
        else:
            self.program_dir = default_program_dir() if default_program_dir else ""
        self.cache_dir, self.cache_origin = self._cache(base, cache, no_cache)
        self.cache_shared = self.value("cache", "shared_group")
        # named by the user (--cache, [cache] dir): a cache that is not theirs is a mistake
        self.cache_named = self.cache_origin == "--cache" or self.cache_origin.startswith(
            "[cache] dir")
        self.engine = self.value("goe", "engine")
        self.unset_action = self.value("checks", "unset_action")
        # the engine's options as the config sets them, in its order; engine_options: those
        # in effect, in goe_pout's order, once checked against its engine list
        self.goe_schema_keys = list(SCHEMA["goe"])
        self.goe_options = {k: v for k, v in self.data.get("goe", {}).items()
                            if k not in SCHEMA["goe"]}
        self.engine_options = []
        self.engine_option_records = {}
        self.pending_warnings = []  # said once the run has begun (console and manifest)

        self.inputs = {}  # "section.key" -> absolute path; "" for a skipped optional one
        for k in chain.inputs_for(self.configurations):
            self.inputs[k.name] = self._input(k)
        self.decks = {}
        for k in chain.inputs_for(self.configurations):
            if k.section == "goe":
                self.decks[k.name] = self._deck(k)
        given = {name for name, p in self.inputs.items() if p}
        self.steps = chain.steps_for(self.configurations, given)

    def _cache(self, base, option, no_cache):
        """The GOE cache directory ("" for none) and what chose it, for the run's record."""
        configured = self.value("cache", "dir")
        if no_cache:
            return "", "--no-cache"
        if option is not None:
            if not option:
                raise ConfigError("command line", "--cache", "empty (--no-cache runs without "
                                                             "a cache)")
            return os.path.abspath(option), "--cache"
        if configured:
            return os.path.join(base, configured), f"[cache] dir of {self.path}"
        return cache.user_cache_dir(), "the user's cache, shared by every study"

    def check_cache(self):
        """Refuses a cache someone else can have written (as ssh and git do): a cache the
        user named stops the study (ConfigError) before anything runs; the user's own
        default one is left out with a warning, the tables computed and not stored."""
        if not self.cache_dir or not os.path.lexists(self.cache_dir):
            return
        problem = cache.untrusted_path(self.cache_dir, self.cache_shared)
        if not problem:
            return
        if self.cache_named:
            raise ConfigError("GOE cache", self.cache_dir,
                              f"{problem}: not used (named by {self.cache_origin})")
        self.pending_warnings.append(f"GOE cache {self.cache_dir}: {problem}: not used; the "
                                     f"GOE tables are computed and not stored")
        self.cache_dir, self.cache_origin = "", "refused: " + problem

    def error(self, key, reason):
        return ConfigError(self.path, key, reason)

    def _load(self):
        try:
            raw = read_regular(self.path)
        except OSError as e:
            raise ConfigError("config", self.path, e.strerror) from None
        except ValueError as e:
            raise ConfigError("config", self.path, f"{e} (not a regular file)") from None
        try:
            data = tomllib.loads(raw.decode("utf-8"))
        except (tomllib.TOMLDecodeError, UnicodeDecodeError) as e:
            raise ConfigError("config", self.path, f"not a TOML file: {e}") from None
        self.raw = raw
        return data

    def _check_keys(self):
        for section, table in self.data.items():
            if not isinstance(table, dict):
                if section in SCHEMA:
                    raise self.error(section, f"a section, set as a value (write [{section}] "
                                              f"and its keys)")
                homes = [f"[{s}] {section}" for s in SCHEMA if section in SCHEMA[s]]
                keys = [f"[{s}] {k}" for s in SCHEMA for k in SCHEMA[s]]
                hint = f" (did you mean `{homes[0]}`?)" if homes else suggestion(section, keys)
                raise self.error(section, "a key outside every section" + hint)
            if section not in SCHEMA:
                raise self.error(f"[{section}]", "unknown section" + suggestion(
                    section, list(SCHEMA), "`[{}]`"))
            for key in table:
                if section == "goe":
                    continue  # the engine's options: checked against goe_pout's list
                if key not in SCHEMA[section]:
                    raise self.error(f"[{section}] {key}", "unknown key" + suggestion(
                        key, list(SCHEMA[section])))

    def value(self, section, key):
        """The value of [section] key, checked against the schema."""
        rule = SCHEMA[section][key]
        table = self.data.get(section, {})
        where = f"[{section}] {key}"
        if key not in table:
            if rule.required:
                raise self.error(where, "missing")
            return rule.default
        v = table[key]
        if rule.kind is float and isinstance(v, int) and not isinstance(v, bool):
            v = float(v)  # 1 for 1.0
        if isinstance(v, bool) and rule.kind is not bool or not isinstance(v, rule.kind):
            raise self.error(where, f"expected {rule.kind.__name__}, found {v!r}")
        if rule.low is not None and not rule.low <= v <= rule.high:
            raise self.error(where, f"{v} is outside {rule.low} ... {rule.high}")
        if rule.pattern and not re.fullmatch(rule.pattern, v):
            raise self.error(where, f"'{v}' ({rule.pattern_hint})")
        return v

    def _configurations(self):
        names = self.value("study", "configurations")
        known = ", ".join(chain.CONFIGURATIONS)
        if not names:
            raise self.error("[study] configurations", f"empty (choose from {known})")
        for c in names:
            if not isinstance(c, str) or c not in chain.CONFIGURATIONS:
                hint = suggestion(c, list(chain.CONFIGURATIONS), "'{}'") \
                    if isinstance(c, str) else ""
                raise self.error("[study] configurations",
                                 f"unknown {c!r}{hint} (choose from {known})")
        return list(names)

    def _input(self, k):
        value = self.value(k.section, k.key)
        where = f"[{k.section}] {k.key}"
        if not value:
            if k.optional:
                return ""
            given = k.key in self.data.get(k.section, {})
            raise self.error(where, f"{'empty' if given else 'missing'} ({k.what})")
        full = os.path.join(self.input_base, value)
        try:
            reason = not_a_file(os.stat(full).st_mode)
        except OSError as e:
            reason = "no such file" if e.errno == errno.ENOENT else e.strerror
        if reason:
            raise self.error(where, f"{full}: {reason} ({k.what})")
        return full

    def _deck(self, k):
        path = self.inputs[k.name]
        try:
            return deck.read(path)
        except OSError as e:
            raise self.error(f"[{k.section}] {k.key}", f"{path}: {e.strerror}") from None
        except deck.DeckError as e:  # what goe_pout --check would say, before it runs
            raise InputError(f"[{k.section}] {k.key}", self.value(k.section, k.key),
                             str(e)) from None

    def wants(self, *configurations):
        return any(c in self.configurations for c in configurations)

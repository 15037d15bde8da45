"""What the suite's programs say about themselves, as data: `PROGRAM --capabilities` (its
version, release and every option it takes) and `goe_pout --list-engines` (the engines,
the default one, and each engine's options with their types, ranges and what they need).
Each is asked once per program and run; nothing is read from --help or from a message.

The [goe] keys besides `engine` and the decks are the options of the engine the config
runs, as goe_pout lists them (the config key is the option without its dashes, '-' as
'_'): their types, ranges and needs are checked here before anything runs, a mistake
naming `[goe] <key>` (status 2).
"""
import json
import math
import os
import subprocess

from . import children
from .config import suggestion
from .errors import ConfigError

ASK_SECONDS = 30  # a program answers --capabilities or --list-engines at once
FORMAT = 1  # the document format these readers know


def ask(path, option):
    """The JSON document `path option` writes on standard output; None when the program
    does not answer (it was built before the option) or writes no such document."""
    try:
        r = subprocess.run([path, option], capture_output=True, timeout=ASK_SECONDS,
                           preexec_fn=children.end_with_parent())
    except (OSError, subprocess.SubprocessError):
        return None
    if r.returncode != 0:
        return None
    try:
        document = json.loads(r.stdout.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        return None
    if not isinstance(document, dict) or document.get("format") != FORMAT:
        return None
    return document


class Programs:
    """The programs of one directory and what each says it is and takes."""

    def __init__(self, directory):
        self.directory = directory
        self._capabilities = {}
        self._engines = None

    def path(self, name):
        return os.path.join(self.directory, name)

    def capabilities(self, name):
        """The --capabilities document of `name`; ConfigError for a program built before
        it (or not of this suite)."""
        if name not in self._capabilities:
            path = self.path(name)
            document = ask(path, "--capabilities")
            if document is None or document.get("program") != name or not isinstance(
                    document.get("options"), list):
                raise ConfigError("program", path, "was built before this study tool (no "
                                                   "--capabilities): rebuild the suite")
            self._capabilities[name] = document
        return self._capabilities[name]

    def takes(self, name, option):
        """Whether `name` takes `option` (as its --capabilities lists it)."""
        return option in self.capabilities(name)["options"]

    def version(self, name):
        """The line `name --version` prints, as --capabilities gives it."""
        return str(self.capabilities(name).get("version", ""))

    def release(self, name):
        return str(self.capabilities(name).get("release", ""))

    def engines(self, goe_pout="goe_pout"):
        """goe_pout's --list-engines document."""
        if self._engines is None:
            path = self.path(goe_pout)
            document = ask(path, "--list-engines")  # asked even when not in its options
            if document is None or not isinstance(document.get("engines"), list):
                raise ConfigError("program", path, "gives no engine list (--list-engines): "
                                                   "rebuild the suite")
            self._engines = document
        return self._engines


def release_mismatches(programs, names, own_release):
    """One warning line per program of `names` whose release is not the tool's own."""
    lines = []
    for name in names:
        release = programs.release(name)
        if release != own_release:
            lines.append(f"{name} is release {release or 'unknown'}, this sd_study is "
                         f"release {own_release} (programs in {programs.directory}): "
                         f"results may differ from what this tool expects")
    return lines


# ---- the engine and its options ----------------------------------------------------------

def _range_text(record):
    low, high = record.get("min"), record.get("max")
    parts = []
    if low is not None:
        parts.append(f"> {low}" if record.get("min_exclusive") else f">= {low}")
    if high is not None:
        parts.append(f"<= {high}")
    return " and ".join(parts)


def option_value(record, value):
    """`value` of the config as the option `record` takes it; ValueError with the reason."""
    kind = record.get("type")
    if kind == "flag":
        if not isinstance(value, bool):
            raise ValueError(f"expected true or false, found {value!r}")
        return value
    if isinstance(value, bool):
        raise ValueError(f"expected {'an integer' if kind == 'integer' else 'a number'}, "
                         f"found {value!r}")
    if kind == "integer":
        if not isinstance(value, int):
            raise ValueError(f"expected an integer, found {value!r}")
    elif kind == "real":
        if not isinstance(value, (int, float)):
            raise ValueError(f"expected a number, found {value!r}")
        value = float(value)
        if not math.isfinite(value):
            raise ValueError(f"{value} is not a finite number")
    else:
        raise ValueError(f"goe_pout lists it with an unknown type {kind!r}")
    low, high = record.get("min"), record.get("max")
    below = low is not None and (value < low or record.get("min_exclusive") and value == low)
    if below or high is not None and value > high:
        raise ValueError(f"{value} is outside the range goe_pout takes ({_range_text(record)})")
    return value


def engine_choice(study, document):
    """(engine, [(key, value) set, in goe_pout's order], {key: option record}) of the config's
    [goe] section, checked against goe_pout's engine list; ConfigError naming the key."""
    engines = {e.get("name"): e for e in document["engines"] if isinstance(e, dict)}
    name = study.engine or document.get("default", "")
    if name not in engines:
        raise study.error("[goe] engine", f"'{name}': goe_pout does not run it (it has "
                                          f"{', '.join(map(str, engines)) or 'none'})")
    records = {o["key"]: o for o in engines[name].get("options", [])}
    takers = {}
    for engine, e in engines.items():
        for o in e.get("options", []):
            takers.setdefault(o["key"], []).append(engine)
    given = {}
    for key, value in study.goe_options.items():
        where = f"[goe] {key}"
        if key not in records:
            if key in takers:
                raise study.error(where, f"the engine '{name}' takes no {key} (the engines "
                                         f"that do: {', '.join(takers[key])})")
            raise study.error(where, "unknown key" + suggestion(
                key, sorted(set(takers) | set(study.goe_schema_keys))))
        try:
            given[key] = option_value(records[key], value)
        except ValueError as e:
            raise study.error(where, str(e)) from None
        if given[key] is False:
            del given[key]  # a flag set false: the option not given
    for key in given:
        for needed in records[key].get("requires", []):
            if needed not in given:
                raise study.error(f"[goe] {key}", f"needs [goe] {needed} (goe_pout takes "
                                                  f"{records[key]['flag']} only with it)")
    options = [(key, given[key]) for key in records if key in given]
    return name, options, records


def option_arguments(options, records):
    """The command-line arguments of the options set: a flag alone, others with their
    value (reals as the shortest text that reads back)."""
    arguments = []
    for key, value in options:
        record = records[key]
        arguments.append(record["flag"])
        if record["type"] != "flag":
            arguments.append(repr(value) if isinstance(value, float) else str(value))
    return arguments

"""A run: its directory, the steps of the chain run one by one, the manifest.

Each program runs in a process group of its own, so that a signal to the tool (Ctrl-C, a
batch system's SIGTERM, a closed terminal's SIGHUP) is passed on to it and the tool waits
for it to end instead of leaving it computing as an orphan. The manifest is written beside
and renamed into place after every step, so that it always says how far the run came.
"""
import csv
import datetime
import functools
import json
import math
import os
import re
import shlex
import shutil
import signal
import subprocess
import tempfile
import time

from . import cache, chain, plots
from . import deck as deck_format
from .config import ENGINE_OPTIONS
from .errors import ConfigError, InputError, Interrupted, StepError, ToolError

# Messages with which a program of the suite ends on bad input (also caught when the exit
# status is 0, as older builds gave it).
ERROR_PATTERN = re.compile(
    r"Unable to find file|Wrong format table|Something wrong in|level density is null|"
    r"exceeds the limit")
FINITE_SIZE_PATTERN = re.compile(r"finite-size warning.*x = log10\(Gamma_down/D\) > (-?[0-9.]+)")
# The evaluators' lines about the action table: a cell no line sets (the first ten, then a
# count), and a table that ends at a lower spin than the EMwidth table.
UNSET_CELL_PATTERN = re.compile(r": action cell E = (\S+) MeV, spin (\S+): set by no line")
MORE_UNSET_PATTERN = re.compile(r": and (\d+) more action cells set by no line")
SHORT_ACTION_PATTERN = re.compile(
    r"^(\S+): warning: its last line sets spin index (\d+); \S+ goes on to spin index (\d+): "
    r"spin indices (\d+) to (\d+)")
SUMMARY_PATTERN = re.compile(
    r"summary: (\d+) of (\d+) cells clamped to the GOE mesh edge, (\d+) action cells.*?, "
    r"(\d+) NaN cells")
# The trust part of an evaluator's summary line, when it reads a GOE table and writes a CSV.
TRUST_PATTERN = re.compile(
    r"; trust: (\d+) cells beyond the finite-size limit x_limit \(nn \d+, nstep \d+\), "
    r"clamped x below (\d+) above (\d+), clamped y below (\d+) above (\d+), largest lookup "
    r"error (\S+)")
FORWARDED_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


@functools.lru_cache(maxsize=None)
def help_text(program):
    """`program --help`, asked once per program and run."""
    try:
        return subprocess.run([program, "--help"], capture_output=True, text=True,
                              timeout=30).stdout
    except (OSError, subprocess.SubprocessError):
        return ""


def answers_option(program, option):
    """Whether `program --help` lists `option` (programs built before it do not)."""
    return option in help_text(program)


def version_of(program):
    try:
        return subprocess.run([program, "--version"], capture_output=True, text=True,
                              timeout=30).stdout.strip()
    except (OSError, subprocess.SubprocessError):
        return ""


def write_atomically(path, text):
    """Writes `text` beside `path` and renames it into place: `path` is never half written."""
    fd, temporary = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".",
                                     dir=os.path.dirname(path))
    try:
        with os.fdopen(fd, "w") as f:
            f.write(text)
            f.flush()
            os.fsync(f.fileno())
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise


class Signals:
    """While a run lasts, SIGINT, SIGTERM and SIGHUP are passed on to the process group of
    the program that runs; between programs they end the run at once (Interrupted)."""

    def __init__(self):
        self.child = None
        self.starting = False
        self.received = None
        self.previous = {}

    def __enter__(self):
        for s in FORWARDED_SIGNALS:
            self.previous[s] = signal.signal(s, self.handle)
        return self

    def __exit__(self, *exc):
        for s, handler in self.previous.items():
            signal.signal(s, handler)
        return False

    def handle(self, signum, frame):
        if self.received is None:
            self.received = signum
        if self.child is not None:
            self.forward(signum)
        elif not self.starting:
            raise Interrupted(signum)

    def forward(self, signum):
        try:
            os.killpg(self.child.pid, signum)
        except (ProcessLookupError, PermissionError):
            pass  # it has ended already

    def run(self, command, **kwargs):
        """Runs `command` in a process group of its own; its exit status (-N: signal N).
        Interrupted once it has ended when a signal came meanwhile."""
        self.starting = True
        try:
            self.child = subprocess.Popen(command, process_group=0, **kwargs)
        finally:
            self.starting = False
        if self.received is not None:
            self.forward(self.received)  # came while it was being started
        try:
            status = self.child.wait()
        finally:
            self.child = None
        if self.received is not None:
            raise Interrupted(self.received)
        return status


class Run:
    """One run directory and the steps done in it, each on one line with its time."""

    def __init__(self, study, programs, signals):
        self.study = study
        self.signals = signals
        self.dir = self._make_directory(study)
        self.steps = []
        self.outputs = []  # every table a step wrote, in the order of the steps
        self.warnings = []
        self.summaries = {}
        self.goe = {}
        self.last_logs = []
        self.current = "the start"  # the step under way, for a failure outside a program
        self.started = time.time()
        # the inputs as they were when the run began (hashed once, not at every step)
        self.inputs = {name: {"path": p, "sha256": cache.sha256_of(p)}
                       for name, p in sorted(study.inputs.items()) if p}
        self.versions = {}
        for name in programs:
            path = os.path.join(study.program_dir, name)
            if os.access(path, os.X_OK):
                self.versions[name] = version_of(path) or "unknown"

    @staticmethod
    def _make_directory(study):
        stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S")
        root = study.output_root
        try:
            os.makedirs(root, exist_ok=True)
            base = os.path.join(root, f"{study.name}-{stamp}")
            path, n = base, 1
            while True:
                try:
                    os.makedirs(path)
                    break
                except FileExistsError:
                    path, n = f"{base}-{n}", n + 1
            for sub in ("work", "logs", "decks", "results", "plots"):
                os.makedirs(os.path.join(path, sub))
        except OSError as e:
            raise ToolError("output root", e.filename or root, e.strerror or str(e)) from None
        return path

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def program(self, name):
        return os.path.join(self.study.program_dir, name)

    def log_name(self, name):
        return os.path.join(self.dir, "logs", re.sub(r"[^A-Za-z0-9_.-]", "_", name))

    # ---- steps

    def run_program(self, name, directory, command, outputs=(), stdin=None, env=None, note=""):
        """Runs `command` in `directory`; fails on an exit status, an error message or a
        missing or empty output. Returns the log's path without .out/.err."""
        t0 = time.time()
        self.current = name
        log = self.log_name(name)
        self.last_logs = [log + ".err", log + ".out"]
        with open(log + ".out", "wb") as out, open(log + ".err", "wb") as err, \
                open(stdin or os.devnull, "rb") as inp:
            try:
                status = self.signals.run(command, cwd=directory, stdin=inp, stdout=out,
                                          stderr=err, env=env)
            except OSError as e:
                err.write(f"{command[0]}: {e.strerror}\n".encode())
                status = 127
        if status < 0:
            self.fail(name, f"ended by signal {-status}", log + ".err")
        if status != 0:
            self.fail(name, f"exit status {status}", log + ".err")
        for f in (log + ".out", log + ".err"):
            with open(f, "r", errors="replace") as text:
                if ERROR_PATTERN.search(text.read()):
                    self.fail(name, "error message", f)
        for f in outputs:
            p = os.path.join(directory, f)
            if not os.path.isfile(p) or os.path.getsize(p) == 0:
                self.fail(name, f"no {f}", p)
            self.outputs.append(p)
        self.done(name, t0, note=note)
        return log

    def file_step(self, name, action):
        """A step of the tool's own (copies): an OSError fails it, naming the file."""
        t0 = time.time()
        self.current = name
        self.last_logs = []
        try:
            action()
        except OSError as e:
            self.fail(name, e.strerror or str(e), e.filename or self.dir)
        self.done(name, t0, kind="files")

    def done(self, name, t0, kind="program", note=""):
        seconds = time.time() - t0
        self.steps.append({"step": name, "seconds": round(seconds, 3), "kind": kind})
        print(f"{name:<58s} {seconds:7.1f} s{note}", flush=True)
        self.write_manifest("running")

    def fail(self, name, why, where):
        print(f"{name:<58s} FAILED ({why})", flush=True)
        for f in self.last_logs:
            if os.path.isfile(f) and os.path.getsize(f) > 0:
                print(f"---- last lines of {f}")
                with open(f, "r", errors="replace") as text:
                    for line in text.readlines()[-15:]:
                        print(line, end="")
        raise StepError(name, where, why)

    def warn(self, text):
        self.warnings.append(text)
        print(f"  warning: {text}", flush=True)

    # ---- manifest

    def write_manifest(self, status):
        study = self.study
        manifest = {
            "status": status,
            "study": study.name,
            "config": study.path,
            "configurations": study.configurations,
            "programs": study.program_dir,
            "goe_cache": {"dir": study.cache_dir or None, "chosen_by": study.cache_origin},
            "program_versions": self.versions,
            "inputs": self.inputs,
            "goe_tables": self.goe,
            "steps": self.steps,
            "total_seconds": round(time.time() - self.started, 3),
            "evaluator_summaries": self.summaries,
            "warning_counts": {
                "finite_size": sum("finite_size_x" in g for g in self.goe.values()),
                "cells_beyond_x_limit": sum(v.get("beyond_x_limit") or 0
                                            for v in self.summaries.values()),
                "clamped_cells": sum(v["clamped"] for v in self.summaries.values()),
                "unset_action_cells": sum(v["unset_action_cells"]
                                          for v in self.summaries.values()),
                "nan_cells": sum(v["nan_cells"] for v in self.summaries.values()),
            },
            "warnings": self.warnings,
        }
        write_atomically(self.path("manifest.json"), json.dumps(manifest, indent=2) + "\n")


# ---- the chain --------------------------------------------------------------------------

def copy_inputs(run):
    """Every config input under the name its step's reader opens."""
    for step in run.study.steps:
        os.makedirs(run.path(step.directory), exist_ok=True)
        for r in step.reads:
            if r.source == "input":
                shutil.copyfile(run.study.inputs[r.path], run.path(step.directory, r.name))


def hand_over(run, step):
    """The tables of earlier steps under the names `step` reads them by."""
    for r in step.reads:
        if r.source != "table":
            continue
        source, target = run.path(r.path), run.path(step.directory, r.name)
        if r.strip_blank_lines:
            with open(source) as f:
                lines = [line for line in f if line.strip()]
            with open(target, "w") as f:
                f.writelines(lines)
        else:
            shutil.copyfile(source, target)


def goe_command(study, goe_pout, with_stderr, with_orders=False):
    """goe_pout with its options: the standard-error table when it writes one, the orders
    of the outer points in the unbiased mode, the engine when it has engines
    (check_programs() made sure it answers every option set)."""
    command = [goe_pout]
    if with_stderr:
        command += ["--standard-error", chain.STDERR_TABLE]
    if with_orders:
        command += ["--orders", chain.ORDERS_TABLE]
    if answers_option(goe_pout, "--engine"):
        command += ["--engine", study.engine]
    for key, value in study.engine_options:
        command += [ENGINE_OPTIONS[key], str(value)]
    return command


def run_goe(run, step):
    """The GOE table of one deck into goe_<label>/: from the cache when an entry for the same
    deck, goe_pout version, engine and engine options is there and intact, else computed (and
    stored)."""
    study = run.study
    deck = run.path("decks", os.path.basename(study.inputs[step.goe_deck]))
    target = run.path(step.directory)
    goe_pout = run.program(step.program)
    name = run.current = f"goe_pout < {os.path.basename(deck)}"
    run.last_logs = []
    try:
        shutil.copyfile(study.inputs[step.goe_deck], deck)
        os.makedirs(target, exist_ok=True)
        with open(deck, "rb") as f:
            deck_bytes = f.read()
    except OSError as e:
        run.fail(name, e.strerror or str(e), e.filename or deck)
    with_stderr = answers_option(goe_pout, "--standard-error")
    # The unbiased mode samples every outer point at an order of its own: the evaluators'
    # finite-size limit needs them (--goe-orders).
    with_orders = (dict(study.engine_options).get("bias_target") is not None
                   and answers_option(goe_pout, "--orders"))
    files = (chain.GOE_FILES + ((chain.STDERR_TABLE,) if with_stderr else ())
             + ((chain.ORDERS_TABLE,) if with_orders else ()))
    version = version_of(goe_pout)
    engine = cache.engine_id(study.engine, study.engine_options)
    dirty = "-dirty" in version or not version  # a modified build: its bytes say what it is
    key = cache.key_of(cache.key_parts(deck_bytes, version, engine,
                                       cache.sha256_of(goe_pout) if dirty else ""))
    record = run.goe[step.goe_label] = {"deck": os.path.relpath(deck, run.dir),
                                        "goe_pout": version, "engine": engine, "key": key}
    entry = os.path.join(study.cache_dir, key) if study.cache_dir else ""
    held = trusted_entry(run, entry, files, version, engine, deck_bytes) if entry else None
    if held:
        copy_from_cache(run, name, held, files, target, entry)
        record.update(cached=True, cache="used")
    else:
        record.update(cached=False, cache="off" if not entry else "to be stored")
        command = record["command"] = goe_command(study, goe_pout, with_stderr, with_orders)
        run.run_program(name, target, with_parallel_run(study, command), files, stdin=deck,
                        env=with_threads(study),
                        note="" if entry else f"  (computed; no cache: {study.cache_origin})")
        if entry:
            log = run.log_name(name)
            stored = {f: os.path.join(target, f) for f in files}
            stored.update({"goe_pout.out": f"{log}.out", "goe_pout.err": f"{log}.err",
                           "deck": deck})
            record["cache"] = cache.store(study.cache_dir, key, stored, version, engine,
                                          study.cache_shared)
            if record["cache"] == "stored":
                print(f"  (computed; stored in the GOE cache: {entry})", flush=True)
            else:
                run.warn(f"GOE cache {study.cache_dir}: "
                         f"{record['cache'].removeprefix('not stored: ')}; the table is kept "
                         f"in {target} only (not stored)")
    record["seconds"] = run.steps[-1]["seconds"]
    finite_size_warnings(run, step, record, run.log_name(name) + ".err")
    run.write_manifest("running")


def trusted_entry(run, entry, files, version, engine, deck_bytes):
    """The files of the cache entry when it is there and intact; an entry that is not is
    set aside with a warning naming it and the file (None: compute the table)."""
    if not os.path.lexists(entry):
        return None
    try:
        return cache.check_entry(entry, files, version, engine, deck_bytes,
                                 run.study.cache_shared)
    except cache.Untrusted as u:
        aside = cache.set_aside(entry)
        where = f"{entry}: {u.file}" if u.file else entry
        run.warn(f"GOE cache entry {where}: {u.reason}; "
                 + (f"set aside as {os.path.basename(aside)}" if aside
                    else "could not be set aside") + "; the table is computed afresh")
        return None


def copy_from_cache(run, name, held, files, target, entry):
    t0 = time.time()
    log = run.log_name(name)
    try:
        for f in files:
            shutil.copyfile(held[f], os.path.join(target, f))
            run.outputs.append(os.path.join(target, f))
        for f in ("out", "err"):
            shutil.copyfile(held[f"goe_pout.{f}"], f"{log}.{f}")
    except OSError as e:
        run.fail(name, e.strerror or str(e), e.filename or target)
    run.done(name, t0, kind="cache", note=f"  (cached: {entry})")


def with_threads(study):
    env = dict(os.environ)
    if study.threads > 0:
        env["OMP_NUM_THREADS"] = str(study.threads)
    return env


def with_parallel_run(study, command):
    if study.mpi_ranks > 0:
        return shlex.split(study.mpirun) + ["-np", str(study.mpi_ranks)] + command
    return command


def finite_size_warnings(run, step, record, log_err):
    """goe_pout's finite-size warning (the x beyond which its ND block biases the table, at
    the deck's highest y). It is recorded here and given as a warning only when no evaluator
    of the table says which of the study's cells lie beyond (deck_warnings_left)."""
    with open(log_err, errors="replace") as err:
        for line in err:
            m = FINITE_SIZE_PATTERN.search(line)
            if m:
                record["finite_size_x"] = float(m.group(1))
                record["finite_size_warning"] = line.strip()


def deck_warnings_left(run):
    """goe_pout's own warning for every GOE table no evaluator told the cells of."""
    for label, record in run.goe.items():
        if "finite_size_warning" in record and not record.get("cells_checked"):
            run.warn(f"{label}: {record['finite_size_warning']}")


def goe_sample(run, label):
    """(nn, nstep) of the deck GOE table `label` was computed from; None without one."""
    record = run.goe.get(label, {})
    try:
        d = deck_format.read(run.path(record["deck"]))
    except (KeyError, OSError, deck_format.DeckError):
        return None
    return d.nn, d.nstep


def nn_covering(x, y, nstep):
    """The order whose finite-size limit reaches x at y: 10^x (1 + 10^y) sqrt(nstep)/2."""
    log10_nn = x + plots.log10_one_plus(y) + 0.5 * math.log10(nstep) - math.log10(2)
    # (a whole order is not rounded up past itself by the last bit of the power)
    return f"{math.ceil(10 ** log10_nn * (1 - 1e-12))}" if log10_nn < 15 else f"10^{log10_nn:.1f}"


def cells_beyond_limit(rows, nstep):
    """From the rows of an evaluator's CSV: (cells beyond x_limit, cells with an x_limit, the
    nn that covers them all, where they lie); None when the CSV has no finite_size column or
    no cell is beyond."""
    flagged = [r for r in rows if r.get("finite_size") in ("0", "1")]
    beyond = [r for r in flagged if r["finite_size"] == "1"]
    if not beyond:
        return None
    need = max(beyond, key=lambda r: float(r["x"]) + plots.log10_one_plus(float(r["y"])))
    energies = sorted({float(r["E_MeV"]) for r in beyond if r.get("E_MeV")})
    spins = sorted({float(r["spin"]) for r in beyond if r.get("spin")})
    if energies and spins:
        where = (f"E {energies[0]:g} to {energies[-1]:g} MeV, spins {spins[0]:g} to "
                 f"{spins[-1]:g}")
    else:
        xs = sorted(float(r["x"]) for r in beyond)
        where = f"x {xs[0]:.2f} to {xs[-1]:.2f}"
    return len(beyond), len(flagged), nn_covering(float(need["x"]), float(need["y"]), nstep), where


def warn_cells_beyond(run, step, csv_path, nstep):
    """The finite-size warning about the study's own cells, in place of the deck's."""
    try:
        with open(csv_path, newline="") as f:
            rows = list(csv.DictReader(f))
    except OSError:
        return
    run.goe.get(step.goe_table, {})["cells_checked"] = True
    found = cells_beyond_limit(rows, nstep)
    if found:
        count, total, nn, where = found
        run.warn(f"{count} of {total} cells of {step.csv} lie where the GOE table is biased low "
                 f"by finite nn (x > x_limit); the nn that covers them: {nn} ({where})")


def run_evaluator_or_program(run, step):
    """An EM-width program, the converter or an evaluator (with its CSV and error options
    when it answers them), after the tables it reads are handed over."""
    try:
        hand_over(run, step)
    except OSError as e:
        run.last_logs = []
        run.fail(step.name, e.strerror or str(e), e.filename or run.dir)
    path = run.program(step.program)
    command = [path]
    env = dict(os.environ)
    goe_dir = run.path(f"goe_{step.goe_table}") if step.goe_table else ""
    if step.goe_table_env:
        env["GOE_TABLE_PATH"] = os.path.join(goe_dir, "fort.13")
    sample = None
    if step.csv and answers_option(path, "--csv"):
        command += ["--csv", run.path("results", step.csv + ".csv")]
        error_table = os.path.join(goe_dir, chain.STDERR_TABLE) if goe_dir else ""
        if error_table and os.path.isfile(error_table) and answers_option(path, "--pout-error"):
            command += ["--pout-error", error_table]
        sample = goe_sample(run, step.goe_table) if step.goe_table else None
        orders = os.path.join(goe_dir, chain.ORDERS_TABLE) if goe_dir else ""
        if sample and orders and os.path.isfile(orders) and answers_option(path, "--goe-orders"):
            # Every outer point at its own order (the unbiased mode).
            command += ["--goe-orders", orders, "--goe-realisations", str(sample[1])]
        elif sample and answers_option(path, "--goe-order"):
            command += ["--goe-order", str(sample[0]), "--goe-realisations", str(sample[1])]
        else:
            sample = None
    log = run.run_program(step.name, run.path(step.directory), command, step.writes, env=env)
    unset_cells = []
    with open(log + ".err", errors="replace") as err:
        for line in err:
            cell = UNSET_CELL_PATTERN.search(line)
            if cell:
                unset_cells.append(f"E {cell.group(1)} MeV, spin {cell.group(2)}")
            more = MORE_UNSET_PATTERN.search(line)
            if more:
                unset_cells.append(f"and {more.group(1)} more")
            short = SHORT_ACTION_PATTERN.search(line)
            if short:
                run.warn(f"{step.program}: the action table ends at spin index {short.group(2)}; "
                         f"the EMwidth table goes on to {short.group(3)}: spin indices "
                         f"{short.group(4)} to {short.group(5)} are not evaluated")
            m = SUMMARY_PATTERN.search(line)
            if m:
                clamped, total, unset, nan = map(int, m.groups())
                summary = run.summaries[step.program] = {
                    "cells": total, "clamped": clamped, "unset_action_cells": unset,
                    "nan_cells": nan}
                summary.update(trust_counts(line))
                print(f"  {line.strip()}", flush=True)
                if unset:
                    listed = f": {'; '.join(unset_cells)}" if unset_cells else ""
                    text = (f"{step.program}: {unset} action cells in the visited range set "
                            f"by no line (S = 0 used){listed}")
                    if run.study.unset_action == "error":
                        run.fail(step.name, text + ' ([checks] unset_action = "error")',
                                 run.path(step.directory))
                    run.warn(text)
                if nan:
                    run.warn(f"{step.program}: {nan} cells are not a number")
    if sample:
        warn_cells_beyond(run, step, run.path("results", step.csv + ".csv"), sample[1])
    if run.summaries:
        run.write_manifest("running")


def trust_counts(line):
    """The trust part of a summary line as manifest entries ({} when it has none): cells
    beyond x_limit, clamped below and above the mesh in
    x and y, the largest lookup error |pout_interp - pout|."""
    m = TRUST_PATTERN.search(line)
    if not m:
        return {}
    beyond, below_x, above_x, below_y, above_y = map(int, m.group(1, 2, 3, 4, 5))
    return {"beyond_x_limit": beyond, "clamped_below_x": below_x, "clamped_above_x": above_x,
            "clamped_below_y": below_y, "clamped_above_y": above_y,
            "max_lookup_error": float(m.group(6))}


def check_programs(study):
    """Every program the steps run is there and executable, and goe_pout takes the engine
    and the options the config sets: before anything runs."""
    for step in study.steps:
        path = os.path.join(study.program_dir, step.program)
        if not os.access(path, os.X_OK):
            raise ConfigError("program", path, f"not found (set [programs] dir in {study.path}, "
                                               f"or --programs)")
        if step.goe_deck:
            check_engine(study, path)


# ---- the check before the chain ---------------------------------------------------------

CHECK_SECONDS = 300  # a check reads tables and a deck: seconds, however large the study


def check_inputs(study):
    """Every input the config names, read by the program of the chain that reads it, with
    that program's --check (its own reader and rules; it writes nothing), before anything
    runs. A step that also reads tables of earlier steps checks the user's tables alone
    (--check-table); the 151Tb action tables are read by the converter. The first problem
    ends the study: InputError naming the config key, the user's path and the program's
    message. A program built without --check is passed over. Returns how many checks ran."""
    checks = 0
    with tempfile.TemporaryDirectory(prefix="sd_study-check.") as stage:
        for n, step in enumerate(study.steps):
            program = os.path.join(study.program_dir, step.program)
            if not answers_option(program, "--check"):
                continue
            # Each step in a directory tree of its own: the inputs under the names it opens.
            home = os.path.join(stage, str(n), step.directory)
            os.makedirs(home)
            own = [r for r in step.reads if r.source == "input"]
            for r in own:
                target = os.path.normpath(os.path.join(home, r.name))
                os.makedirs(os.path.dirname(target), exist_ok=True)
                os.symlink(study.inputs[r.path], target)
            if step.goe_deck:
                command = goe_command(study, program, False) + ["--check"]
                _check(study, command, home, {step.goe_deck: ""}, stdin=study.inputs[step.goe_deck])
                checks += 1
            elif own and len(own) == len(step.reads):
                _check(study, [program, "--check"], home, {r.path: r.name for r in own})
                checks += 1
            elif own and answers_option(program, "--check-table"):
                for r in own:
                    _check(study, [program, "--check-table", r.name], home, {r.path: r.name})
                    checks += 1
    return checks


def _check(study, command, cwd, names, stdin=None):
    """Runs one check; a problem raises InputError. `names`: input key -> the name the
    program opens it by ("" for the deck on standard input)."""
    try:
        with open(stdin or os.devnull, "rb") as inp:
            r = subprocess.run(command, cwd=cwd, stdin=inp, capture_output=True,
                               timeout=CHECK_SECONDS)
    except (OSError, subprocess.SubprocessError) as e:
        raise ToolError(f"check of the inputs ({os.path.basename(command[0])})", command[0],
                        str(e)) from None
    if r.returncode == 0:
        return
    err = r.stderr.decode(errors="replace").splitlines()
    out = r.stdout.decode(errors="replace").splitlines()
    key, problem = _mapped_problem(names, err, out)
    section, name = key.split(".", 1)
    raise InputError(f"[{section}] {name}", study.data[section][name], problem)


def _mapped_problem(names, err, out):
    """(input key, the program's message about it) from a failed check's output: the detail
    line "<name> line <n>: <what>" when there is one, else the last line the program wrote
    (a deck's problem on goe_pout's standard output when its standard error has none)."""
    for line in err:
        for key, name in names.items():
            if name and line.startswith(f"{name} line "):
                return key, line[len(name) + 1:]
    key = next(iter(names))
    lines = [line for line in err if line.strip()] or [line for line in out if line.strip()]
    last = lines[-1].strip() if lines else "refused (no message)"
    for k, n in names.items():
        if n and n in last:  # the config key and path say which file: drop its name
            key = k
            last = last.replace(f"{n}: ", "").replace(f" of {n}", "").replace(n, "the file")
            break
    return key, last.removeprefix("goe_pout: ")


def engines_of(goe_pout):
    """The engine names `goe_pout --help` lists under --engine ("      fast: ...")."""
    text = help_text(goe_pout)
    at = text.find("\n  --engine")  # the option's own entry, not the usage line
    if at < 0:
        return []
    at += 1
    end = text.find("\n  -", at)  # the next option
    return re.findall(r"^ {6}([A-Za-z0-9_-]+): ", text[at:end if end >= 0 else None], re.M)


def check_engine(study, goe_pout):
    engines = engines_of(goe_pout)
    if study.engine not in engines and (engines or study.engine != cache.DEFAULT_ENGINE):
        known = f"it has {', '.join(engines)}" if engines else "it has no --engine option"
        raise study.error("[goe] engine", f"'{study.engine}': {goe_pout} does not run it "
                                          f"({known})")
    for key, _ in study.engine_options:
        if not answers_option(goe_pout, ENGINE_OPTIONS[key]):
            raise study.error(f"[goe] {key}", f"{goe_pout} takes no {ENGINE_OPTIONS[key]} "
                                              f"(built before it)")


def run_chain(run):
    run.file_step("copy the inputs", lambda: copy_inputs(run))
    for step in run.study.steps:
        if step.goe_deck:
            run_goe(run, step)
        else:
            run_evaluator_or_program(run, step)
    deck_warnings_left(run)

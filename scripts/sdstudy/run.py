"""A run: its directory, the programs run one by one in it, signals, the manifest.

Each program runs in a process group of its own, so that a signal to the tool (Ctrl-C, a
batch system's SIGTERM, a closed terminal's SIGHUP) is passed on to it and the tool waits
for it to end instead of leaving it computing as an orphan; a tool killed outright takes
its program with it (children.end_with_parent). The manifest is written beside and renamed
into place after every step, so that it always says how far the run came; the temporaries
of a run or a store that was killed are removed by the next run that finds them
(temporaries.remove_stale).
"""
import datetime
import json
import os
import signal
import subprocess
import tempfile
import time

from . import cache, children, summaries, temporaries
from .errors import Interrupted, StepError, ToolError

FORWARDED_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
MANIFEST = "manifest.json"
SAID_LINES = 3  # the last lines of a failed program's standard error, as its own words


def write_atomically(path, text):
    """Writes `text` beside `path` and renames it into place: `path` is never half written.
    The temporary's name holds this process's id (temporaries.remove_stale)."""
    fd, temporary = tempfile.mkstemp(prefix=temporaries.prefix(os.path.basename(path)),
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


def last_words(path, count=SAID_LINES):
    """The last `count` non-empty lines of a program's standard error (its reason)."""
    try:
        with open(path, "r", errors="replace") as f:
            lines = [line.strip() for line in f if line.strip()]
    except OSError:
        return []
    return lines[-count:]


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
            self.child = subprocess.Popen(command, process_group=0,
                                          preexec_fn=children.end_with_parent(), **kwargs)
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

    def __init__(self, study, programs, names, signals):
        """`programs`: the Programs of the study's directory; `names`: those of the build,
        whose versions the manifest records."""
        self.study = study
        self.programs = programs
        self.signals = signals
        self.dir = self._make_directory(study)
        self.steps = []
        self.outputs = []  # every table a step wrote, in the order of the steps
        self.warnings = []
        self.summaries = {}
        self.goe = {}
        self.last_logs = []
        self.failure = None  # the failed step, its reason and the program's own words
        self.current = "the start"  # the step under way, for a failure outside a program
        self.started = time.time()
        # the inputs as they were when the run began (hashed once, not at every step)
        self.inputs = {name: {"path": p, "sha256": cache.sha256_of(p)}
                       for name, p in sorted(study.inputs.items()) if p}
        self.versions = {}
        for name in names:
            if os.access(programs.path(name), os.X_OK):
                try:
                    self.versions[name] = programs.version(name) or "unknown"
                except ToolError:
                    self.versions[name] = "unknown (no --capabilities)"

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
        safe = "".join(c if c.isascii() and (c.isalnum() or c in "_.-") else "_" for c in name)
        return os.path.join(self.dir, "logs", safe)

    # ---- steps

    def run_program(self, name, directory, command, outputs=(), stdin=None, env=None, note="",
                    summary=""):
        """Runs `command` in `directory`; fails on an exit status (with the program's own
        last words), a missing or empty output, or a missing or unreadable `summary` (the
        file its --summary wrote, in `directory`). Returns (the log's path without
        .out/.err, the summary document or None)."""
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
        if status != 0:
            said = last_words(log + ".err")
            why = f"ended by signal {-status}" if status < 0 else f"exit status {status}"
            self.fail(name, why + (f" ({os.path.basename(command[0])} said: {said[-1]})"
                                   if said else ""), log + ".err", said)
        for f in outputs:
            p = os.path.join(directory, f)
            if not os.path.isfile(p) or os.path.getsize(p) == 0:
                self.fail(name, f"no {f}", p)
            self.outputs.append(p)
        document = None
        if summary:
            try:
                document = summaries.read(os.path.join(directory, summary))
            except (OSError, ValueError) as e:
                self.fail(name, f"its summary {summary}: {getattr(e, 'strerror', None) or e}",
                          os.path.join(directory, summary))
        self.done(name, t0, note=note)
        return log, document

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

    def fail(self, name, why, where, said=()):
        """Ends the run at step `name`: `why` on the console and in the manifest, with
        `said`, the program's own last lines on standard error."""
        self.failure = {"step": name, "reason": why, "where": where,
                        "program_said": list(said)}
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
        if self.failure:
            manifest["failure"] = self.failure
        write_atomically(self.path(MANIFEST), json.dumps(manifest, indent=2) + "\n")



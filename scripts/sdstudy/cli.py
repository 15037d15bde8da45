"""The command line: init, run and plots, and the outer handler that turns every failure
into one line "sd_study: <what>: <where>: <reason>" and an exit status (2: a mistake in the
config or on the command line, nothing ran; 1: a step failed; 128 + N: signal N ended the
run). --debug shows the traceback of a failure as well."""
import argparse
import os
import re
import shlex
import shutil
import sys
import time
import traceback

from . import chain, checks, plots, run as runs, steps, temporaries
from .config import Study
from .errors import ConfigError, Interrupted, StepError, ToolError

PROGRAM_LIST = "sd_programs.txt"  # the build's list of programs, one a line


class Place:
    """Where the command lies and what the installation set in it (the launcher passes the
    values @ONLY substitution gave it; unsubstituted in the source tree)."""

    def __init__(self, here, version="", bin_to_datadir=""):
        self.here = here
        self.version_text = version if version and "@" not in version else ""
        self.data_dir = os.path.normpath(os.path.join(here, bin_to_datadir)) \
            if bin_to_datadir and "@" not in bin_to_datadir else ""

    def repo(self):
        return os.path.dirname(self.here)

    def version(self):
        try:
            with open(os.path.join(self.repo(), "CMakeLists.txt")) as f:
                m = re.search(r"project\(\S+\s+VERSION\s+(\S+)", f.read())
                if m:
                    return m.group(1)
        except OSError:
            pass
        return self.version_text or "unknown"

    def default_program_dir(self):
        """Beside this command when installed with the programs; in a source tree its
        build (build/bin), or the example's (build-example/bin, as run_example.sh builds)."""
        if os.path.exists(os.path.join(self.here, "goe_pout")):
            return self.here
        for build in ("build", "build-example"):
            if os.path.exists(os.path.join(self.repo(), build, "bin", "goe_pout")):
                return os.path.join(self.repo(), build, "bin")
        return os.path.join(self.repo(), "build", "bin")

    def example_dir(self):
        """The bundled example inputs: examples/ of the source tree, or the installed copy."""
        candidates = [os.path.join(self.repo(), "examples")]
        if self.data_dir:
            candidates.append(os.path.join(self.data_dir, "examples"))
        for candidate in candidates:
            if os.path.isfile(os.path.join(candidate, "goe_pb196.deck")):
                return candidate
        raise ToolError("init", self.here, "no example inputs found beside this command")

    def program_list(self, program_dir):
        """The programs of the build (sd_programs.txt beside them, or in the installed data
        directory); the programs of the chain when neither has one."""
        for directory in (program_dir, self.data_dir):
            path = os.path.join(directory, PROGRAM_LIST) if directory else ""
            if path and os.path.isfile(path):
                with open(path) as f:
                    return [line.strip() for line in f if line.strip()]
        return chain.programs()


# ---- init ---------------------------------------------------------------------------------

CONFIG_TEMPLATE = """\
# A decay-out study of the SD band: which configurations run, on which tables.
# sd_study run {config}       runs it in a fresh directory under output_root;
# sd_study plots <run dir>     draws the plots again.
# Relative paths are taken from the directory of this file.

[study]
name = "{name}"                  # run directories: <output_root>/<name>-<date-time>
output_root = "output"
# pb196a, pb196b: the GOE table looked up per cell (even / odd spins, two barriers);
# pb196d: the closed formula; tb151: the 151Tb decay-out curve and width parameters.
configurations = ["pb196a", "pb196b", "pb196d", "tb151"]

[programs]
dir = ""   # the suite's programs; "" = beside sd_study when installed, else build/bin
           # or build-example/bin of the source tree
threads = 0        # OpenMP threads of goe_pout, 1 ... 4096; 0 = all cores
mpi_ranks = 0      # 1 ... 4096: goe_pout under "mpirun -np <mpi_ranks>" (built with MPI)
mpirun = "mpirun"   # the launcher, with any options of your site (split like a shell)

[cache]
# GOE tables computed before, keyed by the deck, the goe_pout version and its engine: a
# rerun after changing an action or minima table does not recompute them, nor does another
# study on the same deck. "" = the user's cache, shared by every study:
# $XDG_CACHE_HOME/sd_decayout/goe (~/.cache/sd_decayout/goe). `run --no-cache` uses none.
# A cache that another user owns, or that group or others can write (without the sticky
# bit), is not used. shared_group = true: a cache the group shares (group-writable with
# the setgid bit, owned by you or root).
dir = ""
# shared_group = false

[goe]
engine = "fast"    # goe_pout --engine: "fast", or another goe_pout --list-engines lists
# seed = 1            # the engine's options (goe_pout --list-engines: which engine takes
# bias_target = 0.005 # which, their ranges), passed only when set; parts of the cache key
# max_nn = 4000       # (bias_target: the unbiased mode of the "ensemble" engine)
# Decks: "nstep nn" / x = log10(Gamma_down/D) low high step / y = log10(Gamma_S/Gamma_N)
# low high step / "0 0 0 1 0 0". goe_pout warns when nn is too small for the x mesh.
pb196_deck = "inputs/goe_pb196{quick}.deck"     # for pb196a and pb196b
tb151_deck = "inputs/goe_tb151{quick}.deck"     # for tb151

[checks]
# An action cell that no line of your action table sets reads S = 0 (no barrier): "warn"
# names the cells in the run's warnings, "error" stops the study there.
unset_action = "warn"

[pb196]
# Minima tables: "number spin energy aux eps gamma"; the SD minimum is number 31.
minima_a = "inputs/pb196a.total"                # pb196a and pb196b (emwidth_pb196a)
minima_d = "inputs/pb196d.total"                # pb196d (emwidth_pb196d_den10)
minima_d_min24 = "inputs/pb196d_min24.total"    # side result for pb196d; "" to skip
# Action tables: "E(MeV) spin S", E = 0.0 ... 5.0 step 0.2, energy-major, spin ascending;
# the spin of the last line is the last spin evaluated.
action_a = "inputs/pb196a_action.act"
action_b = "inputs/pb196b_action.act"
action_d = "inputs/pb196d_action.act"

[tb151]
minima_c = "inputs/tb151c.total"
# Action tables in the old spin layout (spin index I - 10.5), converted by spin_shift_tb151;
# the converter needs all four, tb151 uses a and b.
action_a = "inputs/tb151a_action.act"
action_b = "inputs/tb151b_action.act"
action_c = "inputs/tb151c_action.act"
action_d = "inputs/tb151d_action.act"
"""


def as_typed(command_path):
    """The command as the user would type it again: its bare name when the shell finds this
    very command by it, else the path it was started by (relative to the working directory,
    as typed)."""
    name = os.path.basename(command_path)
    found = shutil.which(name)
    if found and os.path.realpath(found) == os.path.realpath(command_path):
        return name
    return command_path


def init_study(place, directory, quick):
    typed = directory
    directory = os.path.abspath(directory)
    if os.path.exists(directory) and (not os.path.isdir(directory) or os.listdir(directory)):
        raise ConfigError("init", directory, "exists and is not empty (init writes a new study)")
    examples = place.example_dir()
    inputs = os.path.join(directory, "inputs")
    config = os.path.join(directory, "study.toml")
    try:
        os.makedirs(inputs)
        for name in sorted(os.listdir(examples)):
            if name.endswith((".total", ".act", ".deck")):
                shutil.copyfile(os.path.join(examples, name), os.path.join(inputs, name))
        with open(config, "w") as f:
            f.write(CONFIG_TEMPLATE.format(config=config,
                                           name=os.path.basename(directory) or "study",
                                           quick="_quick" if quick else ""))
    except OSError as e:
        raise ToolError("init", e.filename or directory, e.strerror or str(e)) from None
    print(f"{config}: the config; {inputs}/: the example inputs to replace by your own")
    command = as_typed(sys.argv[0]) if sys.argv[0].endswith("sd_study") else "sd_study"
    print(f"next: {shlex.join([command, 'run', os.path.join(typed, 'study.toml')])}")
    return 0


# ---- run ----------------------------------------------------------------------------------

def run_study(place, study):
    programs = checks.check_programs(study, place.version())
    if any(step.goe_deck for step in study.steps):
        study.check_cache()
    t0 = time.time()
    if checks.check_inputs(study, programs):
        print(f"{'inputs read by their programs (--check)':<58s} {time.time() - t0:7.1f} s",
              flush=True)
    with runs.Signals() as signals:
        run = runs.Run(study, programs, place.program_list(study.program_dir), signals)
        print(f"run directory: {run.dir}", flush=True)
        for text in study.pending_warnings:
            run.warn(text)
        remove_stale_temporaries(run)
        if any(step.goe_deck for step in study.steps):
            print(f"GOE cache: {study.cache_dir or 'none'} ({study.cache_origin})", flush=True)
        try:
            try:
                shutil.copyfile(study.path, run.path("config.toml"))
                run.write_manifest("running")
            except OSError as e:
                raise StepError("run directory", e.filename or run.dir,
                                e.strerror or str(e)) from None
            steps.run_chain(run)
            t0 = time.time()
            run.current = "plots (gnuplot)"
            try:
                pngs, note = plots.draw_plots(run.dir)
            except plots.PlotError as e:
                run.fail("plots (gnuplot)", e.reason, e.png)
            except OSError as e:
                run.fail("plots (gnuplot)", e.strerror or str(e), e.filename or run.dir)
            if not note:
                run.done("plots (gnuplot)", t0, kind="plots")
            run.write_manifest("ok")
        except StepError as e:
            finish(run, f"failed at {e.what}: {e.reason}")
            raise
        except Interrupted as e:
            print(f"{'':<58s} interrupted (signal {e.signal_number})", flush=True)
            finish(run, "interrupted")
            raise
        except OSError as e:
            finish(run, f"failed at {run.current}: {e.strerror or e}")
            raise ToolError(run.current, e.filename or run.dir, e.strerror or str(e)) from None
    print()
    print(f"chain finished in {time.time() - run.started:.1f} s; results in {run.dir}:")
    listed = run.outputs + sorted(
        os.path.join(d, n) for d in (run.path("results"), run.dir)
        for n in os.listdir(d) if n.endswith((".csv", ".png")))
    for p in listed:
        print(f"  {os.path.relpath(p, run.dir):<48s} {os.path.getsize(p):10d} bytes")
    if note:
        print(note)
    if run.warnings:
        print(f"{len(run.warnings)} warning(s): see above and manifest.json")
    return 0


def remove_stale_temporaries(run):
    """The temporaries of killed runs in the output root's run directories, and of killed
    stores in the cache, said on the console."""
    root = run.study.output_root
    removed = []
    try:
        directories = [os.path.join(root, d) for d in os.listdir(root)]
    except OSError:
        directories = []
    for directory in directories:
        removed += temporaries.remove_stale(directory, temporaries.manifest_temporary,
                                            run.started)
    if run.study.cache_dir:
        removed += temporaries.remove_stale(run.study.cache_dir, temporaries.cache_temporary,
                                            run.started)
    for path in removed:
        print(f"  removed the temporary of a run or store that was killed: {path}", flush=True)


def finish(run, status):
    """The manifest's last word; a manifest that cannot be written is said, not raised."""
    try:
        run.write_manifest(status)
    except OSError as e:
        print(f"sd_study: manifest: {e.filename or run.dir}: {e.strerror or e}",
              file=sys.stderr)


def plots_again(run_dir):
    """Draws the plots of `run_dir` again and lists the files written, as the user named the
    run directory."""
    if not os.path.isfile(os.path.join(run_dir, "manifest.json")):
        raise ConfigError("plots", run_dir, "not a run directory (no manifest.json)")
    full = os.path.abspath(run_dir)
    try:
        pngs, note = plots.draw_plots(full)
    except plots.PlotError as e:
        raise StepError("plots (gnuplot)", e.png, e.reason) from None
    if note:
        print(note, file=sys.stderr)
        return 1
    data = os.path.join(full, "plots")
    written = pngs + sorted(os.path.join(data, n) for n in os.listdir(data)
                            if not n.startswith(".") and os.path.isfile(os.path.join(data, n)))
    for p in written:
        print(f"  {os.path.join(run_dir, os.path.relpath(p, full)):<60s} "
              f"{os.path.getsize(p):10d} bytes")
    return 0


# ---- command line -------------------------------------------------------------------------

class Parser(argparse.ArgumentParser):
    """argparse, its mistakes as ConfigError (one line, status 2)."""

    def error(self, message):
        raise ConfigError("command line", self.prog, message)


def parser(place):
    p = Parser(prog="sd_study", description="A decay-out study from one config file.",
               epilog="sd_study COMMAND --help says more about each command.")
    p.add_argument("--version", action="version", version=f"sd_study {place.version()}")
    p.add_argument("--debug", action="store_true", help="show the traceback of a failure")
    commands = p.add_subparsers(dest="command", metavar="COMMAND", required=True,
                                parser_class=Parser)
    p_init = commands.add_parser(
        "init", help="write a commented config and the example inputs into DIR",
        description="Writes DIR/study.toml (commented) and DIR/inputs/ (the bundled example "
                    "tables and decks). Replace the inputs by your own and run it.")
    p_init.add_argument("dir", metavar="DIR", help="a new or empty directory")
    p_init.add_argument("--quick", action="store_true",
                        help="use the reduced GOE decks (nstep 4, nn 21): seconds, noisy")
    p_run = commands.add_parser(
        "run", help="run the study a config describes",
        description="Runs the configurations of CONFIG in a fresh run directory "
                    "<output_root>/<name>-<date-time>: EM widths, GOE tables (from the cache "
                    "when the deck and goe_pout are unchanged), evaluators, CSV results, "
                    "plots. Before anything runs, every input is read by the program that "
                    "will read it (--check); a refused input ends it with status 1, naming "
                    "the key, the path and the line. A GOE cache that another user owns, or "
                    "that group or others can write without the sticky bit, is not used (the "
                    "tables are computed; status 2 when --cache or [cache] dir named it). "
                    "Exit status 0 when every step "
                    "succeeded, 1 when one failed or an input was refused, 2 for "
                    "a mistake in the config (the message names the key or path), 128 + N "
                    "when signal N ended it (the program running is passed the signal and "
                    "waited for).")
    p_run.add_argument("config", metavar="CONFIG")
    p_run.add_argument("--programs", metavar="DIR", help="directory of the programs "
                       "(overrides [programs] dir)")
    p_run.add_argument("--inputs", metavar="DIR", help="take relative input paths from DIR "
                       "instead of the config's directory")
    p_run.add_argument("--output-root", metavar="DIR", help="overrides [study] output_root")
    cache_choice = p_run.add_mutually_exclusive_group()
    cache_choice.add_argument("--cache", metavar="DIR", help="the GOE cache (overrides [cache] "
                              "dir; default: the user's, $XDG_CACHE_HOME/sd_decayout/goe or "
                              "~/.cache/sd_decayout/goe)")
    cache_choice.add_argument("--no-cache", action="store_true",
                              help="compute every GOE table; take none from a cache, store none")
    p_plots = commands.add_parser(
        "plots", help="draw the plots of a run directory again",
        description="Draws the plots of RUNDIR from its results/, goe_*/ and manifest.json.")
    p_plots.add_argument("rundir", metavar="RUNDIR")
    return p


def dispatch(place, args):
    if args.command == "init":
        return init_study(place, args.dir, args.quick)
    if args.command == "run":
        study = Study(args.config, args.inputs, args.output_root, args.programs, args.cache,
                      default_program_dir=place.default_program_dir, no_cache=args.no_cache)
        return run_study(place, study)
    return plots_again(args.rundir)


def report(e):
    """The one line of a failure on standard error; its exit status."""
    if isinstance(e, ToolError):
        print(f"sd_study: {e}", file=sys.stderr)
        return e.status
    if isinstance(e, Interrupted):
        print(f"sd_study: interrupted: signal {e.signal_number}", file=sys.stderr)
        return 128 + e.signal_number
    if isinstance(e, KeyboardInterrupt):
        print("sd_study: interrupted: signal 2", file=sys.stderr)
        return 130
    if isinstance(e, OSError):
        print(f"sd_study: {e.filename or 'file'}: {e.strerror or e}", file=sys.stderr)
        return 1
    # a fault of the tool itself: still one line
    print(f"sd_study: internal error: {type(e).__name__}: {e} (--debug shows where)",
          file=sys.stderr)
    return 1


def main(argv, here, version="", bin_to_datadir=""):
    """The command; every failure ends as one line on standard error and a status."""
    place = Place(here, version, bin_to_datadir)
    try:
        args = parser(place).parse_args(argv)
        return dispatch(place, args)
    except (Exception, KeyboardInterrupt) as e:
        status = report(e)
        if "--debug" in argv:
            traceback.print_exception(e)
        return status

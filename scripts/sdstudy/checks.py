"""The checks before the chain: every program is there and says what it takes
(--capabilities), goe_pout runs the engine with the options the config sets (its engine
list), and every input is read by the program that will read it (--check)."""
import os
import subprocess
import tempfile

from . import children, programs as program_data
from .errors import ConfigError, InputError, ToolError
from .goe_step import goe_command


def check_programs(study, own_release):
    """Every program the steps run is there and executable and answers --capabilities; the
    engine and its options are resolved against goe_pout's list (study.engine,
    engine_options, engine_option_records, default_engine); a program of another release than the
    tool's is a warning of the run. Returns the Programs. Before anything runs."""
    programs = program_data.Programs(study.program_dir)
    names = list(dict.fromkeys(step.program for step in study.steps))
    for name in names:
        path = programs.path(name)
        if not os.access(path, os.X_OK):
            raise ConfigError("program", path, f"not found (set [programs] dir in {study.path}, "
                                               f"or --programs)")
        programs.capabilities(name)
    if any(step.goe_deck for step in study.steps):
        document = programs.engines()
        study.default_engine = str(document.get("default", ""))
        choice = program_data.engine_choice(study, document)
        study.engine, study.engine_options, study.engine_option_records = choice
    study.pending_warnings += program_data.release_mismatches(programs, names, own_release)
    return programs


# ---- the check before the chain ---------------------------------------------------------

CHECK_SECONDS = 300  # a check reads tables and a deck: seconds, however large the study


def check_inputs(study, programs):
    """Every input the config names, read by the program of the chain that reads it, with
    that program's --check (its own reader and rules; it writes nothing), before anything
    runs. A step that also reads tables of earlier steps checks the user's tables alone
    (--check-table); the 151Tb action tables are read by the converter. The first problem
    ends the study: InputError naming the config key, the user's path and the program's
    message. A program built without --check is passed over. Returns how many checks ran."""
    checks = 0
    with tempfile.TemporaryDirectory(prefix="sd_study-check.") as stage:
        for n, step in enumerate(study.steps):
            program = programs.path(step.program)
            if not programs.takes(step.program, "--check"):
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
            elif own and programs.takes(step.program, "--check-table"):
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
                               timeout=CHECK_SECONDS, preexec_fn=children.end_with_parent())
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



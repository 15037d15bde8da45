"""The steps after the GOE tables' and beside them: an EM-width program, the converter or an
evaluator, each after the tables it reads are handed over. An evaluator writes its CSV, and
its --summary, which the tool reads for its counts and warnings (never its messages)."""
import csv
import math
import os
import shutil

from . import chain, plots, summaries
from . import deck as deck_format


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


def summary_name(step):
    """The file an evaluator's --summary writes, in its step's directory."""
    return f"{step.program}.summary.json"


def run_evaluator_or_program(run, step):
    """An EM-width program, the converter or an evaluator (with its CSV, error, sample and
    summary options when it takes them), after the tables it reads are handed over."""
    try:
        hand_over(run, step)
    except OSError as e:
        run.last_logs = []
        run.fail(step.name, e.strerror or str(e), e.filename or run.dir)
    path = run.program(step.program)
    takes = run.programs.capabilities(step.program)["options"]
    command = [path]
    env = dict(os.environ)
    goe_dir = run.path(f"goe_{step.goe_table}") if step.goe_table else ""
    if step.goe_table_env:
        env["GOE_TABLE_PATH"] = os.path.join(goe_dir, "fort.13")
    sample = None
    if step.csv and "--csv" in takes:
        command += ["--csv", run.path("results", step.csv + ".csv")]
        error_table = os.path.join(goe_dir, chain.STDERR_TABLE) if goe_dir else ""
        if error_table and os.path.isfile(error_table) and "--pout-error" in takes:
            command += ["--pout-error", error_table]
        sample = goe_sample(run, step.goe_table) if step.goe_table else None
        orders = os.path.join(goe_dir, chain.ORDERS_TABLE) if goe_dir else ""
        if sample and orders and os.path.isfile(orders) and "--goe-orders" in takes:
            # Every outer point at its own order (the unbiased mode).
            command += ["--goe-orders", orders, "--goe-realisations", str(sample[1])]
        elif sample and "--goe-order" in takes:
            command += ["--goe-order", str(sample[0]), "--goe-realisations", str(sample[1])]
        else:
            sample = None
    summary = summary_name(step) if "--summary" in takes else ""
    if summary:
        command += ["--summary", summary]
    _, document = run.run_program(step.name, run.path(step.directory), command, step.writes,
                                  env=env, summary=summary)
    if document is not None:
        take_summary(run, step, document)
    if sample:
        warn_cells_beyond(run, step, run.path("results", step.csv + ".csv"), sample[1])
    if run.summaries:
        run.write_manifest("running")


def take_summary(run, step, document):
    """The counts and warnings of an evaluator's summary into the run: the summary line on
    the console, the unset action cells (an error with [checks] unset_action = "error"),
    an action table that ends before the EMwidth table, the NaN cells."""
    try:
        counts = summaries.evaluator_counts(document)
        unset_listed = summaries.unset_cells_text(document)
    except (KeyError, TypeError, ValueError) as e:
        run.fail(step.name, f"its summary {summary_name(step)}: no count {e}",
                 run.path(step.directory, summary_name(step)))
    run.summaries[step.program] = counts
    if document.get("summary_line"):
        print(f"  {document['summary_line']}", flush=True)
    short = document.get("action_table_short")
    if isinstance(short, dict):
        run.warn(f"{step.program}: the action table ends at spin index "
                 f"{short.get('last_spin_index')}; the EMwidth table goes on to "
                 f"{short.get('emwidth_last_spin_index')}: spin indices "
                 f"{short.get('from_spin_index')} to {short.get('to_spin_index')} are not "
                 f"evaluated")
    unset = counts["unset_action_cells"]
    if unset:
        listed = f": {'; '.join(unset_listed)}" if unset_listed else ""
        text = (f"{step.program}: {unset} action cells in the visited range set by no line "
                f"(S = 0 used){listed}")
        if run.study.unset_action == "error":
            run.fail(step.name, text + ' ([checks] unset_action = "error")',
                     run.path(step.directory))
        run.warn(text)
    if counts["nan_cells"]:
        run.warn(f"{step.program}: {counts['nan_cells']} cells are not a number")

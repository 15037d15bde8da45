"""The GOE step: a deck's table from the cache when an entry for the same deck, goe_pout
version, engine and engine options is there and trusted, else computed by goe_pout (and
stored). goe_pout's --summary (the finite-size limit, each outer point's order) is kept
with the tables, in the run and in the cache entry."""
import os
import shlex
import shutil
import time

from . import cache, chain, summaries
from . import programs as program_data

SUMMARY = chain.GOE_SUMMARY  # goe_pout --summary, beside the tables


def goe_command(study, goe_pout, with_stderr, with_orders=False, with_summary=False):
    """goe_pout with its options: the standard-error table, the orders of the outer points
    in the unbiased mode, the summary, the engine and its options in effect (as
    checks.check_programs() resolved them against goe_pout's engine list)."""
    command = [goe_pout]
    if with_stderr:
        command += ["--standard-error", chain.STDERR_TABLE]
    if with_orders:
        command += ["--orders", chain.ORDERS_TABLE]
    if with_summary:
        command += ["--summary", SUMMARY]
    command += ["--engine", study.engine]
    command += program_data.option_arguments(study.engine_options, study.engine_option_records)
    return command


def with_threads(study):
    env = dict(os.environ)
    if study.threads > 0:
        env["OMP_NUM_THREADS"] = str(study.threads)
    return env


def with_parallel_run(study, command):
    """The command under the launcher: [programs] mpirun is split into words as a shell
    would and started without one (it is a command by design, never run by a shell)."""
    if study.mpi_ranks > 0:
        return shlex.split(study.mpirun) + ["-np", str(study.mpi_ranks)] + command
    return command


def run_goe(run, step):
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
    takes = run.programs.capabilities(step.program)["options"]
    with_stderr = "--standard-error" in takes
    # The unbiased mode samples every outer point at an order of its own: the evaluators'
    # finite-size limit needs them (--goe-orders).
    with_orders = "bias_target" in dict(study.engine_options) and "--orders" in takes
    with_summary = "--summary" in takes
    files = (chain.GOE_FILES + ((chain.STDERR_TABLE,) if with_stderr else ())
             + ((chain.ORDERS_TABLE,) if with_orders else ())
             + ((SUMMARY,) if with_summary else ()))
    version = run.programs.version(step.program)
    engine = cache.engine_id(study.engine, study.engine_options)
    default = study.engine == study.default_engine and not study.engine_options
    dirty = "-dirty" in version or not version  # a modified build: its bytes say what it is
    key = cache.key_of(cache.key_parts(deck_bytes, version, "" if default else engine,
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
        command = record["command"] = goe_command(study, goe_pout, with_stderr, with_orders,
                                                  with_summary)
        run.run_program(name, target, with_parallel_run(study, command), files, stdin=deck,
                        env=with_threads(study),
                        note="" if entry else f"  (computed; no cache: {study.cache_origin})",
                        summary=SUMMARY if with_summary else "")
        if entry:
            store(run, name, key, files, target, deck, version, engine, entry)
    record["seconds"] = run.steps[-1]["seconds"]
    if with_summary:
        read_summary(run, record, os.path.join(target, SUMMARY))
    run.write_manifest("running")


def store(run, name, key, files, target, deck, version, engine, entry):
    study = run.study
    log = run.log_name(name)
    stored = {f: os.path.join(target, f) for f in files}
    stored.update({"goe_pout.out": f"{log}.out", "goe_pout.err": f"{log}.err",
                   cache.DECK_FILE: deck})
    record = next(r for r in run.goe.values() if r.get("key") == key)
    record["cache"] = cache.store(study.cache_dir, key, stored, version, engine,
                                  study.cache_shared)
    if record["cache"] == "stored":
        print(f"  (computed; stored in the GOE cache: {entry})", flush=True)
    else:
        run.warn(f"GOE cache {study.cache_dir}: "
                 f"{record['cache'].removeprefix('not stored: ')}; the table is kept "
                 f"in {target} only (not stored)")


def trusted_entry(run, entry, files, version, engine, deck_bytes):
    """The files of the cache entry when it is there, intact and trusted; an entry that is
    not is set aside with a warning naming it and the file (None: compute the table)."""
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


def read_summary(run, record, path):
    """What goe_pout's summary says of the table: its finite-size limit (the x beyond which
    its ND block biases the table, at the deck's highest y) and its added warnings. The
    limit is given as a warning only when no evaluator of the table says which of the
    study's cells lie beyond (deck_warnings_left)."""
    try:
        document = summaries.read(path)
    except (OSError, ValueError) as e:
        run.fail(run.current, f"its summary: {getattr(e, 'strerror', None) or e}", path)
    finite = document.get("finite_size")
    if isinstance(finite, dict) and finite.get("x_limit") is not None:
        record["finite_size_x"] = float(finite["x_limit"])
        record["finite_size_warning"] = str(finite.get("message", ""))
    record["points_short"] = document.get("points_short", 0)
    record["limit_cells"] = document.get("limit_cells", 0)
    record["goe_pout_warnings"] = list(document.get("warnings", []))


def deck_warnings_left(run):
    """goe_pout's own warning for every GOE table no evaluator told the cells of."""
    for label, record in run.goe.items():
        if "finite_size_warning" in record and not record.get("cells_checked"):
            run.warn(f"{label}: {record['finite_size_warning']}")

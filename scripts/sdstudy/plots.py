"""The plots of a run, drawn by gnuplot from its results/, goe_*/ and manifest.json.

A plot counts only when gnuplot ends with status 0 and its PNG is complete (it ends with
the IEND chunk): a full disk leaves empty or cut PNGs behind that gnuplot may not report.
"""
import csv
import json
import math
import os
import shutil
import subprocess

from . import children, summaries
from . import deck as deck_format
from .chain import GOE_SUMMARY, ORDERS_TABLE, STDERR_TABLE
from .deck import as_float32

# The last 12 bytes of every complete PNG: the IEND chunk (length 0, type, CRC).
PNG_END = b"\x00\x00\x00\x00IEND\xaeB`\x82"
# gnuplot runs in plots/ and reads plots.gp there; the script names its data files by
# these generated names (relative to plots/) and writes the PNGs beside plots/, so that no
# path of the run (the output root, the run directory) ever appears in it.
SCRIPT = "plots.gp"
PNGS = ("pout_vs_spin_pb196.png", "widths_pb196.png", "goe_table_pb196.png",
        "goe_stderr_pb196.png", "decayout_curve_tb151.png")


def gnuplot_string(text):
    """`text` as a gnuplot string literal that stays data: double-quoted with \\ and \\"
    escaped, every backtick, line end and other control character replaced by '?' (gnuplot
    runs `command` in a double-quoted string, and a line end would end the command and start
    another). Not single-quoted: gnuplot reads a leading '' there as an empty string."""
    safe = "".join("?" if c == "`" or ord(c) < 32 or ord(c) == 127 else c for c in text)
    return '"' + safe.replace("\\", "\\\\").replace('"', '\\"') + '"'


def output(png):
    """The script line that sends the next plot to `png` (one of PNGS) beside plots/."""
    return "set output " + gnuplot_string("../" + png)


def goe_mesh_count(low, high, step):
    """Points of goe_pout's loop low, low + step, ..., high (its count rule, on the values
    as single-precision reals)."""
    low, high, step = as_float32(low), as_float32(high), as_float32(step)
    count = int(((high + as_float32(1e-6)) - low + step) / step)
    return max(count, 0)


def read_goe_table(path):
    """A table in goe_pout's layout as (xs, ys, rows), rows[i][j] the value at (xs[i], ys[j]):
    two mesh lines, then per outer point a header line "x 10^x" and its values."""
    with open(path) as f:
        fields = [line.split() for line in f]
    sf_low, sf_high, sf_step = (float(v) for v in fields[1])
    width = goe_mesh_count(sf_low, sf_high, sf_step)
    xs, rows = [], []
    for line in fields[2:]:
        if not rows or len(rows[-1]) == width:
            xs.append(float(line[0]))
            rows.append([])
        else:
            rows[-1] += [float(v) for v in line]
    ys = [sf_low + j * sf_step for j in range(width)]
    return xs, ys, rows


def read_csv(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def number(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return math.nan


def png_complete(path):
    """Whether `path` is a PNG that ends with its IEND chunk."""
    try:
        with open(path, "rb") as f:
            if f.read(8) != b"\x89PNG\r\n\x1a\n":
                return False
            f.seek(0, os.SEEK_END)
            if f.tell() < 8 + len(PNG_END):
                return False
            f.seek(-len(PNG_END), os.SEEK_END)
            return f.read() == PNG_END
    except OSError:
        return False


def draw_plots(run_dir):
    """Draws every plot whose data the run holds. Returns (drawn PNGs, note): the note says
    why plots are skipped; PlotError names the plot that failed."""
    if not shutil.which("gnuplot"):
        return [], "gnuplot not found: plots skipped"
    plots = os.path.join(run_dir, "plots")
    os.makedirs(plots, exist_ok=True)
    manifest = {}
    if os.path.isfile(os.path.join(run_dir, "manifest.json")):
        with open(os.path.join(run_dir, "manifest.json")) as f:
            manifest = json.load(f)
    script = ['set terminal pngcairo noenhanced size 1500,520 font "sans,11"']
    script += pout_plot(run_dir, plots)
    script += widths_plot(run_dir, plots)
    script += goe_plots(run_dir, plots, manifest)
    script += curve_plot(run_dir, plots, manifest)
    pngs = [os.path.join(run_dir, png) for png in PNGS if output(png) in script]
    for png in pngs:
        if os.path.exists(png):
            os.remove(png)  # a PNG of an earlier drawing never counts for this one
    gp = os.path.join(plots, SCRIPT)
    with open(gp, "w") as f:
        f.write("\n".join(script) + "\n")
    env = dict(os.environ, XDG_CACHE_HOME=os.path.join(plots, ".cache"))
    result = subprocess.run(["gnuplot", SCRIPT], cwd=plots, capture_output=True, text=True,
                            env=env, preexec_fn=children.end_with_parent())
    if result.returncode != 0:
        first = next((p for p in pngs if not png_complete(p)), gp)
        raise PlotError(first, f"gnuplot exit status {result.returncode} (see {gp}): "
                               + " ".join(result.stderr.split())[-300:])
    for png in pngs:
        if not png_complete(png):
            raise PlotError(png, "incomplete PNG (no IEND chunk at its end)")
    return pngs, ""


class PlotError(Exception):
    def __init__(self, png, reason):
        super().__init__(f"{png}: {reason}")
        self.png, self.reason = png, reason


PB196_PANELS = (("pb196a", "configuration a (GOE table)"),
                ("pb196b", "configuration b (GOE table)"),
                ("pb196d", "configuration d (closed formula, mass factor 2)"))
ENERGIES = (0.0, 1.0, 2.0, 3.0, 4.0)
CONFIGURATION_POINTS = {"pb196a": (6, "a"), "pb196b": (8, "b"), "pb196d": (2, "d")}

# Viridis (perceptually uniform, readable with the common colour-vision deficiencies), as
# eleven stops of its published table.
VIRIDIS = ("#440154", "#482475", "#414487", "#355f8d", "#2a788e", "#21918c", "#22a884",
           "#44bf70", "#7ad151", "#bddf26", "#fde725")


def viridis_palette():
    return "set palette defined (" + ", ".join(
        f'{k} "{c}"' for k, c in enumerate(VIRIDIS)) + ")"


def beyond_limit(row):
    """Whether the evaluator flagged the cell as beyond the GOE table's finite-size limit."""
    return row.get("finite_size") == "1"


def pout_plot(run_dir, plots):
    """pout against spin for E = 0 ... 4 MeV, one panel per configuration a, b, d on the same
    axes: a band of +- one standard error over the cells inside the finite-size limit, the
    cells beyond it (the GOE table biased low) hollow and grey and out of the band, with their
    count in the key; open black circles on cells clamped to the GOE mesh edge."""
    panels = [(c, t) for c, t in PB196_PANELS
              if os.path.isfile(os.path.join(run_dir, "results", c + ".csv"))]
    if not panels:
        return []
    out = [output("pout_vs_spin_pb196.png"),
           'set multiplot layout 1,%d title "196Pb: decay-out probability of the SD band '
           'against spin, for excitation energies E above the SD yrast line\\n(band: +- one '
           'standard error of the GOE mean; hollow grey: x beyond the finite-size limit, the '
           'GOE table biased low there; open black circles: cell clamped to the GOE mesh '
           'edge)\\nd is the isolated-resonance limit with a fixed |V|, +0.098 dex above the '
           'GOE table\'s own limit, and is used where Gamma_down > D too"' % len(panels),
           'set xlabel "spin I (hbar)"', 'set ylabel "decay-out probability P_out"',
           "set xrange [0:62]", "set yrange [0:1.35]", "set ytics 0, 0.2, 1", "set grid",
           'set key top center horizontal maxrows 2 samplen 1 width 1 font ",9" box opaque',
           "set style fill transparent solid 0.25 noborder"]
    for conf, title in panels:
        rows = read_csv(os.path.join(run_dir, "results", conf + ".csv"))
        data = f"pout_{conf}.dat"
        beyond_total = 0
        with open(os.path.join(plots, data), "w") as f:
            for e in ENERGIES:
                cells = [r for r in rows if abs(number(r.get("E_MeV")) - e) <= 1e-9]
                f.write(f"# E = {e} MeV: spin pout low high clamped beyond\n")
                for r in cells:
                    p = number(r.get("pout"))
                    err = number(r.get("pout_stderr"))
                    err = 0.0 if math.isnan(err) else err
                    clamped = r.get("clamped") == "1"
                    beyond_total += beyond_limit(r)
                    f.write(f"{number(r.get('spin'))} {p} {p - err} {p + err} "
                            f"{1 if clamped else 0} {1 if beyond_limit(r) else 0}\n")
                # The band, in pieces between the cells beyond the limit: one blank line
                # between pieces, so the band never bridges them (two would end the block).
                pieces = [[]]
                for r in cells:
                    if beyond_limit(r):
                        pieces.append([])
                        continue
                    p = number(r.get("pout"))
                    err = number(r.get("pout_stderr"))
                    err = 0.0 if math.isnan(err) else err
                    pieces[-1].append(f"{number(r.get('spin'))} {p - err} {p + err}\n")
                f.write(f"\n\n# E = {e} MeV: the band over the cells inside the limit\n")
                f.write("\n".join("".join(piece) for piece in pieces if piece))
                f.write("\n\n")
        out.append("set title " + gnuplot_string(title))
        parts = []
        name = gnuplot_string(data)
        for i, e in enumerate(ENERGIES):
            parts.append(f'{name} index {2 * i + 1} using 1:2:3 with filledcurves '
                         f'lc {i + 1} notitle')
            parts.append(f'{name} index {2 * i} using 1:($6 > 0 ? 1/0 : $2) with linespoints '
                         f'lc {i + 1} pt 7 ps 0.5 title "E={e:g} MeV"')
            parts.append(f'{name} index {2 * i} using 1:($6 > 0 ? $2 : 1/0) with points '
                         f'pt 6 ps 0.6 lc rgb "gray55" notitle')
            parts.append(f'{name} index {2 * i} using 1:($5 > 0 ? $2 : 1/0) with points '
                         f'pt 6 ps 1.1 lc rgb "black" notitle')
        parts.append(f'NaN with points pt 6 ps 0.8 lc rgb "gray55" '
                     f'title "x > x_limit: {beyond_total} cells drawn"')
        out.append("plot " + ", \\\n     ".join(parts))
    out.append("unset multiplot")
    return out


def widths_plot(run_dir, plots):
    """Gamma_N, Gamma_S and Gamma_T against spin, and the (x, y) path of the cells with the
    finite-size limit x_limit(y) at their y, for both 196Pb configurations looked up in the
    GOE table (a: even spins, b: odd spins; they differ in the barrier, so each is a line of
    its own), with the edges of the GOE mesh; keys outside the data."""
    confs = [c for c in ("pb196a", "pb196b")
             if os.path.isfile(os.path.join(run_dir, "results", c + ".csv"))]
    if not confs:
        return []
    data = "widths_pb196.dat"
    blocks = []  # (index, configuration, E)
    with open(os.path.join(plots, data), "w") as f:
        for conf in confs:
            rows = read_csv(os.path.join(run_dir, "results", conf + ".csv"))
            for e in (0.0, 2.0, 4.0):
                f.write(f"# {conf}, E = {e} MeV: spin Gamma_N Gamma_S Gamma_T x y x_limit\n")
                for r in rows:
                    if abs(number(r.get("E_MeV")) - e) < 1e-9:
                        f.write(" ".join(str(number(r.get(k))) for k in (
                            "spin", "Gamma_N_MeV", "Gamma_S_MeV", "Gamma_T_MeV", "x", "y",
                            "x_limit")) + "\n")
                f.write("\n\n")
                blocks.append((len(blocks), conf, e))
    edges = []
    table = os.path.join(run_dir, "goe_pb196", "fort.13")
    if os.path.isfile(table):
        xs, ys, _ = read_goe_table(table)
        edges = [(min(xs), "gray40", "x mesh edge"), (max(xs), "gray40", ""),
                 (min(ys), "gray70", "y mesh edge"), (max(ys), "gray70", "")]
    dash = {0.0: 1, 2.0: 2, 4.0: 3}
    width = {"pb196a": 2, "pb196b": 1}

    def curves(columns):
        for i, conf, e in blocks:
            for col, colour, name in columns:
                first = conf == confs[0] and e == 0.0
                label = f'title "{name}"' if first else "notitle"
                yield (f'{gnuplot_string(data)} index {i} using 1:{col} with lines '
                       f'lw {width[conf]} '
                       f'dt {dash[e]} lc {colour} {label}')

    confs_text = " and ".join(c[-1] for c in confs)
    return [
        "reset", 'set terminal pngcairo noenhanced size 1500,620 font "sans,11"',
        output("widths_pb196.png"),
        f'set multiplot layout 1,2 title "196Pb configurations {confs_text}: widths and the GOE '
        f'mesh coordinates against spin\\nE = 0, 2, 4 MeV: solid, dashed, dotted; a: thick '
        f'lines (even spins), b: thin lines (odd spins)"',
        'set xlabel "spin I (hbar)"', "set xrange [0:62]", "set grid", "set logscale y",
        "set format y '%.0e'", 'set ylabel "width (MeV)"',
        'set key below horizontal maxcols 3 box samplen 3 width 2 font ",9"', "set bmargin 8",
        'set title "Gamma_N (ND decay), Gamma_S (SD E2), Gamma_T (tunnelling)"',
        "plot " + ", \\\n     ".join(curves(((2, 1, "Gamma_N"), (3, 2, "Gamma_S"),
                                                (4, 3, "Gamma_T")))),
        "unset logscale y", "set format y '%g'",
        'set ylabel "mesh coordinate"',
        'set title "x = log10(Gamma_T rho_ND), y = log10(Gamma_S / Gamma_N), and x_limit(y)\\n'
        '(x above x_limit: the GOE table biased low by finite nn; beyond the mesh edges: '
        'clamped)"',
        "plot " + ", \\\n     ".join(
            list(curves(((5, 4, "x"), (6, 6, "y"), (7, 7, "x_limit at the cell's y"))))
            + [f'{value} with lines lw 1 lc rgb "{c}" ' + (f'title "{name}"' if name
                                                          else "notitle")
               for value, c, name in edges]),
        "unset multiplot",
    ]


def goe_plots(run_dir, plots, manifest):
    """The 196Pb GOE table as a map, and the map of its relative standard error sigma/<P>
    (what an error of log10 <P> is: sigma/(<P> ln 10)), both in viridis, with the region
    where the finite ND block biases the table hatched and the (x, y) of the cells of every
    configuration of the run drawn; keys outside the data."""
    table = os.path.join(run_dir, "goe_pb196", "fort.13")
    if not os.path.isfile(table):
        return []
    xs, ys, rows = read_goe_table(table)
    data = "goe_map.dat"
    with open(os.path.join(plots, data), "w") as f:
        for x, row in zip(xs, rows):
            for y, v in zip(ys, row):
                f.write(f"{x} {y:.5f} {v}\n")
            f.write("\n")
    x_low, x_high = min(xs), max(xs)
    y_low, y_high = min(ys), max(ys)
    sample = table_sample(run_dir, manifest, "pb196", len(xs))
    biased = "goe_finite_size.dat"
    overlay = []  # the hatching and the cells, on both maps
    if sample is not None and len(set(sample[1])) == 1:
        nstep, nn = sample[0], sample[1][0]
        if finite_size_region((nstep, nn), ys, x_low, x_high,
                              os.path.join(plots, biased)):
            overlay.append(f'{gnuplot_string(biased)} using 1:2 with filledcurves closed '
                           f'fs transparent pattern 4 border lc rgb "white" '
                           f'title "x > x_limit(y): biased low by finite nn = {nn}"')
    elif sample is not None:
        cells = biased_cells(xs, ys, *sample)
        if cells:
            # a box of the mesh spacing around every cell beyond the limit of its point's nn
            half_x, half_y = half_step(xs), half_step(ys)
            with open(os.path.join(plots, biased), "w") as f:
                for i, j in cells:
                    f.write(f"{xs[i]} {ys[j]:.5f} {half_x} {half_y}\n")
            overlay.append(f'{gnuplot_string(biased)} using 1:2:3:4 with boxxyerror '
                           f'fs transparent pattern 4 border lc rgb "white" '
                           f'title "x > x_limit(y), each outer point\'s nn: biased low"')
    for conf, (point, letter) in CONFIGURATION_POINTS.items():
        cells = os.path.join(run_dir, "results", conf + ".csv")
        if not os.path.isfile(cells):
            continue
        cell_data = f"{conf}_cells.dat"
        with open(os.path.join(plots, cell_data), "w") as f:
            for r in read_csv(cells):
                f.write(f"{number(r.get('x'))} {number(r.get('y'))}\n")
        overlay.append(f'{gnuplot_string(cell_data)} using 1:2 with points pt {point} ps 0.7 '
                       f'lc rgb "{"black" if letter != "b" else "#d62728"}" '
                       f'title "196Pb {letter}: (x, y) of a cell"')
    frame = [f"set xrange [{x_low}:{x_high}]", f"set yrange [{y_low}:{y_high}]",
             'set xlabel "x = log10(Gamma_down / D)   (evaluators: log10(Gamma_T * rho_ND))"',
             'set ylabel "y = log10(Gamma_S / Gamma_N)"', "set grid front", viridis_palette(),
             'set key below horizontal maxrows 2 box font ",10"',
             "set lmargin at screen 0.09", "set rmargin at screen 0.82",
             "set bmargin at screen 0.2", "set tmargin at screen 0.92"]
    out = ["reset", 'set terminal pngcairo noenhanced size 900,800 font "sans,11"',
           output("goe_table_pb196.png")] + frame + [
           'set title "GOE model: log10 of the mean decay-out probability <P>"',
           'set cblabel "log10 <P_out>"',
           "plot " + ", \\\n     ".join([f'{gnuplot_string(data)} using 1:2:3 with image notitle']
                                          + overlay)]
    error_table = os.path.join(run_dir, "goe_pb196", STDERR_TABLE)
    if os.path.isfile(error_table):
        exs, eys, erows = read_goe_table(error_table)
        error_data = "goe_stderr_map.dat"
        with open(os.path.join(plots, error_data), "w") as f:
            for x, row, mean_row in zip(exs, erows, rows):
                for y, sigma, log_mean in zip(eys, row, mean_row):
                    # log10(sigma/<P>) = log10 sigma - log10 <P>; no value where either is 0
                    value = (math.log10(sigma) - log_mean
                             if sigma > 0 and math.isfinite(log_mean) else math.nan)
                    f.write(f"{x} {y:.5f} {value}\n")
                f.write("\n")
        out += [output("goe_stderr_pb196.png"),
                'set title "GOE model: relative standard error of the mean, sigma/<P>\\n'
                '(the error of log10 <P> is sigma/(<P> ln 10))"',
                'set cblabel "log10(sigma / <P>)"',
                "plot " + ", \\\n     ".join(
                    [f'{gnuplot_string(error_data)} using 1:2:3 with image notitle']
                    + overlay)]
    return out


def log10_one_plus(y):
    """log10(1 + 10^y) without overflow."""
    return y + math.log10(1 + 10 ** -y) if y > 0 else math.log10(1 + 10 ** y)


def finite_size_x_limit(nn, nstep, y):
    """goe_pout's finite-size limit (tables/finite_size_limit.h): above
    x = log10(2 nn / ((1 + 10^y) sqrt(nstep))) the ND block of order nn biases <P> at
    y = log10(Gamma_S/Gamma_N) by more than the statistical error of nstep realisations."""
    return math.log10(2 * nn) - log10_one_plus(y) - 0.5 * math.log10(nstep)


def deck_order(run_dir, manifest, label):
    """(nstep, nn) of the deck the run's GOE table `label` was computed from; None when the
    run has no such table."""
    record = manifest.get("goe_tables", {}).get(label, {})
    deck = os.path.join(run_dir, record["deck"]) if "deck" in record else ""
    if not os.path.isfile(deck):
        return None
    try:
        d = deck_format.read(deck)
    except (OSError, deck_format.DeckError):
        return None  # no shading: the table itself is drawn all the same
    return d.nstep, d.nn


def table_sample(run_dir, manifest, label, rows):
    """(nstep, orders) of the GOE table `label`: the realisations per outer point of its
    deck, and the nn each of its `rows` outer points was sampled at, as goe_pout's summary
    beside the table says (summaries.LARGE_NN where cells of the point take the
    large-spreading-width limit). None without a deck, or with a summary that does not
    give one order per point (no shading then: the table itself is drawn all the same);
    without a summary (a run of an older tool) every point has the deck's nn unless the
    table has orders of its own."""
    order = deck_order(run_dir, manifest, label)
    if order is None:
        return None
    nstep, nn = order
    directory = os.path.join(run_dir, f"goe_{label}")
    try:
        orders = summaries.point_orders(summaries.read(os.path.join(directory, GOE_SUMMARY)))
    except FileNotFoundError:
        if os.path.exists(os.path.join(directory, ORDERS_TABLE)):
            return None
        return nstep, [nn] * rows
    except (OSError, ValueError):
        return None
    return (nstep, orders) if orders is not None and len(orders) == rows else None


def half_step(mesh):
    """Half the spacing of an evenly spaced mesh (of one point: half of 0)."""
    return (max(mesh) - min(mesh)) / (2 * max(len(mesh) - 1, 1))


def biased_cells(xs, ys, nstep, orders):
    """The cells (i, j) of the mesh xs by ys beyond the finite-size limit of the nn their
    outer point was sampled at (orders[i])."""
    return [(i, j) for i, (x, nn) in enumerate(zip(xs, orders)) for j, y in enumerate(ys)
            if x > finite_size_x_limit(nn, nstep, y)]


def finite_size_region(order, ys, x_low, x_high, path):
    """Writes the polygon of the mesh part beyond the finite-size limit of a deck of
    `order` = (nstep, nn) (x from the limit at each y to the mesh's end); False when the
    mesh stays inside."""
    nstep, nn = order
    limits = [min(max(finite_size_x_limit(nn, nstep, y), x_low), x_high) for y in ys]
    if all(x >= x_high for x in limits):
        return False
    with open(path, "w") as f:
        for x, y in zip(limits, ys):
            f.write(f"{x} {y}\n")
        f.write(f"{x_high} {ys[-1]}\n{x_high} {ys[0]}\n{limits[0]} {ys[0]}\n")
    return True


def curve_plot(run_dir, plots, manifest):
    """The 151Tb curve with error bars from the standard-error table at its column, the
    part beyond the finite-size limit shaded (the deck's nn, or each outer point's own in
    the unbiased mode)."""
    table = os.path.join(run_dir, "goe_tb151", "fort.13")
    curve = os.path.join(run_dir, "work", "pout_GOE_plot_fig2_confd_newf.txt")
    if not (os.path.isfile(table) and os.path.isfile(curve)):
        return []
    xs, ys, rows = read_goe_table(table)
    column = next((j for j, y in enumerate(ys) if 0.29 < y < 0.31), None)
    errors = {}
    error_table = os.path.join(run_dir, "goe_tb151", STDERR_TABLE)
    if column is not None and os.path.isfile(error_table):
        exs, _, erows = read_goe_table(error_table)
        errors = {round(x, 4): r[column] for x, r in zip(exs, erows)}
    data = "tb151_curve.dat"
    with open(os.path.join(plots, data), "w") as f:
        with open(curve) as c:
            next(c)
            for line in c:
                fields = line.split()
                if len(fields) < 2 or float(fields[0]) > max(xs) + 1e-6:
                    continue
                x, p = float(fields[0]), 10 ** float(fields[1])
                f.write(f"{x} {p} {errors.get(round(x, 4), 0.0)}\n")
    shade = []
    sample = table_sample(run_dir, manifest, "tb151", len(xs))
    if column is not None and sample is not None and len(set(sample[1])) == 1:
        nstep, nn = sample[0], sample[1][0]
        limit = finite_size_x_limit(nn, nstep, ys[column])
        if limit < max(xs):
            shade = [f"set object 1 rect from {max(limit, min(xs))}, graph 0 to graph 1, graph 1 "
                     f'back fs transparent pattern 4 noborder fc rgb "#808080"',
                     f'set label 1 "biased: finite nn = {nn}" at '
                     f"{max(limit, min(xs))}, graph 0.5 offset 0.5,0 front"]
    elif column is not None and sample is not None:
        # orders per outer point: a stretch of x shaded for every run of points beyond
        rows = [i for i, _ in biased_cells(xs, [ys[column]], *sample)]
        half = half_step(xs)
        runs = []
        for i in rows:
            if runs and runs[-1][1] == i - 1:
                runs[-1][1] = i
            else:
                runs.append([i, i])
        for k, (first, last) in enumerate(runs, start=1):
            shade.append(f"set object {k} rect from {xs[first] - half}, graph 0 to "
                         f"{xs[last] + half}, graph 1 back fs transparent pattern 4 noborder "
                         f'fc rgb "#808080"')
        if runs:
            shade.append(f'set label 1 "biased: finite nn of the outer point" at '
                         f"{xs[runs[0][0]] - half}, graph 0.5 offset 0.5,0 front")
    return ["reset", 'set terminal pngcairo noenhanced size 900,600 font "sans,11"',
            output("decayout_curve_tb151.png"),
            'set title "151Tb: decay-out probability along the GOE table at '
            'log10(Gamma_S / Gamma_N) = 0.3\\n(bars: +- one standard error of the mean)"',
            'set xlabel "log10(Gamma_down / D) = log10(Gamma_T * rho_ND)"',
            'set ylabel "decay-out probability P_out"', "set logscale y", "set yrange [*:1.5]",
            "set grid", "set key bottom left box opaque"] + shade + [
            f'plot {gnuplot_string(data)} using 1:2:3 with yerrorbars pt 7 ps 0.5 title "mean of '
            f'the GOE realisations", {gnuplot_string(data)} using 1:2 with lines notitle']



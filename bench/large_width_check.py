#!/usr/bin/env python3
"""Compares a GOE table of goe_pout with the large-spreading-width limit, cell by cell.

    large_width_check.py --table fort.13 --standard-error FILE --deck DECK
                         --limit-program PATH [--orders FILE] [--x-from X]
                         [--sigmas S] [--floor F]

The limit of <P> (a function of x - y, what large nn tends to) comes from the bench
program large_width_limit (build/bench/large_width_limit < DECK), on the deck's mesh as
goe_pout walks it. A cell agrees when |log10<P> - log10(limit)| is at most
max(S standard errors of log10<P>, F dex) (default 3 and 0.005); the standard error of
log10<P> is that of <P> (goe_pout --standard-error) over <P> ln 10.

Prints, for every outer point from --x-from on (default 3: the limit needs Gamma_down
>> D), its nn (with --orders), the cells that agree, the y up to which every cell agrees
and the worst cell (largest deviation against its allowance: y, the deviation in dex and
in standard errors), then one line for those points together. Python 3, no packages. Exit status 0 when it compared (whatever
the agreement), 1 with the file and the reason on standard error when an input is
missing or malformed, 2 on a wrong command line.
"""
import argparse
import math
import subprocess
import sys


class InputError(Exception):
    pass


def x_key(text):
    """An outer point as the tables' header lines write it (%.5f, no negative zero)."""
    key = f"{float(text):.5f}"
    return "0.00000" if key == "-0.00000" else key


def numbers(path, text):
    """The values of the blocks of a table's text: NaN and overflowing fields as nan."""
    out = []
    for token in text.split():
        try:
            out.append(float(token))
        except ValueError:
            if set(token) == {"*"}:
                out.append(float("nan"))
            else:
                raise InputError(f"{path}: '{token}' is not a number")
    return out


def read_table(path, xs, n_y):
    """A table in the layout of fort.13 (two mesh lines, then per outer point a header
    line "x G" and n_y values five to a line): {x text: [values]}, checked against the
    outer points xs (as large_width_limit prints them)."""
    try:
        with open(path) as f:
            lines = f.read().splitlines()
    except OSError as e:
        raise InputError(f"{path}: {e.strerror}")
    if len(lines) < 2:
        raise InputError(f"{path}: no mesh lines")
    rows_per_point = (n_y + 4) // 5
    pos = 2
    table = {}
    for x in xs:
        if pos >= len(lines):
            raise InputError(f"{path}: ends before outer point x = {x}")
        header = lines[pos].split()
        if len(header) != 2 or x_key(header[0]) != x:
            raise InputError(f"{path}: line {pos + 1}: header '{lines[pos].strip()}' where "
                             f"outer point x = {x} was expected")
        values = numbers(path, " ".join(lines[pos + 1:pos + 1 + rows_per_point]))
        if len(values) != n_y:
            raise InputError(f"{path}: outer point x = {x}: {len(values)} values, not {n_y}")
        table[x] = values
        pos += 1 + rows_per_point
    if any(line.strip() for line in lines[pos:]):
        raise InputError(f"{path}: line {pos + 1}: more outer points than the deck's mesh")
    return table


def read_orders(path):
    """goe_pout --orders: {x text: nn}."""
    orders = {}
    try:
        with open(path) as f:
            for number, line in enumerate(f, 1):
                parts = line.split()
                if len(parts) != 2:
                    raise InputError(f"{path}: line {number}: not 'x nn'")
                try:
                    orders[x_key(parts[0])] = int(parts[1])
                except ValueError:
                    raise InputError(f"{path}: line {number}: not 'x nn'")
    except OSError as e:
        raise InputError(f"{path}: {e.strerror}")
    return orders


def limits(program, deck):
    """(outer points as text, inner points, {(x, j): limit}) from large_width_limit."""
    try:
        with open(deck) as f:
            run = subprocess.run([program], stdin=f, capture_output=True, text=True)
    except OSError as e:
        raise InputError(f"{e.filename or program}: {e.strerror}")
    if run.returncode != 0:
        raise InputError(f"{program}: exit status {run.returncode}: {run.stderr.strip()}")
    xs, ys, limit = [], [], {}
    for number, line in enumerate(run.stdout.splitlines(), 1):
        parts = line.split()
        if len(parts) != 3:
            raise InputError(f"{program}: output line {number}: not 'x y limit'")
        x, y, value = x_key(parts[0]), float(parts[1]), float(parts[2])
        if not xs or xs[-1] != x:
            xs.append(x)
            j = 0
        if len(xs) == 1:
            ys.append(y)
        limit[(x, j)] = value
        j += 1
    if not xs:
        raise InputError(f"{program}: no cells for {deck}")
    if len(limit) != len(xs) * len(ys):
        raise InputError(f"{program}: {len(limit)} cells, not {len(xs)} x {len(ys)}")
    return xs, ys, limit


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--table", required=True, help="fort.13 of the run")
    parser.add_argument("--standard-error", required=True,
                        help="the run's goe_pout --standard-error FILE")
    parser.add_argument("--deck", required=True, help="the run's deck")
    parser.add_argument("--limit-program", required=True, help="bench program large_width_limit")
    parser.add_argument("--orders", help="the run's goe_pout --orders FILE")
    parser.add_argument("--x-from", type=float, default=3.0,
                        help="the lowest outer point listed (default 3)")
    parser.add_argument("--sigmas", type=float, default=3.0,
                        help="standard errors allowed (default 3)")
    parser.add_argument("--floor", type=float, default=0.005,
                        help="dex allowed at least (default 0.005)")
    args = parser.parse_args()

    xs, ys, limit = limits(args.limit_program, args.deck)
    table = read_table(args.table, xs, len(ys))
    sem = read_table(args.standard_error, xs, len(ys))
    orders = read_orders(args.orders) if args.orders else {}
    if args.orders and set(orders) != set(xs):
        raise InputError(f"{args.orders}: its outer points are not the deck's")

    print(f"cells within max({args.sigmas:g} SE, {args.floor:g} dex) of the large-width limit "
          "(deviation = table - limit); 'up to y': every cell up to that y agrees; worst: the "
          "largest |deviation| against its allowance")
    print(f"{'x':>6} {'nn':>8} {'within':>9} {'up to y':>8}  {'worst y':>7} {'dex':>9} "
          f"{'SE':>8}")
    agreeing, cells, worst = 0, 0, None  # over the points listed; worst (ratio, x, y, dex, SE)
    for x in xs:
        if float(x) < args.x_from - 1e-9:
            continue
        row_agreeing, row_worst, up_to, unbroken = 0, None, None, True
        for j, y in enumerate(ys):
            log_p, se_p = table[x][j], sem[x][j]
            if math.isnan(log_p) or math.isnan(se_p):
                raise InputError(f"{args.table}: no value at x = {x}, y = {y:.2f}")
            se_log = se_p / (10.0 ** log_p * math.log(10.0))
            dev = log_p - math.log10(limit[(x, j)])
            allowed = max(args.sigmas * se_log, args.floor)
            in_se = dev / se_log if se_log > 0 else math.copysign(math.inf, dev)
            cell = (abs(dev) / allowed, x, y, dev, in_se)
            ok = abs(dev) <= allowed
            row_agreeing += ok
            unbroken = unbroken and ok
            if unbroken:
                up_to = j
            if row_worst is None or cell[0] > row_worst[0]:
                row_worst = cell
        agreeing += row_agreeing
        cells += len(ys)
        if worst is None or row_worst[0] > worst[0]:
            worst = row_worst
        nn = str(orders[x]) if orders else "-"
        reach = f"{ys[up_to]:8.2f}" if up_to is not None else f"{'none':>8}"
        print(f"{float(x):6.2f} {nn:>8} {row_agreeing:4d}/{len(ys):<4d} {reach}  "
              f"{row_worst[2]:7.2f} {row_worst[3]:+9.5f} {row_worst[4]:+8.1f}")
    if cells == 0:
        raise InputError(f"{args.deck}: no outer point from x = {args.x_from:g} on")
    print(f"x >= {args.x_from:g}: {agreeing} of {cells} cells within; worst at "
          f"x = {float(worst[1]):.2f}, y = {worst[2]:.2f}: {worst[3]:+.5f} dex, "
          f"{worst[4]:+.1f} SE")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except InputError as e:
        print(f"large_width_check: {e}", file=sys.stderr)
        sys.exit(1)

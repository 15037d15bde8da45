#!/usr/bin/env python3
"""Writes the bundled example inputs of the decay-out chain into examples/.

Everything here is synthetic: rotor-like level energies, a Hill-Wheeler barrier for the
tunnelling action and hand-picked deformations. The numbers are chosen so that the chain
shows the physics of superdeformed (SD) decay-out: at high spin the SD band is trapped
behind a high barrier and decays in-band (decay-out probability near 0); towards low spin
the barrier falls, the SD band lies further above the normal-deformed (ND) yrast line, the
ND level density rises, and within a few spins the probability climbs to near 1.

Run it from anywhere:   python3 scripts/make_examples.py [--out DIR] [--preview]
The files it writes are committed, so the chain does not need Python. --out writes them
into DIR instead of examples/ (to try new parameters without touching the committed
files). --preview prints the two GOE-mesh coordinates of every 196Pb cell, computed with
the same formulae as the EM-width and decay-out programs, to check that the cells fall
inside the GOE mesh.

Files (names are the ones the programs open):
  pb196a.total, pb196d_min24.total, pb196d.total, tb151c.total   minima tables
  pb196a_action.act, pb196b_action.act, pb196d_action.act        196Pb action tables
  tb151a_action.act ... tb151d_action.act                        151Tb action tables
                                                                 (old layout, before
                                                                 the half-integer shift)
  goe_pb196.deck, goe_tb151.deck (+ *_quick.deck)                GOE model input decks
"""
import argparse
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(os.path.dirname(HERE), "examples")

# Number that marks the SD minimum in a minima table.
SD_NUMBER = 31


def rotor(e0, inertia, spin, align=0.0):
    """Rotational energy in MeV: e0 + R(R+1) / (2 J) with R = I - i, J in hbar^2/MeV and i
    the spin aligned along the rotation axis (0 for a rotor without alignment)."""
    r = spin - align
    return e0 + r * (r + 1.0) / (2.0 * inertia)


# ---------------------------------------------------------------------------------------
# Minima tables: six columns  number  spin  energy(MeV)  aux  eps  gamma(deg).
# Each ND minimum is written as consecutive rows in steps of 2 in spin (one block per spin
# parity, so that E(I) - E(I-2) is the rotational gamma-ray energy); the SD rows (number 31)
# close the table. aux holds the hexadecapole deformation eps4, which no program uses.
# ---------------------------------------------------------------------------------------

class Minimum:
    def __init__(self, number, e0, inertia, eps, gamma, eps4, align=0.0):
        self.number, self.e0, self.inertia = number, e0, inertia
        self.eps, self.gamma, self.eps4, self.align = eps, gamma, eps4, align

    def energy(self, spin):
        return rotor(self.e0, self.inertia, spin, self.align)


def minima_rows(nd_minima, sd, spin_blocks, sd_spins):
    rows = []
    for m in nd_minima:
        for block in spin_blocks:
            for spin in block:
                rows.append((m.number, spin, m.energy(spin), m.eps4, m.eps, m.gamma))
    for spin in sd_spins:
        rows.append((sd.number, spin, sd.energy(spin), sd.eps4, sd.eps, sd.gamma))
    return rows


def write_minima(name, rows):
    with open(os.path.join(OUT, name), "w") as f:
        for number, spin, energy, aux, eps, gamma in rows:
            f.write("%d %.1f %.6f %.3f %.3f %.1f\n" % (number, spin, energy, aux, eps, gamma))


# 196Pb. The SD band: J = 102.5 hbar^2/MeV gives E_gamma(I) = (2I - 1)/J, close to the
# line 19.51974 I - 16.03947 keV that the programs use for the SD transitions. Spins 0 to
# 61 (both parities: configuration a uses the even spins, b and d the odd ones).
PB_SPINS_EVEN = [float(i) for i in range(0, 61, 2)]
PB_SPINS_ODD = [float(i) for i in range(1, 62, 2)]
PB_SPINS = [float(i) for i in range(0, 62)]

PB_SD_A = Minimum(SD_NUMBER, 4.4, 102.5, 0.470, 0.0, 0.030)
PB_ND_A = [
    Minimum(1, 0.0, 88.0, 0.100, 0.0, 0.000),   # ND yrast, weakly prolate
    Minimum(2, 0.7, 80.0, 0.150, 60.0, -0.010),  # oblate: no collective E2
    Minimum(3, 1.5, 95.0, 0.220, 20.0, 0.010),   # triaxial
]
# Configuration d: the SD minimum 0.3 MeV lower, slightly less deformed.
PB_SD_D = Minimum(SD_NUMBER, 4.1, 102.5, 0.460, 0.0, 0.030)
PB_ND_D = [
    Minimum(1, 0.0, 88.0, 0.100, 0.0, 0.000),
    Minimum(2, 0.7, 80.0, 0.150, 60.0, -0.010),
    Minimum(3, 1.5, 95.0, 0.220, 20.0, 0.010),
]
# The table read by the variant that takes only the minima numbered 24 as ND minima (29
# is a second ND minimum that this variant ignores).
PB_ND_D24 = [
    Minimum(24, 0.0, 88.0, 0.100, 0.0, 0.000),
    Minimum(29, 0.7, 80.0, 0.150, 60.0, -0.010),
]

# 151Tb. SD band with J = 84.8 hbar^2/MeV and 2 hbar of aligned spin:
# E_gamma(I) = (2(I - 2) - 1)/J, close to the line 23.597 I - 58.86 keV. Half-integer
# spins 9.5 ... 55.5 in steps of 2.
TB_SPINS = [i + 0.5 for i in range(9, 56, 2)]
TB_SD = Minimum(SD_NUMBER, 4.0, 84.8, 0.550, 0.0, 0.040, align=2.0)
TB_ND = [
    Minimum(1, 0.0, 80.0, 0.150, 0.0, 0.010),
    Minimum(2, 0.6, 65.0, 0.200, 60.0, 0.000),
    Minimum(3, 1.3, 78.0, 0.250, 15.0, 0.020),
]

# ---------------------------------------------------------------------------------------
# Action tables: three columns  E(MeV)  spin  action.
# Tunnelling through a parabolic barrier of height B(I) above the SD minimum and curvature
# hbar*omega (Hill-Wheeler): transmission 1/(1 + exp(2 pi (B - E)/hbar omega)), which the
# programs write as 1/(1 + exp(2 S)), so S = pi (B(I) - E) / hbar omega. The barrier grows
# with spin and saturates: B(I) = B_max (1 - exp(-(I - I_0)/w)) (0 below I_0). Above the
# barrier S is negative: the transmission exceeds one half, as for a parabolic barrier.
# ---------------------------------------------------------------------------------------

class Barrier:
    def __init__(self, b_max, i0, width, hbar_omega):
        self.b_max, self.i0, self.width, self.hbar_omega = b_max, i0, width, hbar_omega

    def height(self, spin):
        if spin <= self.i0:
            return 0.0
        return self.b_max * (1.0 - math.exp(-(spin - self.i0) / self.width))

    def action(self, exc, spin):
        return math.pi * (self.height(spin) - exc) / self.hbar_omega


EXC_GRID = [k / 5.0 for k in range(26)]  # 0.0, 0.2, ..., 5.0 MeV

# Configurations of 196Pb: a, b (a slightly lower barrier) and d (evaluated with the mass
# factor 2, so its actions count sqrt(2) times more).
PB_BARRIERS = {
    "a": Barrier(4.6, 4.0, 12.0, 0.95),
    "b": Barrier(4.2, 4.0, 12.0, 0.95),
    "d": Barrier(3.6, 4.0, 12.0, 0.95),
}
# 151Tb, configurations a to d.
TB_BARRIERS = {
    "a": Barrier(4.0, 8.0, 10.0, 0.90),
    "b": Barrier(3.7, 8.0, 10.0, 0.90),
    "c": Barrier(4.3, 8.0, 10.0, 0.90),
    "d": Barrier(3.9, 8.0, 10.0, 0.90),
}


def check_index(exc_text, scale, expected):
    """The programs index excitation energies as floor(E * scale) in double precision."""
    got = math.floor(float(exc_text) * scale)
    if got != expected:
        sys.exit("excitation %s gives index %d with scale %g, not %d" %
                 (exc_text, got, scale, expected))


def write_action(name, barrier, spins, spin_of_index=lambda s: s):
    """Energy-major, spin ascending: the last line carries the highest spin, which the
    evaluators take as the last spin to evaluate."""
    with open(os.path.join(OUT, name), "w") as f:
        for k, exc in enumerate(EXC_GRID):
            text = "%.1f" % exc
            check_index(text, 10.0, 2 * k)
            check_index(text, 1000.0, 200 * k)
            for spin in spins:
                s = barrier.action(exc, spin_of_index(spin))
                f.write("%s  %.1f  %.6f\n" % (text, spin, s))


# ---------------------------------------------------------------------------------------
# GOE decks: nstep nn / outer mesh log10(Gamma_down/D) / inner mesh log10(Gamma_S/Gamma_N)
# / switches. Inner meshes of 5k + 1 points, as the evaluators read them.
# ---------------------------------------------------------------------------------------

DECKS = {
    "goe_pb196.deck": (100, 201, (-5.0, 5.0, 0.1), (-3.5, 3.5, 0.1)),
    "goe_tb151.deck": (50, 101, (-4.0, 4.0, 0.1), (-3.0, 3.0, 0.1)),
    # Reduced decks for a quick run of the whole chain (same meshes, few small matrices).
    "goe_pb196_quick.deck": (4, 21, (-5.0, 5.0, 0.1), (-3.5, 3.5, 0.1)),
    "goe_tb151_quick.deck": (4, 21, (-4.0, 4.0, 0.1), (-3.0, 3.0, 0.1)),
}


def write_decks():
    for name, (nstep, nn, outer, inner) in DECKS.items():
        with open(os.path.join(OUT, name), "w") as f:
            f.write("%d %d\n" % (nstep, nn))
            f.write("%.1f %.1f %.1f\n" % outer)
            f.write("%.1f %.1f %.1f\n" % inner)
            f.write("0 0 0 1 0 0\n")


# ---------------------------------------------------------------------------------------
# Preview: the GOE-mesh coordinates of the 196Pb configuration a cells (same formulae as
# the EM-width and decay-out programs, final averaging).
# ---------------------------------------------------------------------------------------

PI8 = 3.1415927


def level_density(u, a):
    if u == 0.0:
        return 1.0
    return (math.sqrt(PI8) / 48) * math.exp(2 * math.sqrt(a * u)) / (a ** 0.25 * u ** 1.25)


def quadrupole(A, Z, eps, gamma):
    r = 1.26 * A ** 0.333
    return Z * (4 / (5 * math.sqrt(2))) * r * r * 1.057 * eps * math.cos((gamma + 30) * PI8 / 180)


def preview(A, Z, den, den_sd, off, slope, sd, nd, spins, barrier, c_mass):
    a, a_sd = A / den, A / den_sd
    print("spin  E(MeV)   x=log10(G_T rho_ND)   y=log10(G_S/G_N)   rho_ND")
    for spin in spins:
        esd = sd.energy(spin)
        eg_sd = (slope * spin + off) / 1000
        gs = 0.0 if eg_sd < 0 else eg_sd ** 5 * quadrupole(A, Z, sd.eps, sd.gamma) ** 2 * 3e-14
        below = [m for m in nd if m.energy(spin) <= esd]
        for exc in (0.0, 2.0, 4.0):
            s2 = s1 = tot = 0.0
            for m in below:
                u = esd - m.energy(spin) + exc
                eg = m.energy(spin) - m.energy(spin - 2) if spin >= 2 else 0.0
                e2 = eg ** 5 * quadrupole(A, Z, m.eps, m.gamma) ** 2 * 3e-14 if eg >= 0 else 0
                e1 = math.sqrt(u ** 5 / a ** 5) * (A - Z) * 3.45e-12 * Z * A ** 0.333
                lev = level_density(u, a)
                s2, s1, tot = s2 + e2 * lev, s1 + e1 * lev, tot + lev
            gn = (s2 + s1) / tot
            rho_nd = tot / len(below)
            rho_sd = level_density(exc, a_sd)
            gt = (1 / rho_sd) * (0.5 / PI8) / (math.exp(math.sqrt(c_mass) * 2 *
                                                        barrier.action(exc, spin)) + 1)
            x = math.log10(gt * rho_nd) if gt > 0 else float("-inf")
            y = math.log10(gs / gn) if gs > 0 else float("-inf")
            print("%4.1f  %4.1f   %8.3f   %8.3f   %10.3g" % (spin, exc, x, y, rho_nd))


def parse_args():
    parser = argparse.ArgumentParser(
        description="Write the synthetic example inputs of the decay-out chain (minima "
                    "tables, action tables, GOE decks).")
    parser.add_argument("--out", metavar="DIR", default=OUT,
                        help="directory to write the files into (default: %(default)s)")
    parser.add_argument("--preview", action="store_true",
                        help="also print the GOE-mesh coordinates (x, y) of the cells")
    return parser.parse_args()


def main():
    global OUT
    args = parse_args()  # --help and unknown options end here, before anything is written
    OUT = args.out
    os.makedirs(OUT, exist_ok=True)
    write_minima("pb196a.total",
                 minima_rows(PB_ND_A, PB_SD_A, [PB_SPINS_EVEN, PB_SPINS_ODD], PB_SPINS))
    write_minima("pb196d.total",
                 minima_rows(PB_ND_D, PB_SD_D, [PB_SPINS_EVEN, PB_SPINS_ODD], PB_SPINS))
    write_minima("pb196d_min24.total",
                 minima_rows(PB_ND_D24, PB_SD_D, [PB_SPINS_EVEN, PB_SPINS_ODD], PB_SPINS))
    tb_blocks = [[TB_SPINS[0] - 2.0] + TB_SPINS]  # one row below the band for E_gamma
    write_minima("tb151c.total", minima_rows(TB_ND, TB_SD, tb_blocks, TB_SPINS))

    for conf, barrier in PB_BARRIERS.items():
        write_action("pb196%s_action.act" % conf, barrier, PB_SPINS)
    # The 151Tb tables index spin I as I - 10.5 (0 ... 45); the converter shifts them back
    # onto the half-integer spins.
    for conf, barrier in TB_BARRIERS.items():
        write_action("tb151%s_action.act" % conf, barrier, [float(s) for s in range(46)],
                     lambda s: s + 10.5)
    write_decks()

    if args.preview:
        print("196Pb configuration a")
        preview(196, 82, 8.0, 13.0, -16.03947, 19.51974, PB_SD_A, PB_ND_A, PB_SPINS_EVEN,
                PB_BARRIERS["a"], 1.0)
        print("196Pb configuration d (den 10.15, mass factor 2)")
        preview(196, 82, 10.15, 13.0, -16.03947, 19.51974, PB_SD_D, PB_ND_D, PB_SPINS_ODD,
                PB_BARRIERS["d"], 2.0)
        print("151Tb configuration a")
        preview(151, 65, 9.0, 22.6, -58.86, 23.597, TB_SD, TB_ND, TB_SPINS,
                TB_BARRIERS["a"], 1.0)


if __name__ == "__main__":
    main()

"""The study tool (scripts/sd_study) on the example inputs with the reduced GOE decks.

Run by CTest with PROGRAM_DIR (the build's programs) and SOURCE_DIR in the environment.
Each case runs the tool as a user would, in a temporary directory.
"""
import csv
import importlib.machinery
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import types
import unittest

SOURCE_DIR = os.environ.get("SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
PROGRAM_DIR = os.environ.get("PROGRAM_DIR", os.path.join(SOURCE_DIR, "build", "bin"))
TOOL = os.path.join(SOURCE_DIR, "scripts", "sd_study")


def sd_study(*args, cwd=None):
    r = subprocess.run([sys.executable, TOOL, *args], cwd=cwd, capture_output=True, text=True)
    return r.returncode, r.stdout, r.stderr


def run_dir_of(out):
    m = re.search(r"^run directory: (.*)$", out, re.M)
    return m.group(1) if m else None


class StudyCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="sd_study_test.")
        self.study = os.path.join(self.tmp, "study")
        status, out, err = sd_study("init", self.study, "--quick")
        self.assertEqual(status, 0, err)
        self.config = os.path.join(self.study, "study.toml")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def edit_config(self, old, new):
        with open(self.config) as f:
            text = f.read()
        self.assertIn(old, text)
        with open(self.config, "w") as f:
            f.write(text.replace(old, new, 1))

    def run_study(self, *extra):
        return sd_study("run", self.config, "--programs", PROGRAM_DIR, *extra)


class ConfigErrors(StudyCase):
    """A mistake in the config stops the tool before anything runs, naming the key."""

    CASES = [
        # (what to replace, by what, the message must contain)
        ('name = "study"', "", "[study] name: missing"),
        ('action_b = "inputs/pb196b_action.act"', 'action_b = "inputs/nothing.act"',
         "[pb196] action_b: " + "{study}/inputs/nothing.act: no such file"),
        ('minima_c = "inputs/tb151c.total"', 'minima_c = "inputs"',
         "[tb151] minima_c: {study}/inputs: is a directory"),
        ('"pb196d", "tb151"]', '"pb196d", "tb151", "pb196x"]',
         "[study] configurations: unknown 'pb196x'"),
        ("threads = 0 ", 'threads = "two" ', "[programs] threads: expected int, found 'two'"),
        ("[goe]", "[goe", "not a TOML file"),
        ('tb151_deck = "inputs/goe_tb151_quick.deck"', 'tb151_deck = ""',
         "[goe] tb151_deck: empty"),
    ]

    def test_each_mistake_is_named_and_nothing_runs(self):
        original = open(self.config).read()
        for old, new, message in self.CASES:
            with self.subTest(message=message):
                with open(self.config, "w") as f:
                    f.write(original)
                self.edit_config(old, new)
                status, out, err = self.run_study()
                self.assertEqual(status, 2, out + err)
                self.assertIn(message.format(study=self.study), err)
                self.assertIn(self.config, err)
                self.assertFalse(os.path.exists(os.path.join(self.study, "output")))

    def test_a_study_of_one_nucleus_needs_only_its_inputs(self):
        # 196Pb d alone: the 151Tb tables and the decks may be missing.
        self.edit_config('["pb196a", "pb196b", "pb196d", "tb151"]', '["pb196d"]')
        for name in ("tb151c.total", "tb151a_action.act", "goe_pb196_quick.deck",
                     "goe_tb151_quick.deck"):
            os.remove(os.path.join(self.study, "inputs", name))
        status, out, err = self.run_study()
        self.assertEqual(status, 0, out + err)
        self.assertIn("decayout_pb196d", out)
        self.assertNotIn("goe_pout", out)
        self.assertTrue(os.path.isfile(os.path.join(run_dir_of(out), "work",
                                                    "pb196d_cr1_cm2.dat")))

    def test_init_refuses_a_directory_that_holds_files(self):
        status, out, err = sd_study("init", self.study)
        self.assertEqual(status, 2)
        self.assertIn("exists and is not empty", err)


class GoeCache(StudyCase):
    """A GOE table is computed once per deck and goe_pout version."""

    def goe_lines(self, out):
        return [line for line in out.splitlines() if line.startswith("goe_pout <")]

    def test_hit_after_an_action_table_changed_miss_after_the_deck_changed(self):
        status, out, err = self.run_study()
        self.assertEqual(status, 0, out + err)
        first = run_dir_of(out)
        self.assertEqual([("cached" in line) for line in self.goe_lines(out)], [False, False])

        # Another barrier: the action table changes, the GOE tables do not.
        action = os.path.join(self.study, "inputs", "pb196a_action.act")
        with open(action) as f:
            lines = f.read().splitlines()
        lines[0] = lines[0].rsplit(None, 1)[0] + " 0.5"
        with open(action, "w") as f:
            f.write("\n".join(lines) + "\n")
        status, out, err = self.run_study()
        self.assertEqual(status, 0, out + err)
        second = run_dir_of(out)
        self.assertEqual([("cached" in line) for line in self.goe_lines(out)], [True, True])
        for f in ("fort.13", "fort.14"):
            with open(os.path.join(first, "goe_pb196", f), "rb") as a, \
                    open(os.path.join(second, "goe_pb196", f), "rb") as b:
                self.assertEqual(a.read(), b.read(), f)
        manifest = json.load(open(os.path.join(second, "manifest.json")))
        self.assertTrue(manifest["goe_tables"]["pb196"]["cached"])
        self.assertEqual(manifest["status"], "ok")
        self.assertEqual(manifest["inputs"]["pb196.action_a"]["path"], action)

        # One more realisation per outer point in the 151Tb deck: only that table is new.
        deck = os.path.join(self.study, "inputs", "goe_tb151_quick.deck")
        with open(deck) as f:
            lines = f.read().splitlines()
        nstep, nn = lines[0].split()
        lines[0] = f"{int(nstep) + 1} {nn}"
        with open(deck, "w") as f:
            f.write("\n".join(lines) + "\n")
        status, out, err = self.run_study()
        self.assertEqual(status, 0, out + err)
        self.assertEqual([("cached" in line) for line in self.goe_lines(out)], [False, True])

    def test_another_goe_pout_version_is_a_miss(self):
        status, out, err = self.run_study()
        self.assertEqual(status, 0, out + err)
        # The same programs, but a goe_pout that reports another version.
        programs = os.path.join(self.tmp, "programs")
        os.makedirs(programs)
        for name in os.listdir(PROGRAM_DIR):
            if name != "goe_pout":
                os.symlink(os.path.join(PROGRAM_DIR, name), os.path.join(programs, name))
        with open(os.path.join(programs, "goe_pout"), "w") as f:
            f.write('#!/bin/sh\nif [ "$1" = --version ]; then echo "goe_pout 9.9.9 (commit x)"; '
                    f'exit 0; fi\nexec "{PROGRAM_DIR}/goe_pout" "$@"\n')
        os.chmod(os.path.join(programs, "goe_pout"), 0o755)
        status, out, err = sd_study("run", self.config, "--programs", programs)
        self.assertEqual(status, 0, out + err)
        self.assertEqual([("cached" in line) for line in self.goe_lines(out)], [False, False])


class Results(StudyCase):
    """A whole run: the run directory, the CSV results read back, the plots, a failure."""

    def test_run_directory_csv_and_plots(self):
        status, out, err = self.run_study()
        self.assertEqual(status, 0, out + err)
        run = run_dir_of(out)
        for f in ("config.toml", "manifest.json", "decks/goe_pb196_quick.deck",
                  "logs/decayout_pb196a.err", "goe_pb196/fort.13", "work/pouta_11.table"):
            self.assertTrue(os.path.isfile(os.path.join(run, f)), f)
        manifest = json.load(open(os.path.join(run, "manifest.json")))
        self.assertEqual(len(manifest["inputs"]["pb196.minima_a"]["sha256"]), 64)
        self.assertIn("goe_pout", manifest["program_versions"])
        self.assertEqual([s["step"] for s in manifest["steps"]][:2],
                         ["copy the inputs", "emwidth_pb196a"])

        csv_path = os.path.join(run, "results", "pb196a.csv")
        if not os.path.isfile(csv_path):
            self.skipTest("the evaluators of this build write no CSV")
        rows = list(csv.DictReader(open(csv_path, newline="")))
        self.assertGreater(len(rows), 0)
        for key in ("spin", "E_MeV", "x", "y", "clamped", "pout", "pout_stderr"):
            self.assertIn(key, rows[0])
        # Configuration a: even spins from 0, energies 0 ... 5 MeV in steps of 0.2.
        spins = sorted({float(r["spin"]) for r in rows})
        self.assertEqual(spins[:3], [0.0, 2.0, 4.0])
        for r in rows:
            p = float(r["pout"])
            self.assertTrue(0.0 <= p <= 1.0 or p != p, r)
        if shutil.which("gnuplot"):
            for png in ("pout_vs_spin_pb196.png", "widths_pb196.png", "goe_table_pb196.png",
                        "decayout_curve_tb151.png"):
                with open(os.path.join(run, png), "rb") as f:
                    self.assertEqual(f.read(4), b"\x89PNG", png)
            os.remove(os.path.join(run, "goe_table_pb196.png"))
            status, out, err = sd_study("plots", run)
            self.assertEqual(status, 0, out + err)
            self.assertTrue(os.path.isfile(os.path.join(run, "goe_table_pb196.png")))

    def test_the_shaded_finite_size_region_is_goe_pouts(self):
        # The plots shade x beyond the limit the tool computes itself; goe_pout warns with its
        # own number at the deck's highest y: the two must agree (quick deck: nn 21, nstep 4).
        status, out, err = self.run_study()
        self.assertEqual(status, 0, out + err)
        manifest = json.load(open(os.path.join(run_dir_of(out), "manifest.json")))
        warned = manifest["goe_tables"]["pb196"]["finite_size_x"]
        loader = importlib.machinery.SourceFileLoader("sd_study", TOOL)
        tool = types.ModuleType("sd_study")
        tool.__file__ = TOOL
        loader.exec_module(tool)
        self.assertAlmostEqual(tool.finite_size_x_limit(21, 4, 3.5), warned, delta=0.005)
        # by hand: log10(2 * 21 / ((1 + 10^3.5) * 2)) = log10(21 / 3163.28) = -2.178
        self.assertAlmostEqual(warned, -2.18, delta=0.005)
        self.assertEqual(len(manifest["warnings"]), 2)
        counts = manifest["warning_counts"]
        self.assertEqual(counts["finite_size"], 2)
        self.assertEqual(counts["clamped_cells"],
                         sum(s["clamped"] for s in manifest["evaluator_summaries"].values()))
        self.assertGreater(counts["clamped_cells"], 0)  # the example's low spins leave the mesh

    def test_a_failing_step_stops_the_run_and_says_where(self):
        with open(os.path.join(self.study, "inputs", "tb151c.total"), "a") as f:
            f.write("\n")  # a blank last line: a format error for the reader
        status, out, err = self.run_study()
        self.assertEqual(status, 1, out + err)
        self.assertIn("emwidth_tb151c", out)
        self.assertIn("FAILED", out)
        self.assertIn("Wrong format table tb151c.total", out)
        self.assertNotIn("goe_pout", out)
        manifest = json.load(open(os.path.join(run_dir_of(out), "manifest.json")))
        self.assertEqual(manifest["status"], "failed")

    def test_plots_refuses_a_directory_that_is_no_run(self):
        status, out, err = sd_study("plots", self.study)
        self.assertEqual(status, 2)
        self.assertIn("not a run directory", err)


if __name__ == "__main__":
    unittest.main()

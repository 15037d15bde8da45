"""The study tool (scripts/sd_study) on the example inputs with the reduced GOE decks.

Run by CTest with PROGRAM_DIR (the build's programs) and SOURCE_DIR in the environment.
Each case runs the tool as a user would, in a temporary directory.
"""
import csv
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import signal
import tempfile
import time
import unittest

SOURCE_DIR = os.environ.get("SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
PROGRAM_DIR = os.environ.get("PROGRAM_DIR", os.path.join(SOURCE_DIR, "build", "bin"))
TOOL = os.path.join(SOURCE_DIR, "scripts", "sd_study")
sys.path.insert(0, os.path.join(SOURCE_DIR, "scripts"))
from sdstudy import plots  # noqa: E402


def sd_study(*args, cwd=None):
    r = subprocess.run([sys.executable, TOOL, *args], cwd=cwd, capture_output=True, text=True)
    return r.returncode, r.stdout, r.stderr


def command_line_of(line):
    """The argv of a command the tool printed for the user to type."""
    return shlex.split(line)


def programs_with_wrapper(root, name, script):
    """A programs directory in `root`: this build's programs, `name` replaced by the shell
    `script` (which may exec the real one, "$REAL")."""
    programs = os.path.join(root, "programs")
    os.makedirs(programs)
    for program in os.listdir(PROGRAM_DIR):
        if program != name:
            os.symlink(os.path.join(PROGRAM_DIR, program), os.path.join(programs, program))
    with open(os.path.join(programs, name), "w") as f:
        f.write(f'#!/bin/sh\nREAL="{PROGRAM_DIR}/{name}"\n{script}\n')
    os.chmod(os.path.join(programs, name), 0o755)
    return programs


def run_dir_of(out):
    m = re.search(r"^run directory: (.*)$", out, re.M)
    return m.group(1) if m else None


class StudyCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="sd_study_test.")
        # the user's GOE cache of every study of this case (never the real one)
        saved = os.environ.get("XDG_CACHE_HOME")
        self.addCleanup(lambda: os.environ.pop("XDG_CACHE_HOME", None) if saved is None
                        else os.environ.update(XDG_CACHE_HOME=saved))
        os.environ["XDG_CACHE_HOME"] = os.path.join(self.tmp, "xdg")
        self.user_cache = os.path.join(self.tmp, "xdg", "sd_decayout", "goe")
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
        # a mistyped key or section runs another study than the one configured
        ("threads = 0 ", "thread = 2 ", "[programs] thread: unknown key (did you mean "
                                        "`threads`?)"),
        ('[cache]\n', '[cache]\ndirs = "x"\n', "[cache] dirs: unknown key (did you mean `dir`?)"),
        ("action_b = ", 'action_B = "inputs/pb196a_action.act"\naction_b = ',
         "[pb196] action_B: unknown key (did you mean `action_b`?)"),
        ("[goe]", "[goe_settings]\nnn = 5\n[goe]", "[goe_settings]: unknown section (did you "
                                                  "mean `[goe]`?)"),
        ("threads = 0 ", "threads = 100000 ", "[programs] threads: 100000 is outside 0 ... 4096"),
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
                self.assertEqual(len(err.splitlines()), 1, err)  # one line, no traceback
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
        programs = programs_with_wrapper(
            self.tmp, "goe_pout", 'if [ "$1" = --capabilities ]; then "$REAL" "$1" | sed '
                                  '-e \'s/"version": "[^"]*"/"version": "goe_pout 9.9.9 (commit '
                                  'x)"/\' -e \'s/"release": "[^"]*"/"release": "9.9.9"/\'; '
                                  'exit 0; fi\nexec "$REAL" "$@"')
        status, out, err = sd_study("run", self.config, "--programs", programs)
        self.assertEqual(status, 0, out + err)
        self.assertEqual([("cached" in line) for line in self.goe_lines(out)], [False, False])
        # another release than the tool's: said once, kept in the manifest
        with open(os.path.join(SOURCE_DIR, "CMakeLists.txt")) as f:
            release = re.search(r"project\(\S+\s+VERSION\s+(\S+)", f.read()).group(1)
        warning = (f"goe_pout is release 9.9.9, this sd_study is release {release} (programs "
                   f"in {programs}): results may differ from what this tool expects")
        self.assertEqual(out.count(warning), 1, out)
        manifest = json.load(open(os.path.join(run_dir_of(out), "manifest.json")))
        self.assertIn(warning, manifest["warnings"])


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
                        "goe_stderr_pb196.png", "decayout_curve_tb151.png"):
                with open(os.path.join(run, png), "rb") as f:
                    self.assertEqual(f.read(4), b"\x89PNG", png)
                self.assertTrue(plots.png_complete(os.path.join(run, png)), png)
            # The data behind the pout panels: the cells beyond x_limit are left out of the
            # band (its blocks hold only cells the evaluator did not flag).
            band_spins = set()
            with open(os.path.join(run, "plots", "pout_pb196a.dat")) as f:
                blocks = f.read().split("\n\n\n")
            for e, block in zip((0.0, 1.0, 2.0, 3.0, 4.0), blocks[1::2]):
                for line in block.splitlines():
                    if line and not line.startswith("#"):
                        band_spins.add((e, float(line.split()[0])))
            flagged = {(float(r["E_MeV"]), float(r["spin"])) for r in rows
                       if r["finite_size"] == "1"}
            self.assertTrue(band_spins)
            self.assertFalse(band_spins & flagged)
            os.remove(os.path.join(run, "goe_table_pb196.png"))
            status, out, err = sd_study("plots", run)
            self.assertEqual(status, 0, out + err)
            self.assertTrue(os.path.isfile(os.path.join(run, "goe_table_pb196.png")))
            listed = [line.split()[0] for line in out.splitlines()]  # each file it wrote
            for f in ("goe_table_pb196.png", "pout_vs_spin_pb196.png", "plots/plots.gp",
                      "plots/goe_map.dat"):
                self.assertIn(os.path.join(run, f), listed)

    def test_the_shaded_finite_size_region_is_goe_pouts(self):
        # The plots shade x beyond the limit the tool computes itself; goe_pout warns with its
        # own number at the deck's highest y: the two must agree (quick deck: nn 21, nstep 4).
        status, out, err = self.run_study()
        self.assertEqual(status, 0, out + err)
        manifest = json.load(open(os.path.join(run_dir_of(out), "manifest.json")))
        warned = manifest["goe_tables"]["pb196"]["finite_size_x"]
        self.assertAlmostEqual(plots.finite_size_x_limit(21, 4, 3.5), warned, delta=0.005)
        # by hand: log10(2 * 21 / ((1 + 10^3.5) * 2)) = log10(21 / 3163.28) = -2.178
        self.assertAlmostEqual(warned, -2.18, delta=0.005)
        counts = manifest["warning_counts"]
        self.assertEqual(counts["finite_size"], 2)
        # The deck-level warnings give way to one per evaluator about the study's own cells,
        # counted from the CSV's finite_size column; the manifest counts the same cells.
        beyond = {}
        for name in ("pb196a", "pb196b", "tb151b_curve"):
            rows = list(csv.DictReader(open(os.path.join(run_dir_of(out), "results",
                                                         name + ".csv"), newline="")))
            beyond[name] = (sum(r["finite_size"] == "1" for r in rows),
                            sum(r["finite_size"] in ("0", "1") for r in rows))
        self.assertGreater(beyond["pb196a"][0], 0)  # nn 21 leaves many cells beyond
        warned = [w for w in manifest["warnings"] if "biased low by finite nn" in w]
        self.assertEqual(warned, [w for w in manifest["warnings"] if "finite" in w])
        self.assertEqual(len(warned), len(beyond))
        for (name, (count, total)), warning in zip(beyond.items(), warned):
            self.assertTrue(warning.startswith(f"{count} of {total} cells of {name} lie where the "
                                               f"GOE table is biased low by finite nn"), warning)
        summaries = manifest["evaluator_summaries"]
        self.assertEqual(summaries["decayout_pb196a"]["beyond_x_limit"], beyond["pb196a"][0])
        self.assertEqual(counts["cells_beyond_x_limit"], sum(c for c, _ in beyond.values()))
        self.assertEqual(counts["clamped_cells"],
                         sum(s["clamped"] for s in manifest["evaluator_summaries"].values()))
        self.assertGreater(counts["clamped_cells"], 0)  # the example's low spins leave the mesh

    def test_a_failing_step_stops_the_run_and_says_where(self):
        # An EM-width program that passes its check and fails its run (a table spoilt
        # between the two, say).
        programs = programs_with_wrapper(
            self.tmp, "emwidth_tb151c", 'case "$1" in --check*|--capabilities|--version)\n'
                                        '  exec "$REAL" "$@";; esac\n'
                                        'echo "Wrong format table tb151c.total" >&2; exit 1')
        status, out, err = sd_study("run", self.config, "--programs", programs)
        self.assertEqual(status, 1, out + err)
        self.assertIn("emwidth_tb151c", out)
        self.assertIn("FAILED", out)
        self.assertIn("Wrong format table tb151c.total", out)
        self.assertNotIn("goe_pout", out)
        manifest = json.load(open(os.path.join(run_dir_of(out), "manifest.json")))
        self.assertEqual(manifest["status"], "failed at emwidth_tb151c: exit status 1 "
                                             "(emwidth_tb151c said: Wrong format table "
                                             "tb151c.total)")
        self.assertIn("sd_study: emwidth_tb151c: ", err)
        self.assertNotIn("Traceback", err)

    def test_the_programs_own_words_reach_the_console_and_the_manifest(self):
        # An evaluator that meets a full disk: its reason, not only its exit status.
        said = ["decayout_pb196d: writing pb196d_cr1_cm2.dat", "",
                "decayout_pb196d: pb196d_cr1_cm2.dat: No space left on device"]
        programs = programs_with_wrapper(
            self.tmp, "decayout_pb196d",
            'case "$1" in --check*|--capabilities|--version) exec "$REAL" "$@";; esac\n'
            + "".join(f"echo '{line}' >&2\n" for line in said) + "exit 1")
        status, out, err = sd_study("run", self.config, "--programs", programs)
        self.assertEqual(status, 1, out + err)
        reason = ("exit status 1 (decayout_pb196d said: decayout_pb196d: pb196d_cr1_cm2.dat: No "
                  "space left on device)")
        self.assertIn(f"FAILED ({reason})", out)
        self.assertTrue(err.startswith("sd_study: decayout_pb196d: ") and err.endswith(
            f": {reason}\n"), err)
        manifest = json.load(open(os.path.join(run_dir_of(out), "manifest.json")))
        self.assertEqual(manifest["status"], f"failed at decayout_pb196d: {reason}")
        self.assertEqual(manifest["failure"]["program_said"], [said[0], said[2]])

    def test_plots_refuses_a_directory_that_is_no_run(self):
        status, out, err = sd_study("plots", self.study)
        self.assertEqual(status, 2)
        self.assertIn("not a run directory", err)


class ActionCoverage(StudyCase):
    """Action cells that no line sets, and an action table that ends at a lower spin than
    the EMwidth table, are named by cell in the run's warnings; [checks] unset_action =
    "error" stops the study at the evaluator."""

    def delete_line(self, name, index):
        path = os.path.join(self.study, "inputs", name)
        with open(path) as f:
            lines = f.readlines()
        deleted = lines.pop(index)
        with open(path, "w") as f:
            f.writelines(lines)
        return deleted.split()

    def test_a_deleted_line_and_a_deleted_last_line_are_named(self):
        e_mev, spin, _ = self.delete_line("pb196a_action.act", 500)
        self.delete_line("pb196b_action.act", -1)
        status, out, err = self.run_study()
        self.assertEqual(status, 0, out + err)
        self.assertIn(f"decayout_pb196a: 1 action cells in the visited range set by no line "
                      f"(S = 0 used): E {float(e_mev):g} MeV, spin {float(spin):g}", out)
        self.assertIn("decayout_pb196b: the action table ends at spin index 60; the EMwidth "
                      "table goes on to 61: spin indices 61 to 61 are not evaluated", out)
        self.edit_config('unset_action = "warn"', 'unset_action = "error"')
        status, out, err = self.run_study()
        self.assertEqual(status, 1, out + err)
        with open(os.path.join(run_dir_of(out), "manifest.json")) as f:
            manifest = json.load(f)
        self.assertTrue(manifest["status"].startswith("failed at decayout_pb196a"),
                        manifest["status"])
        self.assertIn('[checks] unset_action = "error"', err)


class InputChecks(StudyCase):
    """Every input is read by the program that will read it (--check) before anything runs: a
    bad line stops the study with status 1 and one line naming the config key, the user's
    path and the program's message; no run directory is made and goe_pout never computes."""

    def spoil_line(self, name, index, text):
        path = os.path.join(self.study, "inputs", name)
        with open(path) as f:
            lines = f.readlines()
        lines[index] = text
        with open(path, "w") as f:
            f.writelines(lines)

    def watched_programs(self):
        """This build's programs, goe_pout behind a wrapper that logs its arguments."""
        self.goe_log = os.path.join(self.tmp, "goe_pout.calls")
        return programs_with_wrapper(self.tmp, "goe_pout",
                                     f'echo "$*" >> "{self.goe_log}"\nexec "$REAL" "$@"')

    def goe_pout_computed(self):
        if not os.path.exists(self.goe_log):
            return False
        with open(self.goe_log) as f:
            calls = f.read().splitlines()
        return any(not re.search(r"--check|--capabilities|--list-engines", c) for c in calls)

    CASES = [
        # (input, line index, the line written there, the message)
        ("pb196b_action.act", 499, "4.5\n",
         "[pb196] action_b = inputs/pb196b_action.act: line 500: expected 3 numbers, read 1"),
        ("pb196a.total", 1, "1 2.0 0.034091 x 0.100 0.0\n",
         "[pb196] minima_a = inputs/pb196a.total: line 2: expected 6 numbers, read 3"),
        ("tb151c_action.act", 2, "0.2 1e9 7.0\n",
         "[tb151] action_c = inputs/tb151c_action.act: Line 3 lies outside the table store "
         "(1000 excitation x 1000 spin cells), exiting"),
        ("goe_pb196_quick.deck", 1, "-5.0 x 0.1\n",
         '[goe] pb196_deck = inputs/goe_pb196_quick.deck: wrong value "x" in read 2 of the '
         'input deck'),
        # the deck reads (the tool's reader takes it), but goe_pout's exact engine stops at
        # nn = 1000
        ("goe_pb196_quick.deck", 0, "4 2000\n",
         "[goe] pb196_deck = inputs/goe_pb196_quick.deck: nn = 2000 exceeds the limit of "
         "this engine, 1000"),
    ]

    def test_a_bad_line_of_a_table_or_the_deck_stops_the_study_before_anything_runs(self):
        programs = self.watched_programs()
        inputs = os.path.join(self.study, "inputs")
        originals = {name: read_bytes(os.path.join(inputs, name)) for name, *_ in self.CASES}
        for name, index, line, message in self.CASES:
            with self.subTest(input=name):
                for n, content in originals.items():
                    with open(os.path.join(inputs, n), "wb") as f:
                        f.write(content)
                self.spoil_line(name, index, line)
                status, out, err = sd_study("run", self.config, "--programs", programs)
                self.assertEqual(status, 1, out + err)
                self.assertEqual(err, f"sd_study: {message}\n")
                self.assertIsNone(run_dir_of(out), out)
                self.assertFalse(os.path.exists(os.path.join(self.study, "output")))
                self.assertFalse(self.goe_pout_computed())
        # the same inputs unspoilt: every check passes and goe_pout computes
        for n, content in originals.items():
            with open(os.path.join(inputs, n), "wb") as f:
                f.write(content)
        status, out, err = sd_study("run", self.config, "--programs", programs)
        self.assertEqual(status, 0, out + err)
        self.assertIn("inputs read by their programs (--check)", out)
        self.assertTrue(self.goe_pout_computed())


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def write_text(path, text):
    with open(path, "w") as f:
        f.write(text)


class TrustFaults(StudyCase):
    """151Tb alone (one GOE table, a few seconds a run): the cache, the run directory, the
    manifest, the plots and the signals, each fault as the tool meets it."""

    def setUp(self):
        super().setUp()
        self.edit_config('["pb196a", "pb196b", "pb196d", "tb151"]', '["tb151"]')
        self.cache = self.user_cache
        self.deck = os.path.join(self.study, "inputs", "goe_tb151_quick.deck")

    def manifest(self, run):
        with open(os.path.join(run, "manifest.json")) as f:
            return json.load(f)

    def test_a_faulty_cache_entry_is_set_aside_and_the_table_computed_afresh(self):
        status, out, err = self.run_study()
        self.assertEqual(status, 0, out + err)
        table = read_bytes(os.path.join(run_dir_of(out), "goe_tb151", "fort.13"))
        (key,) = os.listdir(self.cache)
        entry = os.path.join(self.cache, key)

        def alter(path):  # one value of the table: served, it changed the results
            data = read_bytes(path)
            i = data.index(b"-", 200)
            with open(path, "wb") as f:
                f.write(data[:i + 1] + (b"9" if data[i + 1:i + 2] != b"9" else b"8")
                        + data[i + 2:])

        faults = [("fort.13", alter), ("fort.14", lambda p: os.truncate(p, 1000)),
                  ("goe_pout.err", os.remove)]
        for n, (name, fault) in enumerate(faults, start=1):
            with self.subTest(file=name):
                fault(os.path.join(entry, name))
                status, out, err = self.run_study()
                self.assertEqual(status, 0, out + err)
                self.assertIn(f"warning: GOE cache entry {entry}: {name}: ", out)
                self.assertIn(f"set aside as {key}.set-aside-{n}", out)
                self.assertNotIn("(cached", out)
                run = run_dir_of(out)
                self.assertEqual(read_bytes(os.path.join(run, "goe_tb151", "fort.13")), table)
                self.assertTrue(os.path.isdir(f"{entry}.set-aside-{n}"))  # kept for a look
                record = self.manifest(run)["goe_tables"]["tb151"]
                self.assertEqual((record["cached"], record["cache"]), (False, "stored"))
        status, out, err = self.run_study()  # the entry stored afresh is used again
        self.assertIn("(cached", out)

    def test_an_unwritable_cache_a_deck_in_goe_pouts_free_form_and_unwritable_places(self):
        # "4, 21" and a deck that goes on over lines: goe_pout takes it, so does the tool
        # (the plots read nstep and nn from it).
        write_text(self.deck, "4,\n 21\n-4.0 4.0\n0.1\n-3.0 3.0 0.1\n0 0 0 1 0 0\n")
        blocker = os.path.join(self.tmp, "a_file")
        write_text(blocker, "")
        status, out, err = self.run_study("--cache", os.path.join(blocker, "cache"))
        self.assertEqual(status, 0, out + err)
        run = run_dir_of(out)
        self.assertIn(f"warning: GOE cache {blocker}/cache: {blocker}", out)
        self.assertIn("(not stored)", out)
        manifest = self.manifest(run)
        self.assertEqual(manifest["status"], "ok")
        self.assertTrue(manifest["goe_tables"]["tb151"]["cache"].startswith("not stored: "))
        for f in ("goe_tb151/fort.13", "results/tb151b_curve.csv"):
            self.assertGreater(os.path.getsize(os.path.join(run, f)), 0, f)

        # An output root or an init directory that cannot be written: one line, a status.
        for argv, line in ((("run", self.config, "--programs", PROGRAM_DIR, "--output-root",
                             os.path.join(blocker, "out")), "sd_study: output root: "),
                           (("init", os.path.join(blocker, "study")), "sd_study: init: ")):
            with self.subTest(argv[0]):
                status, out, err = sd_study(*argv)
                self.assertEqual(status, 1, out + err)
                self.assertEqual(err.splitlines(), [err.strip()])
                self.assertIn(line + blocker, err)
                self.assertIn("Not a directory", err)

        # Plots: a gnuplot that fails, and one that exits 0 leaving cut PNGs (a full disk).
        fake = os.path.join(self.tmp, "fake_gnuplot")
        os.makedirs(fake)
        for script, reason in (
                ("exit 1", "gnuplot exit status 1"),
                ("grep -o 'set output \"[^\"]*\"' \"$1\" | cut -d'\"' -f2 |\n"
                 "  while read -r png; do printf '\\211PNG\\r\\n\\032\\nIHDR' >\"$png\"; done",
                 "incomplete PNG")):
            with self.subTest(reason):
                write_text(os.path.join(fake, "gnuplot"), "#!/bin/sh\n" + script + "\n")
                os.chmod(os.path.join(fake, "gnuplot"), 0o755)
                env = dict(os.environ, PATH=fake + os.pathsep + os.environ["PATH"])
                r = subprocess.run([sys.executable, TOOL, "plots", run], env=env,
                                   capture_output=True, text=True)
                self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                self.assertIn(f"sd_study: plots (gnuplot): {run}/", r.stderr)
                self.assertIn(".png: " + reason, r.stderr)
        r = subprocess.run([sys.executable, TOOL, "run", self.config, "--programs", PROGRAM_DIR],
                           env=env, capture_output=True, text=True)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertTrue(self.manifest(run_dir_of(r.stdout))["status"].startswith(
            "failed at plots (gnuplot): incomplete PNG"))

    def test_one_cache_for_every_study_of_the_user_and_runs_without_one(self):
        status, out, err = self.run_study()
        self.assertEqual(status, 0, out + err)
        self.assertIn(f"GOE cache: {self.cache} (the user's cache", out)
        (key,) = os.listdir(self.cache)
        self.assertIn(f"(computed; stored in the GOE cache: {self.cache}/{key})", out)
        self.assertEqual(self.manifest(run_dir_of(out))["goe_cache"]["dir"], self.cache)

        # A second study, started as init says, elsewhere: it takes the first one's table.
        status, out, err = sd_study("init", "second", "--quick", cwd=self.tmp)
        self.assertEqual(status, 0, out + err)
        next_line = [line for line in out.splitlines() if line.startswith("next: ")]
        argv = command_line_of(next_line[0].removeprefix("next: "))
        self.assertEqual(argv[1:], ["run", "second/study.toml"])  # as the user would type it
        edit = os.path.join(self.tmp, "second", "study.toml")
        write_text(edit, read_bytes(edit).decode().replace(
            '["pb196a", "pb196b", "pb196d", "tb151"]', '["tb151"]'))
        r = subprocess.run([sys.executable, *argv, "--programs", PROGRAM_DIR], cwd=self.tmp,
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn(f"(cached: {self.cache}/{key})", r.stdout)
        record = self.manifest(run_dir_of(r.stdout))["goe_tables"]["tb151"]
        self.assertEqual((record["cached"], record["key"], record["engine"]), (True, key, "fast"))

        # --no-cache computes, takes nothing from the cache and stores nothing there.
        entry_files = sorted(os.listdir(os.path.join(self.cache, key)))
        status, out, err = self.run_study("--no-cache")
        self.assertEqual(status, 0, out + err)
        self.assertIn("GOE cache: none (--no-cache)", out)
        self.assertIn("(computed; no cache: --no-cache)", out)
        self.assertNotIn("(cached", out)
        self.assertEqual(os.listdir(self.cache), [key])
        self.assertEqual(sorted(os.listdir(os.path.join(self.cache, key))), entry_files)
        manifest = self.manifest(run_dir_of(out))
        self.assertEqual(manifest["goe_tables"]["tb151"]["cache"], "off")
        self.assertEqual(manifest["goe_cache"], {"dir": None, "chosen_by": "--no-cache"})
        self.assertEqual(manifest["goe_tables"]["tb151"]["command"],
                         [os.path.join(PROGRAM_DIR, "goe_pout"), "--standard-error",
                          "pout_stderr.table", "--summary", "goe_pout.summary.json",
                          "--engine", "fast"])

        # An empty --cache, or both: a mistake on the command line, nothing runs.
        for extra, line in ((("--cache", ""), "sd_study: command line: --cache: empty"),
                            (("--cache", "x", "--no-cache"), "not allowed with argument")):
            with self.subTest(extra=extra):
                status, out, err = self.run_study(*extra)
                self.assertEqual((status, out), (2, ""))
                self.assertIn(line, err)

    def test_a_cache_someone_else_can_write_is_not_used(self):
        status, out, err = self.run_study()
        self.assertEqual(status, 0, out + err)
        self.assertEqual(os.stat(self.cache).st_mode & 0o7777, 0o700)  # made the user's alone
        (key,) = os.listdir(self.cache)
        faults = [  # (fault of the user's cache, the reason said)
            (lambda: os.chmod(self.cache, 0o777),
             "writable by group and others (mode 0777) without the sticky bit"),
            (lambda: (os.chmod(self.cache, 0o700), os.chown(self.cache, 65534, -1)),
             "owned by uid 65534, not you"),
        ]
        for fault, reason in faults:
            with self.subTest(reason=reason):
                fault()
                # the user's own cache: left out with a warning, the tables computed
                status, out, err = self.run_study()
                self.assertEqual(status, 0, out + err)
                warning = (f"GOE cache {self.cache}: {reason}: not used; the GOE tables are "
                           f"computed and not stored")
                self.assertIn(f"  warning: {warning}", out)
                self.assertNotIn("(cached", out)
                manifest = self.manifest(run_dir_of(out))
                self.assertIn(warning, manifest["warnings"])
                self.assertEqual(manifest["goe_cache"]["dir"], None)
                self.assertEqual(os.listdir(self.cache), [key])  # nothing stored there
                # a cache the user named: a mistake, nothing runs
                for extra, origin in ((("--cache", self.cache), "--cache"),
                                      ((), "[cache] dir of ")):
                    if not extra:
                        self.edit_config('\ndir = ""\n', "\ndir = " + json.dumps(self.cache)
                                         + "\n")
                    status, out, err = self.run_study(*extra)
                    if not extra:
                        self.edit_config("\ndir = " + json.dumps(self.cache) + "\n",
                                         '\ndir = ""\n')
                    self.assertEqual((status, out), (2, ""), err)
                    self.assertEqual(err, f"sd_study: GOE cache: {self.cache}: {reason}: not "
                                          f"used (named by {origin}" + err.split(origin)[1])
        # a cache the group shares, as the config allows it
        os.chown(self.cache, 0, -1)
        os.chmod(self.cache, 0o2770)
        self.edit_config("[cache]\n", "[cache]\nshared_group = true\n")
        status, out, err = self.run_study()
        self.assertEqual(status, 0, out + err)
        self.assertIn("(cached", out)

    def test_a_signal_is_passed_on_to_the_program_and_waited_for(self):
        # A deck that keeps goe_pout busy for minutes.
        write_text(self.deck, "400 200\n-4.0 4.0 0.1\n-3.0 3.0 0.1\n0 0 0 1 0 0\n")
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                tool = subprocess.Popen(
                    [sys.executable, TOOL, "run", self.config, "--programs", PROGRAM_DIR],
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                goe_pout = None
                deadline = time.time() + 60
                while goe_pout is None and time.time() < deadline and tool.poll() is None:
                    time.sleep(0.05)
                    # the computing goe_pout: in a process group of its own (not the
                    # questions --version and --help the tool asks first)
                    goe_pout = next((pid for pid in children_of(tool.pid)
                                     if process_name(pid) == "goe_pout"
                                     and process_group(pid) == pid), None)
                self.assertIsNotNone(goe_pout, "goe_pout never started")
                self.addCleanup(end_process, goe_pout)  # should the tool have left it
                tool.send_signal(sig)
                out, err = tool.communicate(timeout=60)
                self.assertEqual(tool.returncode, 128 + sig, out + err)
                self.assertEqual(err.strip(), f"sd_study: interrupted: signal {int(sig)}")
                self.assertFalse(os.path.exists(f"/proc/{goe_pout}"), "goe_pout left running")
                self.assertEqual(self.manifest(run_dir_of(out))["status"], "interrupted")


class HostileStrings(StudyCase):
    """No string a user sets (a config value, an option, a path) changes what gnuplot or any
    other program the tool starts executes: each hostile string below, in every place that
    reaches a started program, runs the study to its end (or fails as a missing program
    would) and leaves no marker file anywhere."""

    MARKER = "M"
    HOSTILE = ["`touch M`", '" . system("touch M") . "', "\n!touch M\n", "$(touch M)",
               "'; system('touch M'); '", "; touch M;", "x\\\" `touch M` \\\"", "\ta\rb\x1b"]

    def setUp(self):
        super().setUp()
        self.edit_config('["pb196a", "pb196b", "pb196d", "tb151"]', '["tb151"]')

    def markers(self):
        return [os.path.join(d, self.MARKER) for d, _, names in os.walk(self.tmp)
                if self.MARKER in names]

    @staticmethod
    def only_run(root):
        """The run directory under `root` (the path printed may hold a line end)."""
        (name,) = os.listdir(root)
        return os.path.join(root, name)

    def hostile_copy(self, what, s):
        """A directory named with the hostile string `s`: the programs (links) or the inputs."""
        path = os.path.join(self.tmp, f"{what}{s}")
        os.makedirs(path)
        source = PROGRAM_DIR if what == "bin" else os.path.join(self.study, "inputs")
        for name in os.listdir(source):
            os.symlink(os.path.join(source, name), os.path.join(path, name))
        return path

    def test_every_string_a_user_sets_passes_as_data(self):
        original = read_bytes(self.config).decode()
        for s in self.HOSTILE:
            with self.subTest(string=s):
                for marker in self.markers():  # of a string before, reported there
                    os.remove(marker)
                # the config: output root, programs, cache and every input path
                programs, inputs = self.hostile_copy("bin", s), self.hostile_copy("in", s)
                text = original.replace('"inputs/', json.dumps(inputs + "/")[:-1])
                text = text.replace('output_root = "output"', "output_root = "
                                    + json.dumps(f"out{s}"))
                text = text.replace('dir = ""   #', "dir = " + json.dumps(programs) + "   #")
                text = text.replace('[cache]\n', "[cache]\n" + "dir = " + json.dumps(f"cache{s}")
                                    + "\n").replace('\ndir = ""\n', "\n")
                write_text(self.config, text)
                status, out, err = sd_study("run", self.config, cwd=self.tmp)
                self.assertEqual(status, 0, out + err)
                run = self.only_run(os.path.join(self.study, f"out{s}"))
                self.assertIn("(computed; stored in the GOE cache", out)
                self.assertEqual(self.markers(), [])
                # the command line: output root, programs, inputs, cache; then the plots of
                # the run drawn again from its hostile directory
                write_text(self.config, original)
                root = os.path.join(self.tmp, f"root{s}")
                base = os.path.join(self.tmp, f"args{s}")  # holds inputs/ as the config says
                os.makedirs(base)
                os.symlink(os.path.join(self.study, "inputs"), os.path.join(base, "inputs"))
                status, out, err = sd_study(
                    "run", self.config, "--output-root", root, "--programs", programs,
                    "--inputs", base,
                    "--cache", os.path.join(self.tmp, f"c{s}"), cwd=self.tmp)
                self.assertEqual(status, 0, out + err)
                run = self.only_run(root)
                if shutil.which("gnuplot"):
                    self.assertTrue(plots.png_complete(os.path.join(
                        run, "decayout_curve_tb151.png")))
                status, out, err = sd_study("plots", run, cwd=self.tmp)
                self.assertEqual(status, 0, out + err)
                self.assertEqual(self.markers(), [])

    def test_the_launcher_is_split_like_a_shell_and_run_without_one(self):
        for s in ("true; touch M", "$(touch M)", "`touch M`", "mpirun ; touch M"):
            with self.subTest(mpirun=s):
                self.edit_config("mpi_ranks = 0 ", "mpi_ranks = 1 ")
                self.edit_config('mpirun = "mpirun"', "mpirun = " + json.dumps(s))
                status, out, err = sd_study("run", self.config, "--programs", PROGRAM_DIR,
                                            cwd=self.tmp)
                # the words are a program and its arguments: none of them is a shell's
                self.assertEqual(self.markers(), [])
                self.edit_config("mpirun = " + json.dumps(s), 'mpirun = "mpirun"')
                self.edit_config("mpi_ranks = 1 ", "mpi_ranks = 0 ")


class KilledRuns(StudyCase):
    """A tool killed outright (kill -9) takes the program it runs with it; the temporaries
    a killed run or store leaves are removed by the next run."""

    def setUp(self):
        super().setUp()
        self.edit_config('["pb196a", "pb196b", "pb196d", "tb151"]', '["tb151"]')

    def test_the_program_ends_with_the_tool_and_the_next_run_cleans_up(self):
        # goe_pout that answers its questions and checks, then computes "for minutes"
        programs = programs_with_wrapper(
            self.tmp, "goe_pout",
            'for a in "$@"; do case "$a" in --check|--capabilities|--list-engines|--version)\n'
            '  exec "$REAL" "$@";; esac; done\nexec sleep 300')
        tool = subprocess.Popen([sys.executable, TOOL, "run", self.config, "--programs",
                                 programs], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        computing, deadline = None, time.time() + 60
        while computing is None and time.time() < deadline and tool.poll() is None:
            time.sleep(0.05)
            computing = next((pid for pid in children_of(tool.pid)
                              if process_name(pid) == "sleep"), None)
        self.assertIsNotNone(computing, "goe_pout never started")
        self.addCleanup(end_process, computing, "sleep")  # should it have been left
        tool.kill()
        tool.communicate(timeout=30)
        deadline = time.time() + 10
        while os.path.exists(f"/proc/{computing}") and time.time() < deadline:
            time.sleep(0.05)
        self.assertFalse(os.path.exists(f"/proc/{computing}"), "goe_pout left computing")

        # What a killed run and a killed store leave: removed when their process is gone
        # (or, whatever the name says, after a day); a live one's are kept.
        gone = subprocess.Popen(["true"])
        gone.wait()
        root = os.path.join(self.study, "output")
        (run,) = os.listdir(root)
        run = os.path.join(root, run)
        cache_dir = self.user_cache
        os.makedirs(cache_dir, exist_ok=True)
        key = "0123456789abcdef01234567"
        left = {  # path -> removed by the next run
            os.path.join(run, f".manifest.json.{gone.pid}.x1"): True,
            os.path.join(run, f".manifest.json.{os.getpid()}.x2"): False,
            os.path.join(run, ".manifest.json.x3"): True,  # an older tool's, two days old
            os.path.join(cache_dir, f".{key}.{gone.pid}.x4"): True,
            os.path.join(cache_dir, f".{key}.{os.getpid()}.x5"): False,
            os.path.join(cache_dir, f".{key}.x6"): False,  # no process named, recent
        }
        for path in left:
            if path.endswith(("x4", "x5", "x6")):
                os.makedirs(path)
            else:
                write_text(path, "{")
            earlier = time.time() - (2 * 86400 if path.endswith("x3") else 5)
            os.utime(path, (earlier, earlier))
        status, out, err = sd_study("run", self.config, "--programs", PROGRAM_DIR)
        self.assertEqual(status, 0, out + err)
        for path, removed in left.items():
            with self.subTest(path=os.path.basename(path)):
                self.assertEqual(os.path.exists(path), not removed)
                said = f"removed the temporary of a run or store that was killed: {path}"
                self.assertEqual(said in out, removed)


def children_of(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return []


def end_process(pid, name="goe_pout"):
    if process_name(pid) == name:
        os.kill(pid, signal.SIGKILL)


def process_group(pid):
    try:
        return os.getpgid(pid)
    except OSError:
        return None


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


if __name__ == "__main__":
    unittest.main()

"""The pure parts of the study tool (scripts/sdstudy): the deck format, the config schema,
the cache's keys and entries, the chain table, the PNG check and the outer handler. No
program of the suite runs except goe_pout on one-point decks (when PROGRAM_DIR has it), to
hold the deck reader to goe_pout's own. Well under a second."""
import hashlib
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from contextlib import redirect_stderr, redirect_stdout

SOURCE_DIR = os.environ.get("SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
PROGRAM_DIR = os.environ.get("PROGRAM_DIR", "")
sys.path.insert(0, os.path.join(SOURCE_DIR, "scripts"))

from sdstudy import cache, chain, cli, config, deck, evaluator_step  # noqa: E402
from sdstudy import plots, programs, summaries, temporaries  # noqa: E402
from sdstudy.errors import ConfigError, InputError  # noqa: E402

MESH = "-1.0 1.0 1.0\n0.5 0.5 1.0\n0 0 0 1 0 0\n"
NOBODY = 65534  # another user (the tests run as root here: os.chown gives files away)


class DeckFormat(unittest.TestCase):
    """Every deck goe_pout accepts is accepted with the same values; every deck it refuses
    is refused, with its reason."""

    ACCEPTED = [
        # (deck text, nstep, nn, x mesh, y mesh)
        ("4 21\n" + MESH, 4, 21, (-1.0, 1.0, 1.0), (0.5, 0.5, 1.0)),
        ("4, 21\n" + MESH, 4, 21, (-1.0, 1.0, 1.0), (0.5, 0.5, 1.0)),
        ("4\n21\n" + MESH, 4, 21, (-1.0, 1.0, 1.0), (0.5, 0.5, 1.0)),
        ("4 21 99 text\n" + MESH, 4, 21, (-1.0, 1.0, 1.0), (0.5, 0.5, 1.0)),
        ("+4\t21\r\n-1. 1d0\n1.0E+00\n.5,0.5,1\n0 0 0\n1 0 0", 4, 21, (-1.0, 1.0, 1.0),
         (0.5, 0.5, 1.0)),
        ("4 , 21\n-1 1 1\n0.5 0.5 1 ,, x\n0 0 0 1 0 0\n", 4, 21, (-1.0, 1.0, 1.0),
         (0.5, 0.5, 1.0)),
        ("1 1\n0.1 0.1 0.1\n" + MESH.split("\n", 1)[1], 1, 1, (0.1, 0.1, 0.1),
         (0.5, 0.5, 1.0)),
    ]
    REFUSED = [
        # (deck text, goe_pout's reason)
        ("4,,21\n" + MESH, "empty value in read 1"),
        ("4.0 21\n" + MESH, 'wrong value "4.0" in read 1'),
        ("4 21\n-1 1e999 1\n0.5 0.5 1\n0 0 0 1 0 0\n", 'wrong value "1e999" in read 2'),
        ("4 21\n-1 1 1\n0.5 0.5 1x\n0 0 0 1 0 0\n", 'wrong value "1x" in read 3'),
        ("4 21\n-1 1 1\n0.5 0.5 1e\n0 0 0 1 0 0\n", 'wrong value "1e" in read 3'),
        ("4 21\n-1 1 1\n0.5 0.5 1\n0 0 0 1 0\n", "ends before read 4 is complete"),
        ("3000000000 21\n" + MESH, 'wrong value "3000000000" in read 1'),
        ("0 21\n" + MESH, "nstep and nn must be at least 1"),
        ("4 21\n-1 1 0\n0.5 0.5 1\n0 0 0 1 0 0\n", "a mesh step of 0"),
        ("4 21\n-1 1 1e-50\n0.5 0.5 1\n0 0 0 1 0 0\n", "a mesh step of 0"),
        ("", "ends before read 1 is complete"),
    ]

    def test_accepted_decks_and_their_values(self):
        for text, nstep, nn, x_mesh, y_mesh in self.ACCEPTED:
            with self.subTest(deck=text):
                d = deck.parse(text)
                self.assertEqual((d.nstep, d.nn), (nstep, nn))
                for got, want in zip(d.x_mesh + d.y_mesh, x_mesh + y_mesh):
                    self.assertEqual(got, deck.as_float32(want))

    def test_refused_decks_name_goe_pouts_reason(self):
        for text, reason in self.REFUSED:
            with self.subTest(deck=text):
                with self.assertRaises(deck.DeckError) as e:
                    deck.parse(text)
                self.assertIn(reason, str(e.exception))

    def test_goe_pout_takes_and_refuses_the_same_decks(self):
        goe_pout = os.path.join(PROGRAM_DIR, "goe_pout")
        if not os.access(goe_pout, os.X_OK):
            self.skipTest("no goe_pout in PROGRAM_DIR")
        # One realisation of order 2 on one mesh point: a few ms each.
        cases = [(t.replace("4", "1", 1).replace("21", "2", 1), True) for t, *_ in self.ACCEPTED]
        cases += [(t, False) for t, _ in self.REFUSED]
        with tempfile.TemporaryDirectory() as tmp:
            for text, accepted in cases:
                with self.subTest(deck=text):
                    text = text.replace("-1.0 1.0 1.0", "0.0 0.0 1.0").replace(
                        "-1. 1d0\n1.0E+00", "0. 0d0\n1.0E+00").replace("-1 1 1\n", "0 0 1\n")
                    r = subprocess.run([goe_pout], input=text.encode(), cwd=tmp,
                                       capture_output=True, timeout=30,
                                       env=dict(os.environ, OMP_NUM_THREADS="1"))
                    self.assertEqual(r.returncode == 0, accepted, r.stderr)
                    try:
                        deck.parse(text)
                        self.assertTrue(accepted, "the tool takes a deck goe_pout refuses")
                    except deck.DeckError as e:
                        self.assertFalse(accepted, e)
                        self.assertIn(str(e), r.stderr.decode())


class Fixture(unittest.TestCase):
    """A config with the example's input names (empty tables, real one-point decks)."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="sd_study_unit.")
        inputs = os.path.join(self.tmp, "inputs")
        os.makedirs(inputs)
        for k in chain.INPUTS:
            with open(os.path.join(inputs, f"{k.section}_{k.key}"), "w") as f:
                f.write("4 21\n" + MESH if k.section == "goe" else "")
        lines = ['[study]', 'name = "unit"', 'output_root = "output"',
                 'configurations = ["pb196a", "pb196b", "pb196d", "tb151"]',
                 '[programs]', 'threads = 0', '[cache]', 'dir = "cache"']
        section = None
        for k in chain.INPUTS:
            if k.section != section:
                lines.append(f"[{k.section}]")
                section = k.section
            lines.append(f'{k.key} = "inputs/{k.section}_{k.key}"')
        self.config_text = "\n".join(lines) + "\n"
        self.config = os.path.join(self.tmp, "study.toml")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def study(self, text=None):
        with open(self.config, "w") as f:
            f.write(self.config_text if text is None else text)
        return config.Study(self.config)


class ConfigSchema(Fixture):
    CASES = [
        # (what to replace, by what, the message must contain)
        ("threads = 0", "thread = 2", "[programs] thread: unknown key (did you mean `threads`?)"),
        ('dir = "cache"', 'dirs = "cache"', "[cache] dirs: unknown key (did you mean `dir`?)"),
        (('[cache]\ndir = "cache"', ""), ("[study]", 'cache = "x"\n[study]'),
         "cache: a section, set as a value"),
        ("[study]", "threads = 4\n[study]",
         "threads: a key outside every section (did you mean `[programs] threads`?)"),
        ('minima_d_min24 = ', 'minima_d_min_24 = ',
         "[pb196] minima_d_min_24: unknown key (did you mean `minima_d_min24`?)"),
        ("[goe]", "[goe_settings]\nnstep = 4\n[goe]",
         "[goe_settings]: unknown section (did you mean `[goe]`?)"),
        ("action_b = ", 'action_B = "x"\naction_b = ',
         "[pb196] action_B: unknown key (did you mean `action_b`?)"),
        ("[pb196]", "[pb196]\nnsteps = 4", "[pb196] nsteps: unknown key\n"),
        ("threads = 0", "threads = 100000", "[programs] threads: 100000 is outside 0 ... 4096"),
        ("threads = 0", "threads = -1", "[programs] threads: -1 is outside 0 ... 4096"),
        ("threads = 0", "mpi_ranks = 4097", "[programs] mpi_ranks: 4097 is outside 0 ... 4096"),
        ("threads = 0", "threads = true", "[programs] threads: expected int, found True"),
        ("threads = 0", "threads = 2.5", "[programs] threads: expected int, found 2.5"),
        ('name = "unit"', 'name = "a b"', "[study] name: 'a b' (letters"),
        ('"pb196d", "tb151"]', '"pb196d", "tb15"]',
         "[study] configurations: unknown 'tb15' (did you mean 'tb151'?)"),
        ('output_root = "output"', "output_root = 3", "[study] output_root: expected str"),
        ("[goe]", '[goe]\nengine = "fast reference"', "[goe] engine: 'fast reference'"),
        ('name = "unit"', 'name = "`touch M`"', "[study] name: '`touch M`' (letters"),
    ]

    def test_each_mistake_is_named_with_the_nearest_key(self):
        for *edits, message in self.CASES:
            with self.subTest(message=message):
                if isinstance(edits[0], str):
                    edits = [edits]
                text = self.config_text
                for old, new in edits:
                    self.assertIn(old, text)
                    text = text.replace(old, new, 1)
                with self.assertRaises(ConfigError) as e:
                    self.study(text)
                self.assertEqual(e.exception.status, 2)
                self.assertIn(message, str(e.exception) + "\n")
                self.assertEqual(e.exception.what, self.config)

    def test_a_deck_goe_pout_refuses_is_a_refused_input(self):
        # as goe_pout --check would end: status 1, the key, the path as the config has it
        with open(os.path.join(self.tmp, "inputs", "goe_tb151_deck"), "w") as f:
            f.write("4 21\n-1 1 1\n")
        with self.assertRaises(InputError) as e:
            self.study()
        self.assertEqual(e.exception.status, 1)
        self.assertEqual(str(e.exception), "[goe] tb151_deck = inputs/goe_tb151_deck: input deck "
                                           "ends before read 3 is complete")

    def test_the_limits_and_defaults_are_taken(self):
        s = self.study(self.config_text.replace("threads = 0", "threads = 4096\nmpi_ranks = 1"))
        self.assertEqual((s.threads, s.mpi_ranks, s.mpirun), (4096, 1, "mpirun"))
        self.assertEqual(s.decks["goe.pb196_deck"].nn, 21)
        self.assertEqual(s.cache_dir, os.path.join(self.tmp, "cache"))

    def test_the_cache_each_way_it_is_chosen(self):
        user = os.path.join(self.tmp, "xdg")
        no_section = self.config_text.replace('[cache]\ndir = "cache"\n', "")
        cases = [  # (config text, --cache, --no-cache, XDG_CACHE_HOME, directory, chosen by)
            (self.config_text, None, False, user, os.path.join(self.tmp, "cache"),
             "[cache] dir of "),
            (no_section, None, False, user, os.path.join(user, "sd_decayout", "goe"),
             "the user's cache"),
            (no_section, None, False, "relative", os.path.join(
                os.path.expanduser("~"), ".cache", "sd_decayout", "goe"), "the user's cache"),
            (self.config_text, "elsewhere", False, user, os.path.abspath("elsewhere"),
             "--cache"),
            (self.config_text, None, True, user, "", "--no-cache"),
        ]
        saved = os.environ.get("XDG_CACHE_HOME")
        self.addCleanup(lambda: os.environ.pop("XDG_CACHE_HOME", None) if saved is None
                        else os.environ.update(XDG_CACHE_HOME=saved))
        for text, option, off, xdg, directory, chosen_by in cases:
            with self.subTest(option=option, off=off, xdg=xdg, section="[cache]" in text):
                os.environ["XDG_CACHE_HOME"] = xdg
                with open(self.config, "w") as f:
                    f.write(text)
                s = config.Study(self.config, cache=option, no_cache=off)
                self.assertEqual(s.cache_dir, directory)
                self.assertTrue(s.cache_origin.startswith(chosen_by), s.cache_origin)
        with self.assertRaises(ConfigError) as e:
            config.Study(self.config, cache="")
        self.assertEqual(str(e.exception), "command line: --cache: empty (--no-cache runs "
                                           "without a cache)")

    def test_a_config_or_input_that_is_no_regular_file_is_named(self):
        fifo = os.path.join(self.tmp, "fifo")
        os.mkfifo(fifo)
        link = os.path.join(self.tmp, "link")
        os.symlink(fifo, link)
        # the config: the command itself, which would wait forever on a FIFO
        for path in (fifo, link):
            with self.subTest(config=path):
                r = subprocess.run([sys.executable, os.path.join(SOURCE_DIR, "scripts",
                                                                 "sd_study"), "run", path],
                                   capture_output=True, text=True, timeout=20)
                self.assertEqual((r.returncode, r.stdout), (2, ""))
                self.assertEqual(r.stderr, f"sd_study: config: {path}: is a FIFO (not a "
                                           f"regular file)\n")
        # an input: a table, a deck, a link to a FIFO, a directory; a link to a table is one
        with open(os.path.join(self.tmp, "table"), "w") as f:
            f.write("")
        os.symlink(os.path.join(self.tmp, "table"), os.path.join(self.tmp, "table_link"))
        cases = [  # (key, value, the message contains; "" = taken)
            ("minima_a", "fifo", f"[pb196] minima_a: {fifo}: is a FIFO (minima table"),
            ("pb196_deck", "fifo", f"[goe] pb196_deck: {fifo}: is a FIFO (GOE deck"),
            ("action_c", "link", f"[tb151] action_c: {link}: is a FIFO (action table"),
            ("action_d", ".", f"[pb196] action_d: {self.tmp}/.: is a directory"),
            ("action_d", "table_link", ""),
        ]
        for key, value, message in cases:
            with self.subTest(key=key, value=value):
                text = re.sub(rf'^{key} = .*$', f'{key} = "{value}"', self.config_text, count=1,
                              flags=re.M)
                if not message:
                    self.assertEqual(self.study(text).inputs["pb196.action_d"],
                                     os.path.join(self.tmp, value))
                    continue
                with self.assertRaises(ConfigError) as e:
                    self.study(text)
                self.assertIn(message, str(e.exception))

    def test_an_optional_input_left_empty_drops_its_step(self):
        s = self.study(self.config_text.replace('"inputs/pb196_minima_d_min24"', '""'))
        self.assertNotIn("emwidth_pb196d_sd24", [step.program for step in s.steps])
        self.assertIn("emwidth_pb196d_den10", [step.program for step in s.steps])


# goe_pout --list-engines as the agreed format gives it: the tool itself keeps no table of
# engines or options (this one stands for goe_pout in the tests).
ENGINE_LIST = {
    "format": 1, "program": "goe_pout", "version": "goe_pout 0.3.0 (commit x)",
    "default": "fast",
    "engines": [
        {"name": "fast", "description": "d", "takes_seed": False, "mpi": True, "options": []},
        {"name": "reference", "description": "d", "takes_seed": False, "mpi": False,
         "options": []},
        {"name": "ensemble", "description": "d", "takes_seed": True, "mpi": True, "options": [
            {"flag": "--seed", "key": "seed", "value": "N", "type": "integer",
             "default": 20261214, "min": 0, "max": 18446744073709551615,
             "min_exclusive": False, "requires": [], "help": "h"},
            {"flag": "--bias-target", "key": "bias_target", "value": "F", "type": "real",
             "default": None, "min": 0, "max": None, "min_exclusive": True, "requires": [],
             "help": "h"},
            {"flag": "--max-nn", "key": "max_nn", "value": "N", "type": "integer",
             "default": None, "min": 1, "max": 2147483647, "min_exclusive": False,
             "requires": ["bias_target"], "help": "h"},
            {"flag": "--sampled-only", "key": "sampled_only", "value": None, "type": "flag",
             "default": False, "min": None, "max": None, "min_exclusive": False,
             "requires": ["bias_target"], "help": "h"}]}]}


def stub_program(directory, name, capabilities=True, engines=ENGINE_LIST, options=()):
    """A program of the suite that only answers --capabilities (and goe_pout's
    --list-engines), as a script printing the documents; capabilities=False: one built
    before --capabilities (a usage error)."""
    document = {"format": 1, "program": name, "version": f"{name} 0.3.0 (commit x)",
                "release": "0.3.0", "commit": "x",
                "options": list(options) + (["--list-engines"] if name == "goe_pout" else [])}
    path = os.path.join(directory, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n")
        if capabilities:
            f.write(f"[ \"$1\" = --capabilities ] && {{ cat <<'EOT'\n"
                    f"{json.dumps(document)}\nEOT\nexit 0; }}\n")
            f.write(f"[ \"$1\" = --list-engines ] && {{ cat <<'EOT'\n"
                    f"{json.dumps(engines)}\nEOT\nexit 0; }}\n")
        f.write('echo "usage: $0" >&2; exit 2\n')
    os.chmod(path, 0o755)
    return path


class EngineCheck(Fixture):
    """The engine and the options a config sets, held against goe_pout's engine list
    (--list-engines) before anything runs: status 2 naming [goe] <key> and the reason."""

    def choice(self, lines):
        s = self.study(self.config_text.replace("[goe]", "[goe]\n" + lines))
        return programs.engine_choice(s, ENGINE_LIST)

    def test_engines_and_options(self):
        cases = [  # ([goe] lines, engine, options in effect in goe_pout's order)
            ("", "fast", []),
            ('engine = "reference"', "reference", []),
            ('max_nn = 300\nengine = "ensemble"\nbias_target = 1\nseed = 7', "ensemble",
             [("seed", 7), ("bias_target", 1.0), ("max_nn", 300)]),
            ('engine = "ensemble"\nbias_target = 0.005\nsampled_only = true', "ensemble",
             [("bias_target", 0.005), ("sampled_only", True)]),
            ('engine = "ensemble"\nseed = 18446744073709551615\nsampled_only = false',
             "ensemble", [("seed", 18446744073709551615)]),
        ]
        for lines, engine, options in cases:
            with self.subTest(lines=lines):
                name, got, records = self.choice(lines)
                self.assertEqual((name, got), (engine, options))
        name, got, records = self.choice(cases[3][0])
        self.assertEqual(programs.option_arguments(got, records),
                         ["--bias-target", "0.005", "--sampled-only"])
        self.assertEqual(cache.engine_id(name, self.choice(cases[2][0])[1]),
                         "ensemble seed=7 bias_target=1.0 max_nn=300")

    def test_each_mistake_names_the_key(self):
        ensemble = 'engine = "ensemble"\n'
        cases = [  # ([goe] lines, the message)
            ('engine = "note"', "[goe] engine: 'note': goe_pout does not run it (it has fast, "
                                "reference, ensemble)"),
            ("seed = 3", "[goe] seed: the engine 'fast' takes no seed (the engines that do: "
                         "ensemble)"),
            ("seeds = 1", "[goe] seeds: unknown key (did you mean `seed`?)"),
            (ensemble + "bias_target = nan", "[goe] bias_target: nan is not a finite number"),
            (ensemble + "bias_target = inf", "[goe] bias_target: inf is not a finite number"),
            (ensemble + "bias_target = -1", "[goe] bias_target: -1.0 is outside the range "
                                            "goe_pout takes (> 0)"),
            (ensemble + "bias_target = 0", "[goe] bias_target: 0.0 is outside the range "
                                           "goe_pout takes (> 0)"),
            (ensemble + 'bias_target = "half"', "[goe] bias_target: expected a number, found "
                                                "'half'"),
            (ensemble + "seed = -1", "[goe] seed: -1 is outside the range goe_pout takes "
                                     "(>= 0 and <= 18446744073709551615)"),
            (ensemble + "seed = 1.5", "[goe] seed: expected an integer, found 1.5"),
            (ensemble + "max_nn = 0\nbias_target = 1", "[goe] max_nn: 0 is outside the range "
                                                       "goe_pout takes (>= 1 and <= 2147483647)"),
            (ensemble + "max_nn = 300", "[goe] max_nn: needs [goe] bias_target (goe_pout takes "
                                        "--max-nn only with it)"),
            (ensemble + "sampled_only = 1", "[goe] sampled_only: expected true or false, "
                                            "found 1"),
        ]
        for lines, message in cases:
            with self.subTest(lines=lines):
                with self.assertRaises(ConfigError) as e:
                    self.choice(lines)
                self.assertEqual(e.exception.status, 2)
                self.assertEqual(str(e.exception), f"{self.config}: {message}")

    def test_what_the_programs_say_of_themselves(self):
        directory = os.path.join(self.tmp, "bin")
        os.makedirs(directory)
        stub_program(directory, "goe_pout", options=["--engine", "--summary"])
        stub_program(directory, "decayout_pb196a", capabilities=False)
        found = programs.Programs(directory)
        self.assertTrue(found.takes("goe_pout", "--summary"))
        self.assertFalse(found.takes("goe_pout", "--sum"))  # an option, not a substring
        self.assertEqual(found.version("goe_pout"), "goe_pout 0.3.0 (commit x)")
        self.assertEqual(found.engines()["default"], "fast")
        with self.assertRaises(ConfigError) as e:
            found.capabilities("decayout_pb196a")
        self.assertEqual(str(e.exception), f"program: {directory}/decayout_pb196a: was built "
                                           f"before this study tool (no --capabilities): "
                                           f"rebuild the suite")
        self.assertEqual(programs.release_mismatches(found, ["goe_pout"], "0.3.0"), [])
        self.assertEqual(programs.release_mismatches(found, ["goe_pout"], "0.4.0"), [
            f"goe_pout is release 0.3.0, this sd_study is release 0.4.0 (programs in "
            f"{directory}): results may differ from what this tool expects"])


class ChainTable(unittest.TestCase):
    def test_every_read_comes_from_an_input_or_an_earlier_step_of_the_same_study(self):
        keys = {k.name: k for k in chain.INPUTS}
        for configuration in chain.CONFIGURATIONS:
            steps = chain.steps_for([configuration], set(keys))
            self.assertTrue(steps, configuration)
            written = set()
            for step in steps:
                for r in step.reads:
                    with self.subTest(configuration=configuration, step=step.name, read=r.path):
                        if r.source == "input":
                            self.assertIn(configuration, keys[r.path].needed_by)
                        else:
                            self.assertEqual(r.source, "table")
                            self.assertIn(r.path, written)
                if step.goe_deck:
                    self.assertIn(configuration, keys[step.goe_deck].needed_by)
                written |= {f"{step.directory}/{w}" for w in step.writes}

    def test_every_input_key_is_read_by_a_step(self):
        read = {r.path for s in chain.STEPS for r in s.reads if r.source == "input"}
        read |= {s.goe_deck for s in chain.STEPS if s.goe_deck}
        self.assertEqual(read, {k.name for k in chain.INPUTS})

    def test_the_chain_runs_only_programs_of_the_build(self):
        path = os.path.join(PROGRAM_DIR, cli.PROGRAM_LIST)
        if not os.path.isfile(path):
            self.skipTest("no program list in PROGRAM_DIR")
        with open(path) as f:
            built = {line.strip() for line in f if line.strip()}
        self.assertLessEqual(set(chain.programs()), built)

    def test_tables_handed_over_under_the_names_of_their_readers(self):
        step = next(s for s in chain.STEPS if s.program == "decayout_curve_tb151b")
        self.assertEqual({r.name for r in step.reads},
                         {"tb151_confb_EMwidth_zerofixed", "tb151b_action.act", "p_tb151.out"})


class CacheEntries(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="sd_study_unit.")
        self.sources = {}
        for name, text in (("fort.13", "table 13\n"), ("fort.14", "table 14\n"),
                           ("goe_pout.out", ""), ("goe_pout.err", "log\n"), ("deck", "4 21\n")):
            self.sources[name] = os.path.join(self.tmp, name)
            with open(self.sources[name], "w") as f:
                f.write(text)
        self.cache = os.path.join(self.tmp, "cache")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def test_keys(self):
        parts = cache.key_parts(b"4 21\n", "goe_pout 1.0")
        key = cache.key_of(parts)
        # the key of the tables made without an engine option, as it always was
        self.assertEqual(key, hashlib.sha256(b"4 21\n\0goe_pout 1.0").hexdigest()[:24])
        others = [cache.key_parts(b"4 22\n", "goe_pout 1.0"),
                  cache.key_parts(b"4 21\n", "goe_pout 1.1"),
                  cache.key_parts(b"4 21\n", "goe_pout 1.0", engine="reference"),
                  cache.key_parts(b"4 21\n", "goe_pout 1.0", program_sha256="ab")]
        # every engine option set, and each of its values, makes a key of its own
        others += [cache.key_parts(b"4 21\n", "goe_pout 1.0", cache.engine_id("ensemble", o))
                   for o in ((), (("seed", 1),), (("seed", 2),), (("max_nn", 1),),
                             (("seed", 1), ("max_nn", 1)), (("bias_target", 0.5),))]
        self.assertEqual(len({key} | {cache.key_of(p) for p in others}), 11)
        # goe_pout's default engine without options: the key it had before it had engines
        self.assertEqual(cache.key_of(cache.key_parts(b"4 21\n", "goe_pout 1.0", "")), key)

    def entry(self):
        self.assertEqual(cache.store(self.cache, "k", self.sources, "v1", "default"), "stored")
        return os.path.join(self.cache, "k")

    def test_an_intact_entry_is_used(self):
        held = cache.check_entry(self.entry(), chain.GOE_FILES, "v1", "default", b"4 21\n")
        with open(held["fort.13"]) as f:
            self.assertEqual(f.read(), "table 13\n")

    def test_every_fault_of_an_entry_names_the_file(self):
        def alter(entry):
            with open(os.path.join(entry, "fort.13"), "r+") as f:
                f.write("tablE")

        def cut(entry):
            os.truncate(os.path.join(entry, "fort.14"), 3)

        def remove(name):
            return lambda entry: os.remove(os.path.join(entry, name))

        def garble(entry):
            with open(os.path.join(entry, cache.ENTRY_FILE), "w") as f:
                f.write("{")

        def chown(name):  # the entry, or a file of it, owned by another user
            return lambda entry: os.chown(os.path.join(entry, name), NOBODY, -1)

        def chmod(name, mode):
            return lambda entry: os.chmod(os.path.join(entry, name), mode)

        def link_to_elsewhere(name):  # a file of the entry a link to a file someone can write
            def fault(entry):
                path = os.path.join(entry, name)
                elsewhere = os.path.join(self.tmp, "elsewhere")
                shutil.copyfile(path, elsewhere)
                os.chown(elsewhere, NOBODY, -1)
                os.remove(path)
                os.symlink(elsewhere, path)
            return fault

        def other_deck(entry):  # another deck's entry under this deck's key, hashes redone
            with open(os.path.join(entry, "deck"), "w") as f:
                f.write("3 21\n")
            record_path = os.path.join(entry, cache.ENTRY_FILE)
            with open(record_path) as f:
                record = json.load(f)
            record["files"]["deck"] = {"size": 5, "sha256": cache.sha256_of(
                os.path.join(entry, "deck"))}
            with open(record_path, "w") as f:
                json.dump(record, f)

        cases = [  # (fault, needed files, version, file named, reason contains)
            (other_deck, chain.GOE_FILES, "v1", "deck", "the table of another deck"),
            (chown("."), chain.GOE_FILES, "v1", "", f"owned by uid {NOBODY}, not you"),
            (chown("fort.13"), chain.GOE_FILES, "v1", "fort.13", f"owned by uid {NOBODY}"),
            (chmod(".", 0o777), chain.GOE_FILES, "v1", "",
             "writable by group and others (mode 0777) without the sticky bit"),
            (chmod("fort.14", 0o646), chain.GOE_FILES, "v1", "fort.14",
             "writable by others (mode 0646)"),
            (link_to_elsewhere("fort.13"), chain.GOE_FILES, "v1", "fort.13",
             f"owned by uid {NOBODY}"),
            (alter, chain.GOE_FILES, "v1", "fort.13", "altered"),
            (cut, chain.GOE_FILES, "v1", "fort.14", "3 bytes, recorded 9"),
            (remove("goe_pout.err"), chain.GOE_FILES, "v1", "goe_pout.err", "No such file"),
            (remove(cache.ENTRY_FILE), chain.GOE_FILES, "v1", cache.ENTRY_FILE, "No such file"),
            (garble, chain.GOE_FILES, "v1", cache.ENTRY_FILE, "not an entry record"),
            (lambda e: None, chain.GOE_FILES + (chain.STDERR_TABLE,), "v1",
             chain.STDERR_TABLE, "not recorded"),
            (lambda e: None, chain.GOE_FILES, "v2", cache.ENTRY_FILE, "made by v1"),
        ]
        for fault, needed, version, file, reason in cases:
            with self.subTest(file=file, reason=reason):
                shutil.rmtree(self.cache, ignore_errors=True)
                entry = self.entry()
                fault(entry)
                with self.assertRaises(cache.Untrusted) as e:
                    cache.check_entry(entry, needed, version, "default", b"4 21\n")
                self.assertEqual(e.exception.file, file)
                self.assertIn(reason, e.exception.reason)
                aside = cache.set_aside(entry)
                self.assertEqual(aside, entry + ".set-aside-1")
                self.assertFalse(os.path.exists(entry))
                self.assertTrue(os.path.isdir(aside))  # kept, not deleted

    def test_a_cache_directory_someone_else_can_write_is_refused(self):
        cases = [  # (mode, owner, link owner, shared group, reason contains; "" = used)
            (0o700, None, None, False, ""),
            (0o755, None, None, False, ""),
            (0o1777, None, None, False, ""),  # others may add, never replace, an entry
            (0o777, None, None, False,
             "writable by group and others (mode 0777) without the sticky bit"),
            (0o770, None, None, False, "writable by group (mode 0770) without the sticky bit"),
            (0o702, None, None, False, "writable by others (mode 0702) without the sticky bit"),
            (0o700, NOBODY, None, False, f"owned by uid {NOBODY}, not you"),
            (0o700, None, NOBODY, False, f"a symbolic link owned by uid {NOBODY}, not you"),
            (0o700, NOBODY, 0, False, f"owned by uid {NOBODY}, not you"),  # link to theirs
            (0o2770, None, None, True, ""),
            (0o2770, 0, None, True, ""),
            (0o770, None, None, True, "shared but without the setgid bit (mode 0770)"),
            (0o2770, NOBODY, None, True, f"owned by uid {NOBODY}, not you"),
            (0o2777, None, None, True,
             "writable by others (mode 2777) without the sticky bit"),
        ]
        for mode, owner, link_owner, shared, reason in cases:
            with self.subTest(mode=oct(mode), owner=owner, link=link_owner, shared=shared):
                shutil.rmtree(self.cache, ignore_errors=True)
                real = self.cache + ".real"
                shutil.rmtree(real, ignore_errors=True)
                os.mkdir(real)
                os.chmod(real, mode)
                if owner is not None:
                    os.chown(real, owner, -1)
                    os.chmod(real, mode)  # chown clears the setgid bit
                path = real
                if link_owner is not None:
                    if os.path.lexists(self.cache):
                        os.remove(self.cache)
                    os.symlink(real, self.cache)
                    os.lchown(self.cache, link_owner, -1)
                    path = self.cache
                self.assertEqual(cache.untrusted_path(path, shared), reason)
                stored = cache.store(path, "k", self.sources, "v1", "default", shared)
                self.assertEqual(stored, f"not stored: {path}: {reason}" if reason else "stored")
                if os.path.islink(self.cache):
                    os.remove(self.cache)
        # a cache made by the tool: the user's alone, whatever the umask
        old = os.umask(0)
        try:
            fresh = os.path.join(self.tmp, "new", "cache")
            self.assertEqual(cache.store(fresh, "k", self.sources, "v1", "default"), "stored")
        finally:
            os.umask(old)
        self.assertEqual(os.stat(fresh).st_mode & 0o7777, 0o700)
        self.assertEqual(cache.untrusted_path(fresh), "")
        cache.check_entry(os.path.join(fresh, "k"), chain.GOE_FILES, "v1", "default",
                          b"4 21\n")

    def test_a_cache_that_cannot_be_written_is_not_stored(self):
        blocker = os.path.join(self.tmp, "a_file")
        open(blocker, "w").close()
        status = cache.store(os.path.join(blocker, "cache"), "k", self.sources, "v1", "default")
        self.assertTrue(status.startswith("not stored: "), status)
        self.assertIn("Not a directory", status)


class PngCheck(unittest.TestCase):
    def test_only_a_png_ending_with_iend_counts(self):
        png = b"\x89PNG\r\n\x1a\n" + b"\0\0\0\rIHDR" + b"x" * 17 + plots.PNG_END
        with tempfile.TemporaryDirectory() as tmp:
            for name, data, complete in (("full", png, True), ("cut", png[:-5], False),
                                         ("empty", b"", False), ("text", b"PNG" * 20, False)):
                with self.subTest(name):
                    path = os.path.join(tmp, name)
                    with open(path, "wb") as f:
                        f.write(data)
                    self.assertEqual(plots.png_complete(path), complete)
            self.assertFalse(plots.png_complete(os.path.join(tmp, "missing")))


class GnuplotStrings(unittest.TestCase):
    """Every string the plots' script names goes through one quoting function: gnuplot reads
    it back as the same text (a backtick, a line end or another control character as '?')
    and runs nothing."""

    CASES = [  # (text, what gnuplot prints back)
        ("plain name.dat", "plain name.dat"),
        ("it's", "it's"),
        ("'a''", "'a''"),
        ("`touch M`", "?touch M?"),
        ('" . system("touch M") . "', '" . system("touch M") . "'),
        ("\n!touch M\n", "?!touch M?"),
        ("$(touch M)", "$(touch M)"),
        ("'; system('touch M'); '", "'; system('touch M'); '"),
        ('\\"; system("touch M"); "\\', '\\"; system("touch M"); "\\'),
        ("a\\'b\\", "a\\'b\\"),
        ("\t\r\x1b\x7f;", "????;"),
    ]

    def test_hostile_strings_stay_data(self):
        if not shutil.which("gnuplot"):
            self.skipTest("no gnuplot")
        with tempfile.TemporaryDirectory() as tmp:
            script = "".join(f"print {plots.gnuplot_string(t)}\n" for t, _ in self.CASES)
            with open(os.path.join(tmp, "t.gp"), "w") as f:
                f.write(script)
            r = subprocess.run(["gnuplot", "t.gp"], cwd=tmp, capture_output=True, text=True,
                               timeout=30)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(r.stderr.splitlines(), [want for _, want in self.CASES])
            self.assertEqual(os.listdir(tmp), ["t.gp"])


class CellTrust(unittest.TestCase):
    """What the tool reads of the evaluators' trust counts and finite-size flags."""

    SUMMARY = {  # an evaluator's --summary, as the agreed format gives it
        "format": 1, "program": "decayout_pb196a", "version": "v", "cells": 806,
        "clamped": 153, "nan_cells": 2, "unset_action_cells": 12,
        "unset_action_cells_listed": [{"E_MeV": 0.2 * k, "spin": 30} for k in range(12)],
        "action_table_short": None,
        "trust": {"nn": 201, "nstep": 100, "beyond_x_limit": 253, "limit_cells": 0,
                  "clamped_below_x": 150, "clamped_above_x": 0, "clamped_below_y": 3,
                  "clamped_above_y": 1, "max_lookup_error": 0.0771},
        "summary_line": "decayout_pb196a: summary: ...", "warnings": []}

    def test_the_counts_and_cells_of_a_summary(self):
        counts = {"cells": 806, "clamped": 153, "unset_action_cells": 12, "nan_cells": 2}
        trust = {"beyond_x_limit": 253, "limit_cells": 0, "clamped_below_x": 150,
                 "clamped_above_x": 0, "clamped_below_y": 3, "clamped_above_y": 1,
                 "max_lookup_error": 0.0771}
        self.assertEqual(summaries.evaluator_counts(self.SUMMARY), {**counts, **trust})
        self.assertEqual(summaries.evaluator_counts(dict(self.SUMMARY, trust=None)), counts)
        self.assertEqual(summaries.unset_cells_text(self.SUMMARY),
                         [f"E {0.2 * k:g} MeV, spin 30" for k in range(10)] + ["and 2 more"])
        with self.assertRaises(KeyError):
            summaries.evaluator_counts({"format": 1, "cells": 3})

    @staticmethod
    def row(e, spin, x, y, flag):
        return {"E_MeV": e, "spin": spin, "x": x, "y": y, "finite_size": flag}

    def test_cells_beyond_the_limit_where_they_lie_and_the_order_that_covers_them(self):
        # nstep 100: nn = 10^x (1 + 10^y) 10/2 = 10 at (0, 0), 550 at (1, 1), 5 10^16 at
        # (15, 1) given as a power of ten.
        rows = [self.row("3", "22", "0", "0", "1"), self.row("4", "30", "1", "1", "1"),
                self.row("0", "2", "-6", "0", "0"), self.row("0", "0", "nan", "nan", "")]
        self.assertEqual(evaluator_step.cells_beyond_limit(rows, 100),
                         (2, 3, "550", "E 3 to 4 MeV, spins 22 to 30"))
        self.assertIsNone(evaluator_step.cells_beyond_limit(rows[2:], 100))
        older_csv = [{"x": "1", "y": "0"}]  # no finite_size column
        self.assertIsNone(evaluator_step.cells_beyond_limit(older_csv, 100))
        curve = [self.row("", "", "1.5", "0.3", "1"), self.row("", "", "15", "1", "1")]
        self.assertEqual(evaluator_step.cells_beyond_limit(curve, 100),
                         (2, 2, "10^16.7", "x 1.50 to 15.00"))

    def test_the_limit_is_goe_pouts(self):
        # log10(2 nn/((1 + 10^y) sqrt(nstep))): log10 5 for nn 50, nstep 100, y 0; at y = 400
        # the 1 vanishes without an overflow.
        self.assertAlmostEqual(plots.finite_size_x_limit(50, 100, 0.0), 0.69897000, places=7)
        self.assertAlmostEqual(plots.finite_size_x_limit(50, 100, 400.0), 1.0 - 400.0, places=9)


class FiniteSizeShading(unittest.TestCase):
    """The plots hatch the cells beyond the finite-size limit of the nn their outer point was
    sampled at: the deck's, or each point's own from the orders file of the unbiased mode."""

    HUGE = 2147483647  # goe_pout --orders at a point whose cells take the large-width limit

    def setUp(self):
        # x = -1, 0, 1 by y = 0.3, 1.3; nstep 4, so x_limit = log10(nn / (1 + 10^y)).
        self.run_dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.run_dir)
        self.plots = os.path.join(self.run_dir, "plots")
        os.makedirs(self.plots)
        os.makedirs(os.path.join(self.run_dir, "work"))
        with open(os.path.join(self.run_dir, "deck"), "w") as f:
            f.write("4 21\n-1 1 1\n0.3 1.3 1\n0 0 0 1 0 0\n")
        for label in ("pb196", "tb151"):
            os.makedirs(os.path.join(self.run_dir, f"goe_{label}"))
            for table in ("fort.13", chain.STDERR_TABLE):  # both maps carry the hatching
                with open(os.path.join(self.run_dir, f"goe_{label}", table), "w") as f:
                    f.write("-1.0 1.0 1.0\n0.3 1.3 1.0\n")
                    for x in (-1, 0, 1):
                        f.write(f"{x}.0 {10.0 ** x}\n-0.1 -0.2\n")
        with open(os.path.join(self.run_dir, "work", "pout_GOE_plot_fig2_confd_newf.txt"),
                  "w") as f:
            f.write("x log10P\n-1.0 -0.1\n0.0 -0.1\n1.0 -0.1\n")
        self.manifest = {"goe_tables": {label: {"deck": "deck"} for label in ("pb196", "tb151")}}

    def write_orders(self, lines):
        """goe_pout's summary beside the tables: a point per "x nn" line, the large-nn
        value as a point whose cells take the limit."""
        points = []
        for line in lines:
            x, nn = line.split()
            limit = nn == str(self.HUGE)
            points.append({"x": float(x), "nn": 21 if limit else (int(nn) if nn.isdigit()
                                                                  else nn),
                           "limit_cells": 2 if limit else 0, "short": False})
        for label in ("pb196", "tb151"):
            with open(os.path.join(self.run_dir, f"goe_{label}", chain.GOE_SUMMARY), "w") as f:
                json.dump({"format": 1, "program": "goe_pout", "points": points}, f)

    def shading(self):
        """The map's hatching key and cells, and the curve's shaded stretches of x."""
        script = plots.goe_plots(self.run_dir, self.plots, self.manifest)
        keys = [line for line in script if "biased low" in line]
        data = os.path.join(self.plots, "goe_finite_size.dat")
        cells = []
        if os.path.exists(data):
            with open(data) as f:
                cells = [tuple(float(v) for v in line.split()[:2]) for line in f]
        curve = plots.curve_plot(self.run_dir, self.plots, self.manifest)
        stretches = [re.search(r"rect from (\S+), graph 0 to (graph 1|\S+), graph 1", line).groups()
                     for line in curve if line.startswith("set object")]
        # "graph 1": to the right edge, the mesh's last x
        return keys, cells, [(float(a), 1.0 if b == "graph 1" else float(b))
                             for a, b in stretches]

    def test_the_decks_nn_or_each_points_own(self):
        cases = [  # (orders file, cells hatched on the map, the curve's stretches at y = 0.3)
            # deck nn 21: x_limit 0.846 at y 0.3 and 0.283 at y 1.3; the region as a polygon
            (None, None, [(0.846, 1.0)]),
            # nn 1 at x = -1, 0: x_limit -0.476 and -1.322; the last point takes the limit
            (["-1.0 1", "0.0 1", "1.0 " + str(self.HUGE)], [(-1.0, 1.3), (0.0, 0.3), (0.0, 1.3)],
             [(-0.5, 0.5)]),
            ([f"{x}.0 {self.HUGE}" for x in (-1, 0, 1)], [], []),  # no cell beyond
            (["-1.0 1", "0.0 1"], [], []),  # one line short: unread, no hatching
            (["-1.0 1", "0.0 x", "1.0 1"], [], []),
        ]
        for orders, cells, stretches in cases:
            with self.subTest(orders=orders):
                if os.path.exists(os.path.join(self.plots, "goe_finite_size.dat")):
                    os.remove(os.path.join(self.plots, "goe_finite_size.dat"))
                if orders is not None:
                    self.write_orders(orders)
                keys, got_cells, got_stretches = self.shading()
                self.assertEqual(len(got_stretches), len(stretches))
                for (a, b), (want_a, want_b) in zip(got_stretches, stretches):
                    self.assertAlmostEqual(a, want_a, places=3)
                    self.assertAlmostEqual(b, want_b, places=3)
                if orders is None:
                    self.assertEqual(len(keys), 2)  # both maps
                    self.assertIn("finite nn = 21", keys[0])
                    continue
                self.assertEqual(got_cells, cells)
                self.assertEqual(len(keys), 2 if cells else 0)
                for key in keys:
                    self.assertNotIn("nn = 21", key)
                    self.assertIn("each outer point's nn", key)


class KilledTool(unittest.TestCase):
    """A child ends with the tool killed outright; what a killed run leaves is removed."""

    PARENT = ("import subprocess, sys, time\n"
              "sys.path.insert(0, sys.argv[1])\n"
              "from sdstudy import children\n"
              "child = subprocess.Popen(['sleep', '300'], process_group=0,\n"
              "                         preexec_fn=children.end_with_parent())\n"
              "print(child.pid, flush=True)\n"
              "time.sleep(300)\n")

    def test_the_child_ends_with_its_parent(self):
        parent = subprocess.Popen([sys.executable, "-c", self.PARENT,
                                   os.path.join(SOURCE_DIR, "scripts")],
                                  stdout=subprocess.PIPE, text=True)
        child = int(parent.stdout.readline())
        self.addCleanup(lambda: os.path.exists(f"/proc/{child}") and os.kill(child, 9))
        parent.kill()
        parent.wait()
        parent.stdout.close()
        deadline = time.time() + 10
        while time.time() < deadline and os.path.exists(f"/proc/{child}"):
            try:  # reap it should it be this process's (it is not: its parent was killed)
                os.waitpid(child, os.WNOHANG)
            except ChildProcessError:
                pass
            time.sleep(0.02)
        with open(f"/proc/{child}/stat") if os.path.exists(f"/proc/{child}") else \
                io.StringIO("") as f:
            state = f.read().split(") ")[-1][:1]
        self.assertIn(state, ("", "Z"), "the child went on running")

    def test_stale_temporaries(self):
        gone = subprocess.Popen(["true"])
        gone.wait()
        started = time.time()
        key = "0123456789abcdef01234567"
        cases = [  # (name, seconds before the run, a directory, removed)
            (f".{key}.{gone.pid}.a", 5, True, True),
            (f".{key}.{os.getpid()}.b", 5, True, False),  # its process is alive
            (f".{key}.{gone.pid}.c", -5, True, False),  # newer than the run
            (f".{key}.d", 5, True, False),  # an older tool's, recent
            (f".{key}.e", 2 * 86400, True, True),  # ... a day old
            (f".manifest.json.{gone.pid}.f", 5, False, True),
            (f".manifest.json.{os.getpid()}.g", 2 * 86400, False, True),
            (f"{key}", 2 * 86400, True, False),  # an entry
            (f".{key}x.{gone.pid}.h", 5, True, False),  # not a key
        ]
        with tempfile.TemporaryDirectory() as tmp:
            for name, age, directory, _ in cases:
                path = os.path.join(tmp, name)
                os.mkdir(path) if directory else open(path, "w").close()
                os.utime(path, (started - age, started - age))

            def either(name):
                return (temporaries.cache_temporary(name)
                        or temporaries.manifest_temporary(name))
            removed = temporaries.remove_stale(tmp, either, started)
            for name, _, _, gone_now in cases:
                with self.subTest(name=name):
                    self.assertEqual(os.path.join(tmp, name) in removed, gone_now)
                    self.assertEqual(os.path.exists(os.path.join(tmp, name)), not gone_now)


class OuterHandler(unittest.TestCase):
    """Every failure: one line "sd_study: ...", a status, no traceback."""

    def run_cli(self, *argv):
        err, out = io.StringIO(), io.StringIO()
        with redirect_stderr(err), redirect_stdout(out):
            status = cli.main(list(argv), os.path.join(SOURCE_DIR, "scripts"))
        return status, err.getvalue()

    def test_mistakes_and_failures(self):
        with tempfile.TemporaryDirectory() as tmp:
            blocker = os.path.join(tmp, "file")
            open(blocker, "w").close()
            cases = [  # (argv, status, the line contains)
                (("run",), 2, "sd_study: command line: sd_study run: the following arguments"),
                (("frobnicate",), 2, "invalid choice"),
                (("run", os.path.join(tmp, "none.toml")), 2,
                 f"sd_study: config: {tmp}/none.toml: No such file"),
                (("plots", tmp), 2, f"sd_study: plots: {tmp}: not a run directory"),
                (("init", os.path.join(blocker, "study")), 1,
                 f"sd_study: init: {blocker}/study"),
            ]
            for argv, status, line in cases:
                with self.subTest(argv=argv):
                    got, err = self.run_cli(*argv)
                    self.assertEqual(got, status, err)
                    self.assertIn(line, err)
                    self.assertEqual(len(err.strip().splitlines()), 1, err)
                    self.assertNotIn("Traceback", err)


if __name__ == "__main__":
    unittest.main()

"""The chain of every configuration, as data.

The programs of the suite read and write fixed file names in their working directory. A
step names its program, the directory it runs in (relative to the run directory), what it
reads under which name (a config input, or a table an earlier step wrote), what it must
write, and for which configurations it runs. A nucleus or configuration more is a few
entries here and its input keys below: the runner has no branch per configuration.
"""
from dataclasses import dataclass

# Configurations a study may name, with what each computes.
CONFIGURATIONS = {
    "pb196a": "196Pb a: the GOE table looked up per cell (even spins)",
    "pb196b": "196Pb b: the GOE table looked up per cell (odd spins, another barrier)",
    "pb196d": "196Pb d: the closed formula",
    "tb151": "151Tb: the decay-out curve and the width parameters",
}


@dataclass(frozen=True)
class InputKey:
    """A file the config names: [section] key, what it is, the configurations needing it."""
    section: str
    key: str
    what: str
    needed_by: tuple
    optional: bool = False  # "" skips it (and the steps that read it)

    @property
    def name(self):
        return f"{self.section}.{self.key}"


INPUTS = (
    InputKey("pb196", "minima_a", "minima table of 196Pb a and b (emwidth_pb196a)",
             ("pb196a", "pb196b")),
    InputKey("pb196", "action_a", "action table of 196Pb a", ("pb196a",)),
    InputKey("pb196", "action_b", "action table of 196Pb b", ("pb196b",)),
    InputKey("pb196", "minima_d", "minima table of 196Pb d (emwidth_pb196d_den10)", ("pb196d",)),
    InputKey("pb196", "minima_d_min24", "minima table of the 196Pb d side result "
             "(emwidth_pb196d_sd24, minima 24 as ND)", ("pb196d",), optional=True),
    InputKey("pb196", "action_d", "action table of 196Pb d", ("pb196d",)),
    InputKey("tb151", "minima_c", "minima table of 151Tb (emwidth_tb151c)", ("tb151",)),
    InputKey("tb151", "action_a", "action table of 151Tb a (spin index I - 10.5)", ("tb151",)),
    InputKey("tb151", "action_b", "action table of 151Tb b (spin index I - 10.5)", ("tb151",)),
    InputKey("tb151", "action_c", "action table of 151Tb c (spin index I - 10.5)", ("tb151",)),
    InputKey("tb151", "action_d", "action table of 151Tb d (spin index I - 10.5)", ("tb151",)),
    InputKey("goe", "pb196_deck", "GOE deck of 196Pb a and b", ("pb196a", "pb196b")),
    InputKey("goe", "tb151_deck", "GOE deck of 151Tb", ("tb151",)),
)


@dataclass(frozen=True)
class Read:
    """A file a step reads: from a config input ("input", "pb196.minima_a") or a table of an
    earlier step ("table", "work/pb196_confa_EMwidth_check"), under `name` (relative to the
    step's directory). `strip_blank_lines`: the 151Tb converter ends some lines with a line
    end and a blank; a blank after the last line end reads as a blank line, which the
    readers refuse, so blank lines are dropped on the way."""
    source: str
    path: str
    name: str
    strip_blank_lines: bool = False


@dataclass(frozen=True)
class Step:
    program: str
    directory: str
    reads: tuple
    writes: tuple
    wanted_by: tuple
    title: str = ""  # the step's line in the log; the program's name when empty
    needs_input: str = ""  # an optional input: the step runs only when it is given
    goe_deck: str = ""  # a GOE step: the input key of its deck (standard input; cached)
    goe_label: str = ""  # a GOE step: its table's name (goe_<label>/)
    csv: str = ""  # an evaluator: the name of its CSV result (results/<csv>.csv)
    goe_table: str = ""  # an evaluator: the label of the GOE table it reads (its error table
    #                      goes with --pout-error)
    goe_table_env: bool = False  # the table is named by $GOE_TABLE_PATH (a per-cell lookup)

    @property
    def name(self):
        return self.title or self.program


def _inp(key, name):
    return Read("input", key, name)


def _tab(path, name, strip=False):
    return Read("table", path, name, strip)


GOE_FILES = ("fort.13", "fort.14")
STDERR_TABLE = "pout_stderr.table"  # goe_pout --standard-error, when it answers it
ORDERS_TABLE = "goe_orders.txt"  # goe_pout --orders: nn per outer point (unbiased mode)
GOE_SUMMARY = "goe_pout.summary.json"  # goe_pout --summary: what the run decided, per point

STEPS = (
    # ---- EM widths and level densities
    Step("emwidth_pb196a", "work", (_inp("pb196.minima_a", "pb196a.total"),),
         ("pb196_confa_EMwidth_check", "check_minima_confa"), ("pb196a", "pb196b")),
    Step("emwidth_pb196d_sd24", "work", (_inp("pb196.minima_d_min24", "pb196d_min24.total"),),
         ("pb196_confd_min24_EMwidth",), ("pb196d",), needs_input="pb196.minima_d_min24"),
    Step("emwidth_pb196d_den10", "work", (_inp("pb196.minima_d", "../pb196d.total"),),
         ("pb196_confd_newa_EMwidth",), ("pb196d",),
         title="emwidth_pb196d_den10 (reads ../pb196d.total)"),
    Step("emwidth_tb151c", "work", (_inp("tb151.minima_c", "tb151c.total"),),
         ("tb151_confc_EMwidth",), ("tb151",)),
    # ---- GOE tables
    Step("goe_pout", "goe_tb151", (), GOE_FILES, ("tb151",), goe_deck="goe.tb151_deck",
         goe_label="tb151"),
    Step("goe_pout", "goe_pb196", (), GOE_FILES, ("pb196a", "pb196b"),
         goe_deck="goe.pb196_deck", goe_label="pb196"),
    # ---- 151Tb action tables onto half-integer spins
    Step("spin_shift_tb151", "tb151_convert",
         tuple(_inp(f"tb151.action_{c}", f"tb151{c}_action.act") for c in "abcd"),
         tuple(f"new_151tb_{c}.act" for c in "abcd"), ("tb151",)),
    # ---- evaluators
    Step("decayout_pb196a", "work",
         (_inp("pb196.action_a", "../pb196a_action.act"),
          _tab("work/pb196_confa_EMwidth_check", "pb196_confa_EMwidth"),
          _tab("goe_pb196/fort.13", "p_pb196.out")),
         ("pouta_11.table", "pout_GOE_confa_allinfo_newcalc_11"), ("pb196a",),
         csv="pb196a", goe_table="pb196", goe_table_env=True),
    Step("decayout_pb196b", "work",
         (_inp("pb196.action_b", "../pb196b_action.act"),
          _tab("work/pb196_confa_EMwidth_check", "pb196_confb_EMwidth"),
          _tab("goe_pb196/fort.13", "p_pb196.out")),
         ("poutb_11.table", "pout_GOE_confb_allinfo_newcalc_11"), ("pb196b",),
         csv="pb196b", goe_table="pb196", goe_table_env=True),
    Step("decayout_pb196d", "work",
         (_inp("pb196.action_d", "pb196d_action.act"),
          _tab("work/pb196_confd_newa_EMwidth", "pb196_confd_EMwidth")),
         ("pb196d_cr1_cm2.dat",), ("pb196d",), csv="pb196d"),
    Step("decayout_curve_tb151b", "work",
         (_tab("work/tb151_confc_EMwidth", "tb151_confb_EMwidth_zerofixed"),
          _tab("tb151_convert/new_151tb_b.act", "tb151b_action.act", strip=True),
          _tab("goe_tb151/fort.13", "p_tb151.out")),
         ("pout_GOE_plot_fig2_confd_newf.txt",), ("tb151",), csv="tb151b_curve",
         goe_table="tb151"),
    Step("width_params_tb151a", "work",
         (_tab("work/tb151_confc_EMwidth", "tb151_confa_EMwidth_zerofixed"),
          _tab("tb151_convert/new_151tb_a.act", "tb151a_action.act", strip=True)),
         ("wiedenmuller_confa_zerofixed.txt", "ratios_confa_zerofixed.txt"), ("tb151",),
         csv="tb151a_width_params"),
)


def steps_for(configurations, given_inputs):
    """The steps a study of `configurations` runs, in order; `given_inputs`: the names of
    the inputs the config gives (an optional input left empty drops its steps)."""
    return [s for s in STEPS
            if any(c in configurations for c in s.wanted_by)
            and (not s.needs_input or s.needs_input in given_inputs)]


def inputs_for(configurations):
    """The input keys a study of `configurations` needs (or may give)."""
    return [k for k in INPUTS if any(c in configurations for c in k.needed_by)]


def programs():
    """Every program the chain runs, in the order of the chain."""
    return list(dict.fromkeys(s.program for s in STEPS))

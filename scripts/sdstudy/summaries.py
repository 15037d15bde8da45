"""The --summary documents the programs write: what a run decided and counted, as data.

goe_pout's: the engine and its options, the finite-size limit, and per outer point the
order it was sampled at and the cells taken from the large-spreading-width limit. An
evaluator's: its cells, clamped, NaN and unset-action counts, every unset action cell, an
action table shorter than the EMwidth table, and the trust counts of a GOE lookup.
"""
import json

FORMAT = 1
LARGE_NN = 2147483647  # the orders' marker: cells of the point take the large-width limit


def read(path):
    """The document at `path`; OSError, or ValueError when it is none of format 1."""
    with open(path, encoding="utf-8") as f:
        document = json.load(f)
    if not isinstance(document, dict) or document.get("format") != FORMAT:
        raise ValueError("not a summary document of format 1")
    return document


def point_orders(document):
    """The order of each outer point of goe_pout's summary, in table order: LARGE_NN for a
    point whose cells take the large-spreading-width limit (as the orders file marks it);
    None when the document holds no points."""
    points = document.get("points")
    if not isinstance(points, list) or not points:
        return None
    try:
        return [LARGE_NN if p.get("limit_cells") else int(p["nn"]) for p in points]
    except (KeyError, TypeError, ValueError, AttributeError):
        return None


def evaluator_counts(document):
    """The counts of an evaluator's summary as the manifest keeps them."""
    counts = {key: int(document[key]) for key in ("cells", "clamped", "unset_action_cells",
                                                   "nan_cells")}
    trust = document.get("trust")
    if isinstance(trust, dict):
        for key in ("beyond_x_limit", "limit_cells", "clamped_below_x", "clamped_above_x",
                    "clamped_below_y", "clamped_above_y"):
            if key in trust:
                counts[key] = trust[key]
        if "max_lookup_error" in trust:
            counts["max_lookup_error"] = trust["max_lookup_error"]
    return counts


def unset_cells_text(document, shown=10):
    """The unset action cells of an evaluator's summary, the first `shown` by name."""
    cells = document.get("unset_action_cells_listed") or []
    named = [f"E {float(c['E_MeV']):g} MeV, spin {float(c['spin']):g}" for c in cells[:shown]]
    more = int(document.get("unset_action_cells", 0)) - len(named)
    return named + ([f"and {more} more"] if more > 0 else [])

"""goe_pout's input deck, read with the rules of goe_pout's own reader (goe_model/deck.cpp):
four list-directed reads, each starting on a new line, of 2 integers (nstep nn), 3 reals
(x = log10(Gamma_down/D) low high step), 3 reals (y = log10(Gamma_S/Gamma_N) low high step)
and 6 integers (switches). Values are separated by blanks, tabs, commas or line ends; a read
that needs more values goes on to the next lines; values left on a read's last line are
ignored; two commas with nothing between them are an error. Reals: [sign] digits [. digits]
[(e|E|d|D) [sign] digits], rounded to single precision and finite; integers fit 32 bits;
nstep, nn >= 1 and no mesh step of 0. Every deck goe_pout accepts is accepted here and every
deck it refuses is refused, with goe_pout's reason."""
import re
import struct
from dataclasses import dataclass

MAX_LINE = 1 << 20  # goe_pout's longest deck line (bytes without the line end)
READS = (2, 3, 3, 6)  # values per read
INT_FIELD = re.compile(r"[+-]?[0-9]+")
REAL_FIELD = re.compile(r"[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eEdD][+-]?[0-9]+)?")


class DeckError(ValueError):
    pass


@dataclass(frozen=True)
class Deck:
    nstep: int
    nn: int
    x_mesh: tuple  # (low, high, step) of x = log10(Gamma_down/D), single precision
    y_mesh: tuple  # (low, high, step) of y = log10(Gamma_S/Gamma_N), single precision
    switches: tuple


def as_float32(value):
    """`value` rounded to single precision as goe_pout holds it; OverflowError beyond."""
    return struct.unpack("f", struct.pack("f", value))[0]


def _split(line, count, fields, read_no):
    """Appends the value fields of `line` until `count` are collected."""
    after_comma = False
    for token in re.finditer(r",|[^ \t\r,]+", line):
        if len(fields) == count:
            return
        if token.group() == ",":
            if after_comma:
                raise DeckError(f"empty value in read {read_no} of the input deck")
            after_comma = True
        else:
            fields.append(token.group())
            after_comma = False


def _reads(text):
    """The value fields of the four reads."""
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()  # the last line end closes the last line
    position = 0
    for read_no, count in enumerate(READS, start=1):
        fields = []
        while len(fields) < count:
            if position == len(lines):
                raise DeckError(f"input deck ends before read {read_no} is complete")
            line = lines[position]
            position += 1
            if len(line.encode("utf-8", "surrogateescape")) > MAX_LINE:
                raise DeckError(f"line {position} of the input deck is longer than "
                                f"{MAX_LINE} characters")
            _split(line, count, fields, read_no)
        yield read_no, fields


def _integer(field, read_no):
    if not INT_FIELD.fullmatch(field) or not -2**31 <= int(field) < 2**31:
        raise DeckError(f'wrong value "{field}" in read {read_no} of the input deck')
    return int(field)


def _real(field, read_no):
    # Decimal -> double -> float here, decimal -> float in goe_pout: the two differ only on
    # a value that lies within 1e-16 of the halfway point between two floats.
    try:
        if not REAL_FIELD.fullmatch(field):
            raise ValueError
        value = as_float32(float(re.sub("[dD]", "e", field)))
    except (ValueError, OverflowError):
        raise DeckError(f'wrong value "{field}" in read {read_no} of the input deck') from None
    if value != value or abs(value) == float("inf"):
        raise DeckError(f'wrong value "{field}" in read {read_no} of the input deck')
    return value


def parse(text):
    """The deck in `text` (str); DeckError with goe_pout's reason when it refuses it."""
    values = []
    for read_no, fields in _reads(text):
        convert = _integer if read_no in (1, 4) else _real
        values.append(tuple(convert(f, read_no) for f in fields))
    (nstep, nn), x_mesh, y_mesh, switches = values
    if nstep < 1 or nn < 1:
        raise DeckError(f"nstep and nn must be at least 1 (nstep = {nstep}, nn = {nn})")
    if x_mesh[2] == 0.0 or y_mesh[2] == 0.0:
        raise DeckError("a mesh step of 0 in the input deck")
    return Deck(nstep, nn, x_mesh, y_mesh, switches)


def read(path):
    """The deck file at `path` (OSError when it cannot be read)."""
    with open(path, "rb") as f:
        return parse(f.read().decode("utf-8", "surrogateescape"))

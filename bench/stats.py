"""The bench's statistics: medians of the raw figures and the table that compares each program
with its floors. Pure functions over plain values; bench.py gathers the figures."""

from dataclasses import dataclass, field

# Where a figure was not measured (a program that never showed, a run that found nothing).
MISSING = "–"


@dataclass
class Program:
    """One measured program: its id (the prefix of its raw files), its kind (`wine` or `x11`),
    the title of its column, the id of the program it is compared with (empty for none: the floor
    of the floor is followed too), and its figures, each a list of values."""

    id: str
    kind: str
    title: str
    floor: str = ""
    figures: dict = field(default_factory=dict)


def median(values):
    """The median of the values: the middle one of an odd count, the mean of the two middle ones
    of an even count; None for no values."""
    ordered = sorted(values)
    n = len(ordered)
    if n == 0:
        return None
    if n % 2:
        return ordered[n // 2]
    return (ordered[n // 2 - 1] + ordered[n // 2]) / 2


def ratio(value, base):
    """VALUE against BASE as "0.89×"; None when the base is no positive figure."""
    if base is None or base <= 0:
        return None
    return "%.2f×" % (value / base)


def short_title(program):
    """The first word of a program's title, which names it after a ratio ("FLTK", "xclock")."""
    return program.title.split(" ", 1)[0]


def cell(programs, program, figure, fmt):
    """The table's cell of one figure of one program: its median in FMT (a printf format), then
    its ratios to its floor and to that floor's floors, "(1.38× FLTK, 0.28× xclock)"."""
    value = median(program.figures.get(figure, []))
    if value is None:
        return MISSING
    text = fmt % value
    ratios = []
    seen = {program.id}
    floor = program.floor
    while floor and floor not in seen:
        seen.add(floor)
        base_program = programs.get(floor)
        if base_program is None:
            break
        found = ratio(value, median(base_program.figures.get(figure, [])))
        if found is not None:
            ratios.append("%s %s" % (found, short_title(base_program)))
        floor = base_program.floor
    if ratios:
        text += " (%s)" % ", ".join(ratios)
    return text


def row(programs, label, figure, fmt, only_kind=None):
    """One line of the table: its label, then a cell for each program in order; a program of
    another kind than ONLY_KIND gets an empty cell."""
    line = "| %s |" % label
    for program in programs.values():
        if only_kind is not None and program.kind != only_kind:
            line += " |"
        else:
            line += " %s |" % cell(programs, program, figure, fmt)
    return line


def header(programs):
    """The table's two first lines: the programs' titles and the rule under them."""
    titles = "| |" + "".join(" %s |" % p.title for p in programs.values())
    rule = "| --- |" + " --- |" * len(programs)
    return [titles, rule]


def top_requests(counts, limit=12):
    """The most frequent requests of a traced run, "NAME COUNT" joined by commas; COUNTS holds
    (count, name) pairs with the counts as written ("120.0")."""
    ordered = sorted(counts, key=lambda pair: (float(pair[0]), pair[1]), reverse=True)[:limit]
    return ", ".join("%s %s" % (name, count) for count, name in ordered)

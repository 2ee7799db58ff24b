#!/usr/bin/python3
"""The table of the DOS program's benchmark, from the TIMES.DAT files of the
timing build KDXTIME.EXE (bench/dos/timing.cpp).

    table.py --keys                      the key tokens of one run, one a line
    table.py [--smoke] MACHINE CYCLES ENTRIES TIMES.DAT ...

A TIMES.DAT record is a mark byte and a 32-bit count of PIT channel 0
(1,193,182 a second): S start, L/l LoadTable, O/o SortRecords, C ClearScreen,
K/k a key wait (entered / left with the key), V/v SaveTable, X the end of the
process. The time spent inside a key wait (the page dump, the script) is
left out of every figure. Figures are medians over the runs and, for a key
pressed more than once, over its presses. --smoke: checks that every figure
was produced and prints the table without judging a value.
"""

import statistics
import struct
import sys

PIT_HZ = 1193182

# One run: moves inside the window, the paging keys, passes (Enter ends the
# pick list and the main loop draws the screen again), then Edit without a
# change, so that Quit asks, and the save.
NAVIGATION = (["DOWN"] * 9 + ["DOWN"] * 3 + ["PGDN", "PGDN", "END", "HOME", "PGDN", "PGUP"] +
              ["ENTER"] * 5)
# The first nine Downs move inside the window, the next three scroll it
# (from 13 entries on; with fewer the last Down finds the last entry).
SCROLLING_DOWNS = range(9, 12)
KEYS = NAVIGATION + ["F3", "ENTER", "ENTER", "ESC", "=y", "ENTER"]

# The figure, the targets of 500 entries (None: no target) on vgaonly and cga.
FIGURES = [
    ("start to the first frame", 150, None),
    ("  LoadTable", None, None),
    ("  SortRecords at the start", None, None),
    ("a main-screen pass", 30, 60),
    ("  SortRecords in a pass", None, None),
    ("  ClearScreen to the last list row drawn", 16, None),
    ("Down inside the window", 4, 15),
    ("Down that scrolls the window", 4, 15),
    ("PgDn", 4, None),
    ("End", 4, None),
    ("Home", 4, None),
    ("PgUp", 4, None),
    ("SaveTable", 120, None),
    ("save and exit (Enter after y to the end)", None, None),
]


def read_records(path):
    data = open(path, "rb").read()
    return [(data[i], struct.unpack_from("<I", data, i + 1)[0]) for i in range(0, len(data) - 4, 5)]


def figures_of(path):
    """Milliseconds of each figure in one run: a list per figure."""
    records = read_records(path)
    # Program time: the clock with the key waits taken out.
    waited = 0
    entered = None
    marks = []
    for mark, count in records:
        mark = chr(mark)
        if mark == "K":
            entered = count
        if mark == "k":
            waited += count - entered
        marks.append((mark, (count - waited) * 1000.0 / PIT_HZ))
    out = {name: [] for name, _, _ in FIGURES}
    start = marks[0][1]
    first_wait = next(i for i, (m, _) in enumerate(marks) if m == "K")
    out["start to the first frame"].append(marks[first_wait][1] - start)
    spans = {}
    for i, (m, t) in enumerate(marks[:first_wait]):
        spans.setdefault(m, t)
        if m in "lo":
            opener = {"l": "L", "o": "O"}[m]
            name = "  LoadTable" if m == "l" else "  SortRecords at the start"
            out[name].append(t - spans[opener])
    # Each key: from leaving its wait to entering the next.
    key_index = 0
    i = first_wait
    names = {"DOWN": "Down inside the window", "PGDN": "PgDn", "END": "End", "HOME": "Home",
             "PGUP": "PgUp"}
    while i < len(marks):
        if marks[i][0] != "k":
            i += 1
            continue
        key = KEYS[key_index] if key_index < len(KEYS) else None
        key_index += 1
        left = marks[i][1]
        j = i + 1
        inner = {}
        while j < len(marks) and marks[j][0] not in "KX":
            inner.setdefault(marks[j][0], marks[j][1])
            j += 1
        end = marks[j][1] if j < len(marks) else None
        if end is not None and key_index <= len(NAVIGATION):
            if key_index - 1 in SCROLLING_DOWNS:
                out["Down that scrolls the window"].append(end - left)
            elif key in names:
                out[names[key]].append(end - left)
            elif key == "ENTER":
                out["a main-screen pass"].append(end - left)
                if "O" in inner and "o" in inner:
                    out["  SortRecords in a pass"].append(inner["o"] - inner["O"])
                if "C" in inner:
                    out["  ClearScreen to the last list row drawn"].append(end - inner["C"])
        if "V" in inner and "v" in inner:
            out["SaveTable"].append(inner["v"] - inner["V"])
            if j < len(marks) and marks[j][0] == "X":
                out["save and exit (Enter after y to the end)"].append(marks[j][1] - left)
        i = j
    return out


def main():
    args = sys.argv[1:]
    if args == ["--keys"]:
        print("\n".join(KEYS))
        return
    smoke = args[:1] == ["--smoke"]
    if smoke:
        args = args[1:]
    table = {}
    for n in range(0, len(args), 4):
        machine, cycles, entries, path = args[n:n + 4]
        column = table.setdefault((machine, int(cycles)), {}).setdefault(int(entries), {})
        for name, values in figures_of(path).items():
            column.setdefault(name, []).extend(values)
    missing = []
    for (machine, cycles), columns in sorted(table.items()):
        sizes = sorted(columns)
        print("\n### %s, cycles=fixed %d (emulated ms, median)\n" % (machine, cycles))
        print("| figure | " + " | ".join("%d entries" % s for s in sizes) + " | target, 500 entries at 3000 |")
        print("|---|" + "---|" * (len(sizes) + 1))
        for name, vga_target, cga_target in FIGURES:
            cells = []
            for size in sizes:
                values = columns[size].get(name, [])
                if not values:
                    missing.append("%s %d %d: %s" % (machine, cycles, size, name.strip()))
                    cells.append("-")
                else:
                    cells.append("%.1f" % statistics.median(values))
            target = cga_target if machine == "cga" else vga_target
            if cycles != 3000:
                target = None
            print("| %s | %s | %s |" % (name.strip() if not name.startswith("  ") else "- " + name.strip(),
                                        " | ".join(cells), "<= %d" % target if target else ""))
    if missing:
        print("\nfigures not produced:\n  " + "\n  ".join(missing), file=sys.stderr)
        sys.exit(1)


main()

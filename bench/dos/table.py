#!/usr/bin/python3
"""The tables of the DOS program's benchmark, from the files of one run each
of the timing build KDXTIME.EXE (started by LAUNCH.EXE), of the
store-counting build KDXSTORE.EXE and of the floor FLOOR.EXE (started by
LAUNCH.EXE F) (bench/dos/timing.cpp, launch.cpp, stores.cpp, floor.cpp).

    table.py --keys                      the key tokens of one run, one a line
    table.py [--smoke] MACHINE CYCLES ENTRIES RUN_DIR ...

RUN_DIR holds EXEC.DAT (the launcher's records), TIMES.DAT, STORES.DAT,
PAGES.DMP, and FLOOR.EXEC.DAT and FLOOR.TIMES.DAT, the same two of the
floor's run. A record of the .DAT files is a mark byte and a 32-bit number,
for TIMES.DAT a count of PIT channel 0 (1,193,182 a second): E the EXEC of
the program, S its C++ entry, L/l LoadTable, O/o SortRecords, C ClearScreen,
K/k a key wait (entered / left with the key), V/v SaveTable, X the end of
the process, Z/z the floor reading what it is to do. The time spent inside a
key wait (the page dump, the script) and from Z to z is left out of every
figure. EXEC.DAT also holds the display's retrace: F counts of a frame, W
retraces that begin in it, H counts of 100 of them in a row, from which a
CGA's retrace floor of n cells stored one per retrace is (n div W) frames
and (n mod W) retraces. STORES.DAT has at each key wait and at the end the
stores into display memory since the last: D bytes stored, N of them stored
again before the wait (so not of the value then shown), C cells stored
into. PAGES.DMP, the page at each key wait, gives the cells each key
changed.

Figures are medians over the runs and, for a key pressed more than once,
over its presses. The floor of each figure is the floor's run read the same
way (README says what it does in each step), for the largest table, with
the ratio of the figure to it; on a CGA the retrace floor of the cells the
step changes follows in brackets. --smoke: checks that every figure and
every floor was produced and prints the tables without judging a value.
"""

import statistics
import struct
import sys

PIT_HZ = 1193182
PAGE_BYTES = 4 + 25 * 160
# The cells of rows 1 to 24, which the first frame stores once each at the
# least: what the screen held before is not known.
FIRST_FRAME_CELLS = 24 * 80

# One run: moves inside the window, the paging keys, passes (Enter ends the
# pick list and the main loop draws the screen again), then Edit without a
# change, so that Quit asks, and the save.
NAVIGATION = (["DOWN"] * 9 + ["DOWN"] * 3 + ["PGDN", "PGDN", "END", "HOME", "PGDN", "PGUP"] +
              ["ENTER"] * 5)
# The first nine Downs move inside the window, the next three scroll it
# (from 13 entries on; with fewer the last Down finds the last entry).
SCROLLING_DOWNS = range(9, 12)
KEYS = NAVIGATION + ["F3", "ENTER", "ENTER", "ESC", "=y", "ENTER"]

FIRST = "start to the first frame (from EXEC)"
PASS = "a main-screen pass"
DOWN = "Down inside the window"
SCROLL = "Down that scrolls the window"
SAVE = "SaveTable"
NOT_FINAL = "display stores not of a final value, the most in one step"
# The figure and the targets of 500 entries at 3000 cycles on vgaonly and
# cga: a number of milliseconds, "floor" (at most 1.2 times the floor), or
# None.
FIGURES = [
    (FIRST, 50, "floor"),
    ("  start.S (EXEC to the C++ entry)", None, None),
    ("  LoadTable", None, None),
    ("  SortRecords at the start", None, None),
    (PASS, 5, 5),
    ("  ClearScreen to the key wait", None, None),
    (DOWN, 0.2, "floor"),
    (SCROLL, 0.5, "floor"),
    ("PgDn", 0.5, "floor"),
    ("End", 0.5, "floor"),
    ("Home", 0.5, "floor"),
    ("PgUp", 0.5, "floor"),
    (SAVE, 25, 25),
    ("save and exit (Enter after y to the end)", None, None),
]
# The steps whose display stores the second table shows.
STORE_STEPS = [FIRST, DOWN, SCROLL, "PgDn", "End", "Home", "PgUp", PASS, "F3 and its field",
               "the rest of the Edit and Quit dialogs", "the end (after the save)"]
KEY_NAMES = {"DOWN": DOWN, "PGDN": "PgDn", "END": "End", "HOME": "Home", "PGUP": "PgUp",
             "ENTER": PASS}


def read_records(path):
    data = open(path, "rb").read()
    return [(chr(data[i]), struct.unpack_from("<I", data, i + 1)[0])
            for i in range(0, len(data) - 4, 5)]


def step_name(index):
    """The figure that key `index` (from 0) of the run counts in."""
    if index < len(NAVIGATION):
        if index in SCROLLING_DOWNS:
            return SCROLL
        return KEY_NAMES[NAVIGATION[index]]
    if index == len(NAVIGATION):
        return "F3 and its field"
    return "the rest of the Edit and Quit dialogs"


def ms(counts):
    return counts * 1000.0 / PIT_HZ


class Run:
    """The figures of one run: times (ms), stores and changed cells per step."""

    def __init__(self, directory):
        launch = dict(read_records(directory + "/EXEC.DAT"))
        self.frame, self.waits, self.lines = launch["F"], launch["W"], launch["H"] / 100.0
        self.times = {name: [] for name, _, _ in FIGURES}
        self.changed = {name: [] for name in STORE_STEPS}
        self.stores = {name: [] for name in STORE_STEPS}  # (bytes, again, cells)
        self.read_times(launch["E"], read_records(directory + "/TIMES.DAT"), self.times)
        # The floor of each figure: FLOOR.EXE's run, read as the program's.
        self.floor_times = {name: [] for name, _, _ in FIGURES}
        floor_launch = dict(read_records(directory + "/FLOOR.EXEC.DAT"))
        self.read_times(floor_launch["E"], read_records(directory + "/FLOOR.TIMES.DAT"),
                        self.floor_times)
        self.read_stores(read_records(directory + "/STORES.DAT"), directory + "/PAGES.DMP")

    def retrace_floor(self, cells):
        """Emulated ms of `cells` stores, one per retrace."""
        frames, rest = divmod(cells, self.waits)
        return ms(frames * self.frame + rest * self.lines)

    def read_times(self, exec_time, records, out):
        # Program time: the clock with the key waits taken out.
        waited = 0
        entered = None
        marks = [("E", ms(exec_time))]
        for mark, count in records:
            if mark in "KZ":
                entered = count
            if mark in "kz":
                waited += count - entered
            marks.append((mark, ms(count - waited)))
        start = marks[0][1]
        first_wait = next(i for i, (m, _) in enumerate(marks) if m == "K")
        out[FIRST].append(marks[first_wait][1] - start)
        spans = {}
        for m, t in marks[:first_wait]:
            spans.setdefault(m, t)
        out["  start.S (EXEC to the C++ entry)"].append(spans["S"] - start)
        out["  LoadTable"].append(spans["l"] - spans["L"])
        out["  SortRecords at the start"].append(spans["o"] - spans["O"])
        # Each key: from leaving its wait to entering the next.
        key_index = 0
        i = first_wait
        while i < len(marks):
            if marks[i][0] != "k":
                i += 1
                continue
            name = step_name(key_index)
            key_index += 1
            left = marks[i][1]
            j = i + 1
            inner = {}
            while j < len(marks) and marks[j][0] not in "KX":
                inner.setdefault(marks[j][0], marks[j][1])
                j += 1
            end = marks[j][1] if j < len(marks) else None
            if end is not None and key_index <= len(NAVIGATION):
                out[name].append(end - left)
                if name == PASS:
                    if "C" in inner:
                        out["  ClearScreen to the key wait"].append(end - inner["C"])
            if "V" in inner and "v" in inner:
                out[SAVE].append(inner["v"] - inner["V"])
                if j < len(marks) and marks[j][0] == "X":
                    out["save and exit (Enter after y to the end)"].append(marks[j][1] - left)
            i = j

    def read_stores(self, records, dump_path):
        dump = open(dump_path, "rb").read()
        pages = [dump[n:n + PAGE_BYTES] for n in range(0, len(dump) - PAGE_BYTES + 1, PAGE_BYTES)]
        steps = []
        for n in range(0, len(records) - 2, 3):
            (d, stored), (a, again), (c, cells) = records[n:n + 3]
            assert (d, a, c) == ("D", "N", "C"), "STORES.DAT out of step"
            steps.append((stored, again, cells))
        for n, counts in enumerate(steps):
            if n == 0:
                name = FIRST
            elif n < len(pages):
                name = step_name(n - 1)
            else:
                name = "the end (after the save)"
            self.stores[name].append(counts)
            if 0 < n < len(pages):
                old, new = pages[n - 1][4:], pages[n][4:]
                self.changed[name].append(
                    sum(1 for k in range(0, len(new), 2) if old[k:k + 2] != new[k:k + 2]))
        self.changed[FIRST].append(FIRST_FRAME_CELLS)
        self.not_final = max(again for _, again, _ in steps)


def figure(value):
    return "%.2f" % value if value < 1 else "%.1f" % value


def median(values):
    return statistics.median(values) if values else None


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
        machine, cycles, entries, directory = args[n:n + 4]
        table.setdefault((machine, int(cycles)), {}).setdefault(int(entries), []).append(
            Run(directory))
    missing = []
    for (machine, cycles), columns in sorted(table.items()):
        sizes = sorted(columns)
        largest = columns[sizes[-1]]
        print("\n### %s, cycles=fixed %d (emulated ms, median)\n" % (machine, cycles))
        print("| figure | " + " | ".join("%d entries" % s for s in sizes) +
              " | floor, %d entries | figure / floor | target, 500 entries at 3000 |" % sizes[-1])
        print("|---|" + "---|" * (len(sizes) + 3))
        for name, vga_target, cga_target in FIGURES:
            cells = []
            for size in sizes:
                value = median([v for run in columns[size] for v in run.times[name]])
                if value is None:
                    missing.append("%s %d %d: %s" % (machine, cycles, size, name.strip()))
                    cells.append("-")
                else:
                    cells.append(figure(value))
            value = median([v for run in largest for v in run.times[name]])
            floor = median([v for run in largest for v in run.floor_times[name]])
            if floor is None:
                missing.append("%s %d %d: the floor of %s" % (machine, cycles, sizes[-1],
                                                              name.strip()))
                floor_cell = ratio = "-"
            else:
                floor_cell = figure(floor)
                ratio = "%.1fx" % (value / floor) if value is not None and floor > 0 else "-"
                if machine == "cga" and name in largest[0].changed:
                    changed = median([v for run in largest for v in run.changed[name]])
                    if changed is not None:
                        floor_cell += " [%.1f]" % median(
                            [run.retrace_floor(int(changed)) for run in largest])
            target = cga_target if machine == "cga" else vga_target
            if cycles != 3000 or target is None:
                target = ""
            elif target == "floor":
                target = "<= 1.2x the floor"
            else:
                target = "<= %s" % target
            label = "- " + name.strip() if name.startswith("  ") else name
            print("| %s | %s | %s | %s | %s |" % (label, " | ".join(cells), floor_cell, ratio,
                                                 target))
        print("| %s | %s |  |  | 0 |" % (NOT_FINAL, " | ".join(
            "%d" % max(run.not_final for run in columns[size]) for size in sizes)))

        print("\n%s, cycles=fixed %d: display stores of each step (median): cells changed"
              " / cells stored / bytes stored / bytes stored again before the key wait\n"
              % (machine, cycles))
        print("| step | " + " | ".join("%d entries" % s for s in sizes) + " |")
        print("|---|" + "---|" * len(sizes))
        for name in STORE_STEPS:
            cells = []
            for size in sizes:
                runs = columns[size]
                counts = [c for run in runs for c in run.stores[name]]
                if not counts:
                    missing.append("%s %d %d: stores of %s" % (machine, cycles, size, name))
                    cells.append("-")
                    continue
                changed = median([v for run in runs for v in run.changed[name]])
                cells.append("%s / %d / %d / %d" % (
                    "-" if changed is None or name == FIRST else "%d" % changed,
                    median([c[2] for c in counts]), median([c[0] for c in counts]),
                    median([c[1] for c in counts])))
            print("| %s | %s |" % (name, " | ".join(cells)))
    if missing:
        print("\nfigures not produced:\n  " + "\n  ".join(missing), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()

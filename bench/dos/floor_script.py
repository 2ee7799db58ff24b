#!/usr/bin/python3
"""FLOOR.SCR, what FLOOR.EXE (bench/dos/floor.cpp) does in each step, from
one run of the program: its TIMES.DAT (which steps load, check the order,
clear, save and end), its PAGES.DMP (the cells each key changed and the
cursor at each key wait) and its STORES.DAT (the cells the first frame and
the end store); and FLOOR.EXE padded to the size of KDXTIME.EXE, so that
its EXEC loads as many bytes.

    floor_script.py MACHINE RUN_DIR FLOOR.EXE KDXTIME.EXE OUT_DIR

RUN_DIR holds the program's TIMES.DAT, PAGES.DMP and STORES.DAT; OUT_DIR
gets FLOOR.SCR and FLOOR.EXE. On the machine cga the cells are stored one
per retrace.

The first frame stores the first N cells of the first page, N the cells the
program stored then (it stores rows 1 to 24 whole: it cannot know what the
screen held); each key the runs of cells that differ between the page
before and the page after it; the end, after the save, has no page to
compare, so it stores as many blanks as the program stored cells then.
"""

import struct
import sys

import table

STEP_LOAD, STEP_CHECK, STEP_CLEAR, STEP_SAVE, STEP_END = 1, 2, 4, 8, 16
STEP_CURSOR, STEP_SHAPE, STEP_CELLS = 32, 64, 128
RETRACE_WAITS = 1
BLANK = 0x0720
MACHINES_WITH_RETRACE_WAITS = {"cga"}


def steps_of(marks):
    """The marks of each step: the first frame, then one per key."""
    steps = [[]]
    for mark, _ in marks:
        if mark == "k":
            steps.append([])
        elif mark != "K":
            steps[-1].append(mark)
    return steps


def pages_of(path):
    dump = open(path, "rb").read()
    size = table.PAGE_BYTES
    return [dump[n:n + size] for n in range(0, len(dump) - size + 1, size)]


def cells(page):
    return list(struct.unpack_from("<%dH" % ((len(page) - 4) // 2), page, 4))


def changed_runs(old, new):
    """(first cell, the new cells) of each run of cells that differ."""
    runs = []
    n = 0
    while n < len(new):
        if old[n] == new[n]:
            n += 1
            continue
        first = n
        while n < len(new) and old[n] != new[n]:
            n += 1
        runs.append((first, new[first:n]))
    return runs


def encode_step(work, old_header, header, runs):
    """The step's words; old_header is None where the screen before is not
    known (the first frame sets the cursor whatever it was)."""
    row, column, end, start = header
    position, shape = row << 8 | column, start << 8 | end
    words = []
    if old_header is None or old_header[:2] != header[:2]:
        work |= STEP_CURSOR
        words.append(position)
    if old_header is None or old_header[2:] != header[2:]:
        work |= STEP_SHAPE
        words.append(shape)
    if runs:
        work |= STEP_CELLS
        words.append(len(runs))
        for first, cells in runs:
            words += [first, len(cells)] + cells
    return struct.pack("<%dH" % (1 + len(words)), work, *words)


def script(machine, run_dir):
    marks = table.read_records(run_dir + "/TIMES.DAT")
    pages = pages_of(run_dir + "/PAGES.DMP")
    stored = [count for mark, count in table.read_records(run_dir + "/STORES.DAT") if mark == "C"]
    steps = steps_of(marks)
    out = struct.pack("<HH", RETRACE_WAITS if machine in MACHINES_WITH_RETRACE_WAITS else 0,
                      len(steps))
    for n, step in enumerate(steps):
        work = ((STEP_LOAD if "L" in step else 0) | (STEP_CHECK if "O" in step else 0) |
                (STEP_CLEAR if "C" in step else 0) | (STEP_SAVE if "V" in step else 0) |
                (STEP_END if "X" in step else 0))
        if n == 0:
            runs = [(0, cells(pages[0])[:stored[0]])]
            old_header, header = None, pages[0][:4]
        elif n < len(pages):
            runs = changed_runs(cells(pages[n - 1]), cells(pages[n]))
            old_header, header = pages[n - 1][:4], pages[n][:4]
        else:
            runs = [(0, [BLANK] * stored[-1])]
            old_header = header = pages[-1][:4]
        out += encode_step(work, old_header, header, runs)
    assert len(out) <= 0xFFFF, "FLOOR.SCR must fit in one segment"
    return out


def padded(floor_exe, program_exe):
    image = bytearray(open(floor_exe, "rb").read())
    size = len(open(program_exe, "rb").read())
    if size > len(image):
        image += bytes(size - len(image))
        struct.pack_into("<HH", image, 2, size % 512, (size + 511) // 512)
    return bytes(image)


def main():
    machine, run_dir, floor_exe, program_exe, out_dir = sys.argv[1:]
    open(out_dir + "/FLOOR.SCR", "wb").write(script(machine, run_dir))
    open(out_dir + "/FLOOR.EXE", "wb").write(padded(floor_exe, program_exe))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The profile of the DOS program's benchmark: where the timing build
KDXTIME.EXE spends its time, from the samples LAUNCH.EXE P took
(bench/dos/launch.cpp, sampler.S), by the functions of the linked program.

    profile.py ELF MACHINE CYCLES ENTRIES RUN_DIR ...

ELF is the linked timing build (dos/kdxtime_dos.elf of the build directory);
RUN_DIR holds PROFILE.DAT, SAMPLES.DAT and the run's TIMES.DAT. A sample is
the interrupted CS:IP, taken about 16,800 times a second of emulated time
outside the program's key waits, with the number of marks the program had
written to TIMES.DAT then, which gives the step it was in (the steps of
bench/dos/table.py). A sample whose CS is not the program's code segment is
in DOS or the BIOS (in DOSBox these are mostly its own routines, which cost
the program next to no emulated time).

Prints for each run the share of the samples in each function (by name,
overloads together), over the
whole run (the key waits left out) and in each step. Emulated time with the
sampler on runs longer than without it (each sample costs some 40
instructions), so the shares, not the times, are the profile's figures; the
"ms a press" column is the step's samples at the sampling rate. Fails
when a run has no sample in the program's code.
"""

import bisect
import struct
import subprocess
import sys

import table

TOP_OVERALL = 25
TOP_PER_STEP = 8
OUTSIDE = "(DOS and the BIOS)"
START_S = "start.S (EXEC to the C++ entry)"
LOAD = "LoadTable"
FIRST_SORT = "SortRecords at the start"
FIRST_REST = "the rest of the first frame"
SAVE_EXIT = "the end (after the save)"
# The steps in the order printed.
STEPS = [START_S, LOAD, FIRST_SORT, FIRST_REST, table.PASS, table.DOWN, table.SCROLL, "PgDn",
         "End", "Home", "PgUp", "F3 and its field", "the rest of the Edit and Quit dialogs",
         table.SAVE, SAVE_EXIT]


def symbols(elf):
    """The code's functions: sorted start addresses and their names."""
    listing = subprocess.run(["llvm-nm", "--defined-only", "-n", "-C", elf], check=True,
                             capture_output=True, text=True).stdout
    starts, names = [], []
    for line in listing.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "tT":
            name = parts[2].replace("(anonymous namespace)::", "").split("(")[0]
            starts.append(int(parts[0], 16))
            names.append(name)
    return starts, names


def steps_of_marks(marks):
    """The step of each count of marks written: steps[n] is where the
    program was after its nth mark (n = 0: before its first)."""
    steps = [START_S]
    key_index = 0
    current = START_S
    outer = None
    for mark, _ in marks:
        if mark == "S":
            current = FIRST_REST
        elif mark == "L":
            outer, current = current, LOAD
        elif mark == "O":
            outer = current
            current = FIRST_SORT if current == FIRST_REST else current
        elif mark == "V":
            outer, current = current, table.SAVE
        elif mark in "lov":
            current = outer
        elif mark == "k":
            current = table.step_name(key_index)
            key_index += 1
        elif mark == "X":
            current = SAVE_EXIT
        steps.append(current)
    return steps


def presses(marks):
    """How many times each key step ran."""
    counts = {}
    for index in range(sum(1 for mark, _ in marks if mark == "k")):
        name = table.step_name(index)
        counts[name] = counts.get(name, 0) + 1
    return counts


class Profile:
    def __init__(self, directory, starts, names):
        header = dict(table.read_records(directory + "/PROFILE.DAT"))
        self.period = header["R"]
        self.waiting, self.dropped = header["Q"], header["D"]
        code = header["C"]
        marks = table.read_records(directory + "/TIMES.DAT")
        steps = steps_of_marks(marks)
        self.presses = presses(marks)
        data = open(directory + "/SAMPLES.DAT", "rb").read()
        self.samples = len(data) // 8
        self.in_program = 0
        self.counts = {}  # (step, function) -> samples
        for n in range(0, len(data) - 7, 8):
            cs, ip, written, _ = struct.unpack_from("<HHHH", data, n)
            if cs == code:
                self.in_program += 1
                at = bisect.bisect_right(starts, ip) - 1
                function = names[at] if at >= 0 else "(before the first function)"
            else:
                function = OUTSIDE
            step = steps[min(written, len(steps) - 1)]
            key = (step, function)
            self.counts[key] = self.counts.get(key, 0) + 1

    def ms(self, samples):
        return samples * self.period * 1000.0 / table.PIT_HZ


def share_table(counts, total, top):
    rows = sorted(counts.items(), key=lambda item: (-item[1], item[0]))
    lines = ["| function | samples | share | cumulative |", "|---|---|---|---|"]
    cumulative = 0
    for function, samples in rows[:top]:
        cumulative += samples
        lines.append("| %s | %d | %.1f%% | %.1f%% |" % (
            function.replace("|", "\\|"), samples, 100.0 * samples / total,
            100.0 * cumulative / total))
    if len(rows) > top:
        rest = sum(samples for _, samples in rows[top:])
        lines.append("| (%d more functions) | %d | %.1f%% | 100.0%% |" % (
            len(rows) - top, rest, 100.0 * rest / total))
    return "\n".join(lines)


def report(machine, cycles, entries, profile):
    print("\n### Profile: %s, cycles=fixed %s, %s entries\n" % (machine, cycles, entries))
    print("%d samples outside the key waits (one every %d PIT counts, %.0f a second), %d of"
          " them in the program's code; %d not taken in key waits, %d lost to a full buffer.\n"
          % (profile.samples, profile.period, table.PIT_HZ / profile.period,
             profile.in_program, profile.waiting, profile.dropped))
    overall = {}
    by_step = {}
    for (step, function), samples in profile.counts.items():
        overall[function] = overall.get(function, 0) + samples
        by_step.setdefault(step, {})[function] = samples
    print("The whole run:\n")
    print(share_table(overall, profile.samples, TOP_OVERALL))
    print("\nThe steps (share of all samples; ms a press at the sampling rate, with the"
          " sampler's own time in it):\n")
    print("| step | presses | samples | share | ms a press |")
    print("|---|---|---|---|---|")
    for step in STEPS:
        samples = sum(by_step.get(step, {}).values())
        count = profile.presses.get(step, 1)
        print("| %s | %s | %d | %.1f%% | %.2f |" % (
            step, count if step in profile.presses else "", samples,
            100.0 * samples / profile.samples, profile.ms(samples) / count))
    for step in STEPS:
        counts = by_step.get(step)
        if not counts:
            continue
        total = sum(counts.values())
        print("\n%s: %d samples\n" % (step, total))
        print(share_table(counts, total, TOP_PER_STEP))


def main():
    args = sys.argv[1:]
    starts, names = symbols(args[0])
    failed = []
    for n in range(1, len(args), 4):
        machine, cycles, entries, directory = args[n:n + 4]
        profile = Profile(directory, starts, names)
        if profile.in_program == 0:
            failed.append("%s %s %s" % (machine, cycles, entries))
            continue
        report(machine, cycles, entries, profile)
    if failed:
        print("\nno samples in the program's code:\n  " + "\n  ".join(failed), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()

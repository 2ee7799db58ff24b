#!/usr/bin/python3
"""Runs kdxcfg beside its peers in an 80x25 pseudo-terminal and prints the
table of figures: start-up, memory, bytes per key, Escape, and instruction
counts from callgrind. Every program runs in the same kind of session, the
runs interleaved, so that a noisy machine weighs on all of them alike.

Usage: harness.py --kdxcfg BIN --floor BIN [--runs N] [--entries 10,100,500]
                  [--smoke] [--screens FILE] [--no-callgrind]
"""

import argparse
import fcntl
import json
import os
import re
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

import pyte

ROWS, COLUMNS = 25, 80
TERM = os.environ.get("KDX_BENCH_TERM", "xterm-256color")
ENV = {
    "TERM": TERM,
    "LC_ALL": "C.UTF-8",
    "PATH": "/usr/bin:/bin",
    "HOME": "/nonexistent",
}


def terminfo_keys():
    """The bytes an xterm sends for each key, keypad mode on, as its
    terminfo entry lists them."""

    def capability(name):
        out = subprocess.run(["tput", "-T", TERM, name], capture_output=True, env=ENV)
        return out.stdout

    keys = {
        "Down": capability("kcud1"),
        "Up": capability("kcuu1"),
        "PgDn": capability("knp"),
        "PgUp": capability("kpp"),
        "Home": capability("khome"),
        "End": capability("kend"),
        "F1": capability("kf1"),
        "F3": capability("kf3"),
        "Insert": capability("kich1"),
        "Right": capability("kcuf1"),
        "Left": capability("kcub1"),
        "Escape": b"\x1b",
        "Enter": b"\r",
    }
    for name, value in keys.items():
        if not value:
            sys.exit(f"harness: terminfo of {TERM} has no {name}")
    return keys


KEYS = None


# --------------------------------------------------------------- the data


def viewer_line(number):
    """Entry `number` (from 1) as a 65-character line: a unique extension in
    sort order, two blanks, a 60-character command line."""
    ext = "".join(chr(ord("A") + (number - 1) // 26**k % 26) for k in (2, 1, 0))
    viewer = f"C:\\KDX\\VIEWERS\\VIEW{number:03d}.EXE /MODE=TEXT /PAGE ~ /COLOURS=16/Q"
    viewer = (viewer + "X" * 60)[:60]
    return ext, viewer


def write_config(directory, entries):
    with open(os.path.join(directory, "KDX.CFG"), "wb") as config:
        for number in range(1, entries + 1):
            ext, viewer = viewer_line(number)
            config.write(f"{ext}  {viewer}\r\n".encode("ascii"))


# ------------------------------------------------------------ the programs


class Program:
    """How to start one program with `entries` items, and how to tell that
    its first frame is complete."""

    def __init__(self, name, argv, cwd, ready, keys=True, is_list=True):
        self.name, self.argv, self.cwd, self.ready, self.keys = name, argv, cwd, ready, keys
        self.is_list = is_list  # it has a list to move through


def screen_has(*texts):
    def ready(screen):
        shown = "\n".join(screen.display)
        return all(text in shown for text in texts)

    return ready


def programs_for(entries, kdxcfg, floor, scratch):
    directory = os.path.join(scratch, f"kdx{entries}")
    os.makedirs(directory, exist_ok=True)
    program = os.path.join(directory, "kdxcfg")
    shutil.copy2(kdxcfg, program)
    write_config(directory, entries)
    last_shown = viewer_line(min(entries, 10))
    first = viewer_line(1)
    items = []
    for number in range(1, entries + 1):
        items += list(viewer_line(number))
    menu = ["--menu", "Ext   Viewer", "20", "76", "10"] + items
    return [
        Program("kdxcfg", [program], directory,
                screen_has("ESC-Quit", first[1][:50], last_shown[1][:50])),
        Program("ncurses floor", [floor], directory, screen_has("ESC-Quit", "floor"),
                is_list=False),
        Program("whiptail", ["/usr/bin/whiptail"] + menu, directory,
                screen_has("<Cancel>", first[1][:40], last_shown[1][:40])),
        Program("dialog", ["/usr/bin/dialog"] + menu, directory,
                screen_has("Cancel", first[1][:40], last_shown[1][:40])),
        Program("true", ["/bin/true"], directory, None, keys=False),
    ]


# ----------------------------------------------------------- a pty session


class XtermScreen(pyte.Screen):
    """pyte's screen, erasing the display as an xterm does (it has back
    colour erase): every cell of the erased rows takes the current colours,
    not only the cells that were written before."""

    def erase_in_display(self, how=0, *args, **kwargs):
        if how == 0:
            rows = range(self.cursor.y + 1, self.lines)
        elif how == 1:
            rows = range(self.cursor.y)
        else:
            rows = range(self.lines)
        self.dirty.update(rows)
        for y in rows:
            line = self.buffer[y]
            for x in range(self.columns):
                line[x] = self.cursor.attrs
        if how in (0, 1):
            self.erase_in_line(how)

    # CSI ? Pm r restores private modes (xterm's XTRESTORE); it sets no
    # margins and changes nothing on the screen.
    def set_margins(self, *args, private=False, **kwargs):
        if not private:
            super().set_margins(*args, **kwargs)

    # The rows that scrolling or inserting and deleting rows bring in take
    # the current colours too.
    def _blank_rows(self, rows):
        for y in rows:
            line = self.buffer[y]
            for x in range(self.columns):
                line[x] = self.cursor.attrs

    def _margins(self):
        return self.margins or pyte.screens.Margins(0, self.lines - 1)

    def index(self):
        top, bottom = self._margins()
        scrolls = self.cursor.y == bottom
        super().index()
        if scrolls:
            self._blank_rows([bottom])

    def reverse_index(self):
        top, bottom = self._margins()
        scrolls = self.cursor.y == top
        super().reverse_index()
        if scrolls:
            self._blank_rows([top])

    def insert_lines(self, count=None):
        top, bottom = self._margins()
        count = count or 1
        if top <= self.cursor.y <= bottom:
            first = self.cursor.y
            super().insert_lines(count)
            self._blank_rows(range(first, min(bottom + 1, first + count)))
        else:
            super().insert_lines(count)

    def delete_lines(self, count=None):
        top, bottom = self._margins()
        count = count or 1
        if top <= self.cursor.y <= bottom:
            super().delete_lines(count)
            self._blank_rows(range(max(self.cursor.y, bottom + 1 - count), bottom + 1))
        else:
            super().delete_lines(count)


class Session:
    """One program in a fresh 80x25 pseudo-terminal, read through pyte."""

    def __init__(self, argv, cwd, wrap=None, extra_env=None):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        slave_name = os.ttyname(slave)
        os.close(slave)
        self.screen = XtermScreen(COLUMNS, ROWS)
        self.stream = pyte.ByteStream(self.screen)
        self.total_bytes = 0
        argv = (wrap or []) + argv
        actions = [
            (os.POSIX_SPAWN_OPEN, 0, slave_name, os.O_RDWR, 0),
            (os.POSIX_SPAWN_DUP2, 0, 1),
            (os.POSIX_SPAWN_DUP2, 0, 2),
        ]
        here = os.getcwd()
        os.chdir(cwd)
        try:
            self.started = time.monotonic()
            # posix_spawn, so that the child's CPU time is the program's own.
            self.pid = os.posix_spawn(argv[0], argv, {**ENV, **(extra_env or {})},
                                      file_actions=actions, setsid=True)
        finally:
            os.chdir(here)
        self.usage = None
        self.ended_at = None

    def read_some(self, timeout):
        """Feeds what the program wrote within `timeout` seconds to the
        screen; the byte count, 0 when nothing came, -1 at the end."""
        ready, _, _ = select.select([self.master], [], [], max(timeout, 0))
        if not ready:
            return 0
        try:
            data = os.read(self.master, 65536)
        except OSError:
            data = b""
        if not data:
            return -1
        self.total_bytes += len(data)
        self.stream.feed(data)
        return len(data)

    def wait_for(self, predicate, timeout=20.0):
        """Reads until `predicate(screen)` holds; the time it first did."""
        deadline = time.monotonic() + timeout
        while not predicate(self.screen):
            left = deadline - time.monotonic()
            if left <= 0 or self.read_some(left) < 0:
                raise RuntimeError("timed out waiting for the screen:\n" +
                                   "\n".join(self.screen.display))
        return time.monotonic()

    def settle(self, quiet, timeout=10.0):
        """Reads until nothing has come for `quiet` seconds; bytes read."""
        before = self.total_bytes
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.read_some(quiet) <= 0:
                break
        return self.total_bytes - before

    def send(self, data):
        os.write(self.master, data)

    def peak_rss_kib(self):
        with open(f"/proc/{self.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return None

    def wait_exit(self, timeout=20.0):
        """Reads until the program has ended; the time it ended."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            pid, status, usage = os.wait4(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.ended_at = time.monotonic()
                self.usage = usage
                self.status = status
                self.drain()
                return self.ended_at
            self.read_some(0.0005)
        raise RuntimeError("program did not end")

    def drain(self):
        while self.read_some(0) > 0:
            pass

    def close(self):
        if self.usage is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
            except OSError:
                pass
        os.close(self.master)

    def resize(self, rows, columns):
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.screen.resize(rows, columns)

    def snapshot(self):
        """Every cell's character and attributes, and the cursor."""
        cells = []
        for row in range(self.screen.lines):
            line = self.screen.buffer[row]
            cells.append([
                [c.data, c.fg, c.bg, c.bold, c.italics, c.underscore, c.strikethrough,
                 c.reverse, getattr(c, "blink", False)]
                for c in (line[column] for column in range(self.screen.columns))
            ])
        cursor = self.screen.cursor
        return {"cells": cells, "cursor": [cursor.y, cursor.x, cursor.hidden]}


# ------------------------------------------------------------ measurements

QUIET = 0.08  # no output for this long: the program has finished its answer


def start_session(program):
    session = Session(program.argv, program.cwd)
    first_frame = None
    if program.ready is not None:
        first_frame = session.wait_for(program.ready) - session.started
        session.settle(QUIET)
    return session, first_frame


def measure_start_exit(program):
    """Spawn to the first frame, Escape to the exit, and the CPU time of
    the whole run."""
    session, first_frame = start_session(program)
    try:
        escape = None
        if program.keys:
            sent = time.monotonic()
            session.send(KEYS["Escape"])
            escape = session.wait_exit() - sent
        else:
            session.wait_exit()
            first_frame = session.ended_at - session.started
        usage = session.usage
        return {
            "first_frame": first_frame * 1000,
            "cpu": (usage.ru_utime + usage.ru_stime) * 1000,
            "escape_exit": None if escape is None else escape * 1000,
        }
    finally:
        session.close()


def relocations(program):
    """Relocations the dynamic linker performs at start-up."""
    log = tempfile.mktemp(prefix="ld.", dir=program.cwd)
    session = Session(program.argv, program.cwd,
                      extra_env={"LD_DEBUG": "statistics", "LD_DEBUG_OUTPUT": log})
    try:
        if program.ready is not None:
            session.wait_for(program.ready)
            session.settle(QUIET)
            session.send(KEYS["Escape"])
        session.wait_exit()
    finally:
        session.close()
    total = 0
    for name in os.listdir(program.cwd):
        if name.startswith(os.path.basename(log)):
            with open(os.path.join(program.cwd, name)) as text:
                total += sum(int(n) for n in re.findall(r"final number of relocations:\s+(\d+)",
                                                        text.read()))
            os.unlink(os.path.join(program.cwd, name))
    return total


def measure_keys(program, entries):
    """Bytes sent to the terminal for each key, peak RSS, and for kdxcfg the
    help page and back and Escape to the save question."""
    session, _ = start_session(program)
    figures = {}
    try:
        # Down from entry 1 to entry 9, then from 10 (scrolling with > 10).
        steps = [("Down inside the window", "Down")] + [(None, "Down")] * 8
        steps.append(("Down that scrolls" if entries > 10 else None, "Down"))
        steps += [("PgDn", "PgDn"), ("End", "End"), ("PgUp", "PgUp"), ("Home", "Home"),
                  ("a key that changes nothing", "Up")]
        if program.name == "kdxcfg":
            steps += [("F1", "F1"), ("back from F1", "Enter")]
        if not program.is_list:
            steps = []
        for label, key in steps:
            session.send(KEYS[key])
            count = session.settle(QUIET)
            if label is not None:
                figures[label] = count
        figures["peak RSS"] = session.peak_rss_kib()
        if program.name == "kdxcfg":
            # An edit that changes nothing still counts as a change, so that
            # Escape asks whether to save.
            session.send(KEYS["F3"])
            session.settle(QUIET)
            session.send(KEYS["Enter"])
            session.settle(QUIET)
            session.send(KEYS["Enter"])
            session.settle(QUIET)
            sent = time.monotonic()
            session.send(KEYS["Escape"])
            figures["escape_save"] = (session.wait_for(screen_has("Save Changes?")) - sent) * 1000
            session.settle(QUIET)
            session.send(b"n\r")
        else:
            session.send(KEYS["Escape"])
        session.wait_exit()
        return figures
    finally:
        session.close()


def callgrind_total(program, keys, toggles=(), gap=0.25):
    """Instructions (Ir) of one run under callgrind: start, `keys`, end.
    With `toggles`, only inside the functions they name."""
    out = tempfile.mktemp(prefix="callgrind.", dir=program.cwd)
    wrap = ["/usr/bin/valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"]
    if toggles:
        wrap.append("--collect-atstart=no")
        wrap += [f"--toggle-collect={name}" for name in toggles]
    session = Session(program.argv, program.cwd, wrap=wrap)
    try:
        session.wait_for(program.ready, timeout=120)
        session.settle(0.5, timeout=60)
        for key in keys:
            session.send(KEYS[key] if key in KEYS else key.encode())
            session.settle(gap, timeout=60)
        session.wait_exit(timeout=120)
    finally:
        session.close()
    with open(out) as data:
        text = data.read()
    os.unlink(out)
    match = re.search(r"^summary:\s+(\d+)", text, re.M) or re.search(r"^totals:\s+(\d+)", text,
                                                                      re.M)
    return int(match.group(1))


def measure_instructions(program, entries, smoke):
    """Instructions of start and exit, and per key by difference: a run with
    k more keys of one kind, less the run without them, divided by k."""
    figures = {}
    base = callgrind_total(program, ["Escape"])
    figures["start and exit"] = base
    if not program.is_list:
        return figures
    k = 2 if smoke else min(8, entries - 1)
    downs = callgrind_total(program, ["Down"] * k + ["Escape"])
    figures["per Down"] = (downs - base) / k
    k = 2 if smoke else 10
    nothing = callgrind_total(program, ["Up"] * k + ["Escape"])
    figures["per key that changes nothing"] = (nothing - base) / k
    if program.name == "kdxcfg":
        passes = callgrind_total(program, ["Enter"] * k + ["Escape"])
        figures["per main-screen pass"] = (passes - base) / k
        figures["sort in a pass"] = callgrind_total(program, ["Escape"],
                                                    toggles=["SortRecords*"])
        figures["LoadTable + SaveTable"] = callgrind_total(
            program, ["F3", "Enter", "Enter", "Escape", "y", "Enter"],
            toggles=["LoadTable*", "SaveTable*"])
    return figures


# ------------------------------------------------------------- the table


def median_range(values, digits=0, unit=""):
    values = [v for v in values if v is not None]
    if not values:
        return "-"
    fmt = f"{{:.{digits}f}}"
    middle = statistics.median(values)
    if min(values) == max(values):
        return fmt.format(middle) + unit
    return f"{fmt.format(middle)}{unit} ({fmt.format(min(values))}-{fmt.format(max(values))})"


def ratio(value, floor):
    if value is None or not floor:
        return ""
    return f" {value / floor:.2f}x"


def print_table(entries, names, timing, keys, instructions, runs, relocs):
    print(f"\n### {entries} entries ({runs} runs each, interleaved; median (min-max))\n")
    print("| figure | " + " | ".join(names) + " |")
    print("|---" * (len(names) + 1) + "|")

    def row(label, cells):
        print(f"| {label} | " + " | ".join(cells) + " |")

    def timed(field, digits, floor_name="ncurses floor"):
        floor = statistics.median(
            [r[field] for r in timing[floor_name] if r[field] is not None] or [0])
        cells = []
        for name in names:
            values = [r[field] for r in timing[name]]
            text = median_range(values, digits, " ms")
            present = [v for v in values if v is not None]
            if present and name != floor_name:
                text += ratio(statistics.median(present), floor)
            cells.append(text)
        return cells

    row("first frame (spawn to list and key line drawn), x the floor", timed("first_frame", 1))
    rss = {n: [k["peak RSS"] for k in keys[n]] for n in names if keys.get(n)}
    floor_rss = statistics.median(rss["ncurses floor"]) if "ncurses floor" in rss else None
    cells = []
    for name in names:
        if name not in rss:
            cells.append("-")
            continue
        text = median_range([v / 1024 for v in rss[name]], 2, " MiB")
        if name != "ncurses floor" and floor_rss:
            text += f" (floor {statistics.median(rss[name]) / 1024 - floor_rss / 1024:+.2f})"
        cells.append(text)
    row("peak RSS (VmHWM)", cells)
    row("CPU time of start and exit, x the floor", timed("cpu", 2))
    row("relocations at start-up (ld.so)", [str(relocs.get(n, "-")) for n in names])
    labels = ["Down inside the window", "Down that scrolls", "PgDn", "End", "PgUp", "Home",
              "a key that changes nothing", "F1", "back from F1"]
    for label in labels:
        cells = []
        for name in names:
            values = [k.get(label) for k in keys.get(name, [])]
            cells.append(median_range(values, 0, " B") if any(v is not None for v in values)
                         else "-")
        row(f"bytes: {label}", cells)
    row("Escape to the exit", timed("escape_exit", 1))
    cells = []
    for name in names:
        values = [k.get("escape_save") for k in keys.get(name, [])]
        cells.append(median_range(values, 1, " ms") if any(v is not None for v in values) else "-")
    row('Escape to "Save Changes?  "', cells)
    if instructions:
        labels = ["start and exit", "per Down", "per key that changes nothing",
                  "per main-screen pass", "sort in a pass", "LoadTable + SaveTable"]
        for label in labels:
            cells = []
            for name in names:
                value = instructions.get(name, {}).get(label)
                cells.append("-" if value is None else f"{value / 1e6:.3f} M")
            row(f"instructions (callgrind): {label}", cells)


# ------------------------------------------------------- screen comparison


def screen_run(kdxcfg, scratch, path):
    """One navigation run of kdxcfg with 100 entries: the emulated screen
    after every key (and resize), as JSON lines, for comparing builds."""
    program = programs_for(100, kdxcfg, "/bin/true", scratch)[0]
    session, _ = start_session(program)
    steps = (["Down"] * 12 + ["PgDn", "PgDn", "End", "Up", "PgUp", "Home", "Up", "Enter", "F1",
                              "Enter", "Insert", "t", "x", "t", "v", "Left", "Escape", "F3",
                              "Right", "End", "Escape", "resize 20x60", "Down", "resize 25x80",
                              "Down", "End", "Escape", "n"])
    shots = [("start", session.snapshot())]
    try:
        for step in steps:
            if step.startswith("resize"):
                rows, columns = map(int, step.split()[1].split("x"))
                session.resize(rows, columns)
                os.kill(session.pid, signal.SIGWINCH)
            else:
                session.send(KEYS[step] if step in KEYS else step.encode())
            session.settle(0.3)
            shots.append((step, session.snapshot()))
        session.send(KEYS["Enter"])
        session.wait_exit()
    finally:
        session.close()
    with open(path, "w") as out:
        for step, shot in shots:
            out.write(json.dumps({"key": step, **shot}) + "\n")
    print(f"{len(shots)} screens written to {path}")


# ------------------------------------------------------------------- main


def main():
    global KEYS
    parser = argparse.ArgumentParser()
    parser.add_argument("--kdxcfg", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--entries", default="10,100,500")
    parser.add_argument("--smoke", action="store_true",
                        help="one short run of everything: the harness works")
    parser.add_argument("--no-callgrind", action="store_true")
    parser.add_argument("--screens", help="write the screens of a navigation run here")
    args = parser.parse_args()
    KEYS = terminfo_keys()
    scratch = tempfile.mkdtemp(prefix="kdx-bench-")
    try:
        if args.screens:
            screen_run(os.path.abspath(args.kdxcfg), scratch, args.screens)
            return
        runs = 1 if args.smoke else args.runs
        sizes = [10] if args.smoke else [int(n) for n in args.entries.split(",")]
        for entries in sizes:
            programs = programs_for(entries, os.path.abspath(args.kdxcfg),
                                    os.path.abspath(args.floor), scratch)
            names = [p.name for p in programs]
            timing = {p.name: [] for p in programs}
            keys = {p.name: [] for p in programs if p.keys}
            for run in range(runs):
                for program in programs:
                    timing[program.name].append(measure_start_exit(program))
                for program in programs:
                    if program.keys:
                        keys[program.name].append(measure_keys(program, entries))
            instructions = {}
            if not args.no_callgrind:
                for program in programs:
                    if program.keys:
                        instructions[program.name] = measure_instructions(
                            program, entries, args.smoke)
                instructions["true"] = {
                    "start and exit": callgrind_true(programs[-1])}
            relocs = {p.name: relocations(p) for p in programs}
            print_table(entries, names, timing, keys, instructions, runs, relocs)
            if args.smoke:
                check_smoke(names, timing, keys, instructions, args.no_callgrind)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def callgrind_true(program):
    out = tempfile.mktemp(prefix="callgrind.", dir=program.cwd)
    subprocess.run(["/usr/bin/valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"] +
                   program.argv, capture_output=True, check=True)
    with open(out) as data:
        total = int(re.search(r"^(?:summary|totals):\s+(\d+)", data.read(), re.M).group(1))
    os.unlink(out)
    return total


def check_smoke(names, timing, keys, instructions, no_callgrind):
    """The harness worked: every program started, drew and ended, and each
    measurement produced a number. The numbers themselves are not judged."""
    problems = []
    for name in names:
        for record in timing[name]:
            if record["first_frame"] is None or record["cpu"] is None:
                problems.append(f"{name}: no start-up figures")
    lists = {name for name in keys if name != "ncurses floor"}
    for name, records in keys.items():
        for record in records:
            if record.get("peak RSS") is None:
                problems.append(f"{name}: no peak RSS")
            if name in lists and record.get("Down inside the window") in (None, 0):
                problems.append(f"{name}: Down drew nothing")
    if "escape_save" not in keys["kdxcfg"][0]:
        problems.append("kdxcfg: no save question")
    if not no_callgrind:
        for name in keys:
            if not instructions.get(name, {}).get("start and exit"):
                problems.append(f"{name}: no instruction count")
    if problems:
        print("bench smoke run FAILED:\n  " + "\n  ".join(problems))
        sys.exit(1)
    print("bench smoke run: the harness works")


if __name__ == "__main__":
    main()

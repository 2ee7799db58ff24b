#!/usr/bin/env python3
"""Differential fuzzing of the two machines: random key scripts on random
KDX.CFG files, run by the DOS test build in DOSBox (or DOSBox-X, with
--emulator dosbox-x or DOS_MACHINE=dosbox-x) and by twin_host on the
virtual PC. Every page dumped at a key wait (with the cursor), the exit
code, the characters of the screen the program leaves (FAULTS.EXE's "S" on
DOS), the resulting KDX.CFG and the files left in the directory must agree.

    twin_fuzz.py --program KDXTEST.EXE --host twin_host --faults FAULTS.EXE --count N [--seed S]
                 [--first I] [--out DIR] [--batch B] [--jobs J] [--emulator dosbox|dosbox-x]

Case I of seed S is made from its own generator, so it is the same whatever
COUNT, the batch size or the number of jobs: `--first I --count 1` runs it
alone. Many cases share one DOSBox start: each has a directory of its own
on C: and a batch file on C: runs them in turn. A case whose DOS run never
returns (DOSBox went down, or the batch ran out of time) counts as a
difference and the batch goes on from the next case in a new DOSBox start.
A differing case is printed and its files are kept in DIR/seedS-caseI."""
import argparse
import concurrent.futures
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import key_script  # noqa: E402
import page_diff  # noqa: E402

PAGE_BYTES = page_diff.PAGE_BYTES
# The exit codes the batch file tells apart (IF ERRORLEVEL holds for every
# level up to the code): every one, so that the code is known exactly.
EXIT_LEVELS = tuple(range(256))
HOST_FILES = {"KEYS.SCR", "PAGES.DMP", "SCREEN.TXT"}
CASE_SECONDS = 20
# What DOSBox-X may take for each key of a case on top of that.
DOSBOX_X_SECONDS_PER_KEY = 0.1
MACHINES = (("vgaonly", 45), ("svga_s3", 10), ("ega", 15), ("cga", 15), ("hercules", 15))
# DOSBox-X has the MDA and the MCGA too.
DOSBOX_X_MACHINES = (("mda", 10), ("mcga", 10))
DEEP_ORDERS = ("sorted-twice", "organ-pipe", "all-equal", "reversed-twice")
DEEP_SIZES = (104, 260, 500)

# ---------------------------------------------------------------- KDX.CFG

EXT_CHARS = b"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz#_$~!-"
VIEWER_CHARS = (b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                b" \\:.~/-_=+%,;!@&()[]{}'\"")


def pick_weighted(rng, choices):
    total = sum(weight for _, weight in choices)
    point = rng.uniform(0, total)
    for value, weight in choices:
        point -= weight
        if point <= 0:
            return value
    return choices[-1][0]


def random_ext(rng):
    if rng.random() < 0.05:
        return b"#"
    ext = bytes(rng.choice(EXT_CHARS) for _ in range(rng.randint(1, 3)))
    if rng.random() < 0.05:
        ext = bytes([rng.randint(0x80, 0xFE)]) + ext[1:]
    return ext


def random_viewer(rng):
    length = rng.choice((0, rng.randint(1, 20), rng.randint(1, 60)))
    viewer = bytearray(rng.choice(VIEWER_CHARS) for _ in range(length))
    if viewer and rng.random() < 0.05:
        viewer[rng.randrange(len(viewer))] = rng.randint(0x80, 0xFE)
    return bytes(viewer)


def entry_line(ext, viewer):
    """One line as the program writes it: 65 characters, no line end."""
    return (ext.ljust(3) + b"  " + viewer).ljust(65)[:65]


def ordinary_lines(rng, count):
    return [entry_line(random_ext(rng), random_viewer(rng)) for _ in range(count)]


def mutate_line(rng, line):
    """A line as a hand or another editor may leave it."""
    kind = rng.randrange(9)
    if kind == 0:
        return line.rstrip()  # trailing blanks cut off
    if kind == 1:
        return line[:rng.randint(0, 10)]  # short
    if kind == 2:
        return line + bytes(rng.choice(VIEWER_CHARS) for _ in range(rng.randint(1, 200)))
    if kind == 3:
        return b""  # blank line
    if kind == 4:
        return b" " * rng.randint(1, 5) + line  # shifted right
    if kind == 5:
        return line.replace(b"  ", b"\t", 1)
    if kind == 6:
        return line.lower()
    if kind == 7:
        at = rng.randrange(len(line) + 1)
        return line[:at] + b"\0" + line[at:]
    return bytes(rng.randint(0x80, 0xFE) if rng.random() < 0.3 else c for c in line)


def join(lines, end=b"\r\n", last_end=True):
    text = end.join(lines)
    return text + end if last_end and lines else text


def deep_order(order, size):
    """The orders that drive a recursive sort deepest: what `COPY KDX.CFG+
    KDX.CFG` gives (each sorted half twice), ascending then descending, every
    key the same, and descending twice."""
    half = size // 2
    if order == "sorted-twice":
        keys = list(range(half)) * 2
    elif order == "organ-pipe":
        keys = list(range(half)) + list(range(size - half - 1, -1, -1))
    elif order == "all-equal":
        keys = [0] * size
    else:
        keys = list(range(half - 1, -1, -1)) * 2
    keys += [keys[-1]] * (size - len(keys))
    if order == "all-equal":  # equal keys, told apart by their viewers
        return [entry_line(b"TXT", b"VIEW%03d.EXE ~" % n) for n in range(size)]
    return [entry_line(b"%03d" % k, b"VIEW%03d.EXE ~ /%d" % (k, n)) for n, k in enumerate(keys)]


def make_config(rng):
    """(kind, bytes or None for no KDX.CFG)."""
    return make_config_of(rng)


def make_config_of(rng, wanted=None):
    kinds = [("none", 6), ("empty", 3), ("ordinary", 30), ("messy", 12), ("cr-only", 5),
             ("lf-only", 5), ("mixed-ends", 4), ("ctrl-z", 6), ("nuls", 5), ("long-lines", 5),
             ("500-lines", 3), ("501-lines", 3), ("buffer-edge", 5), ("binary", 3), ("over-64k", 3), ("directory", 2),
             ("deep", 8)]
    kind = wanted or pick_weighted(rng, kinds)
    count = rng.choice((rng.randint(1, 8), rng.randint(1, 30), rng.randint(20, 120)))
    if kind in ("none", "directory"):
        return kind, None
    if kind == "empty":
        return kind, b""
    if kind == "ordinary":
        return kind, join(ordinary_lines(rng, count), last_end=rng.random() < 0.9)
    if kind == "messy":
        lines = [mutate_line(rng, line) if rng.random() < 0.3 else line
                 for line in ordinary_lines(rng, count)]
        return kind, join(lines, last_end=rng.random() < 0.8)
    if kind == "cr-only":
        return kind, join(ordinary_lines(rng, count), b"\r", rng.random() < 0.8)
    if kind == "lf-only":
        return kind, join(ordinary_lines(rng, count), b"\n", rng.random() < 0.8)
    if kind == "mixed-ends":
        text = b""
        for line in ordinary_lines(rng, count):
            text += line + rng.choice((b"\r\n", b"\r", b"\n", b"\n\r", b"\r\r\n"))
        return kind, text
    if kind == "ctrl-z":
        text = join(ordinary_lines(rng, count))
        at = rng.choice((len(text), rng.randint(0, len(text))))
        tail = ordinary_lines(rng, rng.randint(0, 3))
        return "ctrl-z", text[:at] + b"\x1a" + text[at:] + join(tail)
    if kind == "nuls":
        lines = ordinary_lines(rng, count)
        for _ in range(rng.randint(1, 5)):
            n = rng.randrange(len(lines))
            if rng.random() < 0.3:
                lines[n] = b"\0" * rng.randint(1, 70)
            else:
                at = rng.randrange(66)
                lines[n] = lines[n][:at] + b"\0" + lines[n][at + 1:]
        return kind, join(lines)
    if kind == "long-lines":
        lines = ordinary_lines(rng, count)
        for _ in range(rng.randint(1, 3)):
            n = rng.randrange(len(lines))
            length = rng.choice((66, 100, 255, 256, 257, 1000, 4095, 4096, 4097, 5000))
            lines[n] = (lines[n] + bytes(rng.choice(VIEWER_CHARS) for _ in range(length)))[:length]
        return kind, join(lines)
    if kind == "buffer-edge":
        # A line end, a Ctrl+Z or a NUL on either side of where one read of
        # the file's buffer ends and the next begins.
        text = bytearray(join(ordinary_lines(rng, max(count, 70))))
        edge = rng.choice(READ_SIZES) * rng.randint(1, 2) + rng.randint(-2, 1)
        mark = rng.choice((b"\r\n", b"\r", b"\n", b"\x1a", b"\0"))
        return kind, bytes(text[:edge] + mark + text[edge + len(mark):])
    if kind == "over-64k":
        # Sizes past what a 16-bit word holds: entries padded out by long
        # tails, to a size on either side of 64 KiB or well past it.
        size = rng.choice((65535, 65536, 65537, 70000, 140000))
        lines = ordinary_lines(rng, count)
        text = join(lines)
        while len(text) < size:
            n = rng.randrange(len(lines))
            lines[n] += bytes(rng.choice(VIEWER_CHARS) for _ in range(rng.randint(500, 4000)))
            text = join(lines)
        return kind, text[:size - 2] + b"\r\n"
    if kind == "binary":
        return kind, bytes(rng.randrange(256) for _ in range(rng.randint(1, 6000)))
    if kind in ("500-lines", "501-lines"):
        size = int(kind[:3])
        exts = rng.sample(range(1000), size)
        lines = [entry_line(b"%03d" % e, b"V%03d.EXE ~" % e) for e in exts]
        if rng.random() < 0.5:  # blank lines are lines too
            lines[rng.randrange(size)] = b""
        return kind, join(lines)
    order, size = rng.choice(DEEP_ORDERS), rng.choice(DEEP_SIZES)
    return "%s-%d" % (order, size), join(deep_order(order, size))


# What a read of KDX.CFG asks for: the text file's buffer (the first read;
# each later one what the unread rest of a line leaves of it), and a sector.
READ_SIZES = (4096, 512)

# Files of the user's beside KDX.CFG, with the names a save might pick;
# a save must leave them as they were.
NEIGHBOURS = ("KDXCFG.OLD", "KDXCFG.$$$", "KDX.BAK", "KDX.OLD", "KDXCFG.TMP", "KDX.$$$",
              "KDXSAVE0.NEW", "KDXSAVE0.OLD", "KDXSAVE1.NEW", "KDXSAVE1.OLD")
SAVE_CANDIDATES = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"


def user_file(rng, name):
    """A file of the user's (its bytes), or a directory (None)."""
    return None if rng.random() < 0.2 else b"user's file %s\r\n" % name.encode()


def make_neighbours(rng):
    """Names a save might take: one or two of any kind; three to six of the
    save's own names; or every one of its 36 pairs taken (one name of a
    pair, or both), some as directories."""
    shape = rng.random()
    if shape < 0.5:
        names = rng.sample(NEIGHBOURS, rng.randint(1, 2))
        return {name: b"user's file %s\r\n" % name.encode() for name in names}
    if shape < 0.8:
        names = rng.sample(["KDXSAVE%s.%s" % (n, e) for n in SAVE_CANDIDATES[:4]
                            for e in ("NEW", "OLD")], rng.randint(3, 6))
    else:
        names = []
        for n in SAVE_CANDIDATES:
            names += ["KDXSAVE%s.%s" % (n, e) for e in rng.choice((("NEW",), ("OLD",),
                                                                   ("NEW", "OLD")))]
    return {name: user_file(rng, name) for name in names}


# ---------------------------------------------------------------- key scripts

NAVIGATION = ("UP", "DOWN", "HOME", "END", "PGUP", "PGDN")
FIELD_KEYS = ("LEFT", "RIGHT", "HOME", "END", "BKSP", "DEL", "INS", "ALTC", "ALTR")
ACCEPT_KEYS = ("ENTER", "ENTER", "ENTER", "TAB", "UP", "DOWN")
TYPED = "".join(chr(c) for c in range(32, 127))
# Keys the program has no use for, as the BIOS gives them: F2, F4 to F10,
# Shift+Tab, Alt+letters (Alt+X among them), Ctrl+letters, Ctrl+Enter,
# Ctrl+arrows, Alt+digit, and Ctrl+Break (both codes 0).
BREAK_KEYS = [(0, 0x2D), (0, 0)]  # Alt+X, Ctrl+Break
OTHER_KEYS = ([(0, 0x3C)] + [(0, scan) for scan in range(0x3E, 0x45)] + [(0, 0x0F)] +
              [(0, scan) for scan in (0x10, 0x11, 0x1E, 0x20, 0x2C, 0x31, 0x32)] + BREAK_KEYS +
              [(c, key_script.scan_of(chr(c + 96))) for c in range(1, 27)] +
              [(10, 0x1C), (0, 0x73), (0, 0x74), (0, 0x77), (0, 0x75), (0, 0x78)])


class Script:
    """Keys as (character, scan) pairs and the same keys in words."""

    def __init__(self, escape=True):
        self.keys = []
        self.words = []
        self.escape = escape  # False: no Escape, which could quit on the main screen

    def named(self, name):
        if name == "ESC" and not self.escape:
            return
        self.keys.append(key_script.NAMED[name])
        self.words.append(name)

    def text(self, text):
        for character in text:
            self.keys.append((ord(character), key_script.scan_of(character)))
        self.words.append("=" + text)

    def other(self, key):
        self.keys.append(key)
        self.words.append("key:%02X%02X" % (key[1], key[0]))

    def cp437(self, byte):
        # A character typed as Alt+digits on the keypad: no scan code.
        self.keys.append((byte, 0))
        self.words.append("cp437:%02X" % byte)


def type_something(rng, script, longest):
    if rng.random() < 0.15:
        script.cp437(rng.randint(0x80, 0xFF))
    else:
        script.text("".join(rng.choice(TYPED) for _ in range(rng.randint(1, longest))))


def edit_field(rng, script, longest):
    for _ in range(rng.choice((0, 1, 1, 2, 3, 6))):
        if rng.random() < 0.55:
            type_something(rng, script, longest)
        else:
            script.named(rng.choice(FIELD_KEYS))


def answer(rng, script):
    choice = rng.randrange(6)
    if choice < 4:
        script.text(rng.choice("yYnN"))
    elif choice == 4:
        type_something(rng, script, 3)
    if rng.random() < 0.8:
        script.named("ENTER")


def sure_change(rng, script):
    """A change the table takes: an entry added, or the highlighted one deleted."""
    if rng.random() < 0.7:
        script.named("INS")
        script.text("".join(rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")
                            for _ in range(rng.randint(1, 3))))
        script.named("ENTER")
        script.text("VIEW%d.EXE ~" % rng.randrange(1000))
        script.named("ENTER")
    else:
        script.named("DEL")
        script.text("y")
        script.named("ENTER")


def make_script(rng, least_keys=0):
    """A random script; with `least_keys`, one of that many keys or more,
    which does not quit before its end (no Escape on the main screen)."""
    script = Script(escape=not least_keys)
    steps = rng.choice((0, rng.randint(1, 4), rng.randint(1, 12), rng.randint(8, 30)))
    step_number = 0
    while step_number < steps or len(script.keys) < least_keys:
        step_number += 1
        step = pick_weighted(rng, [("nav", 25), ("insert", 15), ("edit", 15), ("delete", 10),
                                   ("help", 5), ("quit", 6), ("key", 10), ("typed", 8),
                                   ("answer", 6), ("break", 3)])
        if step == "nav":
            for _ in range(rng.randint(1, 4)):
                script.named(rng.choice(NAVIGATION))
        elif step in ("insert", "edit"):
            script.named("INS" if step == "insert" else "F3")
            for field in (0, 1):
                edit_field(rng, script, 4 if field == 0 else 30)
                if rng.random() < 0.1:
                    script.named("ESC")
                    break
                if rng.random() < 0.1:
                    break  # left in the field: the next step's keys go there
                script.named(rng.choice(ACCEPT_KEYS))
        elif step == "delete":
            script.named("DEL")
            answer(rng, script)
        elif step == "help":
            script.named("F1")
            if rng.random() < 0.8:
                script.named(rng.choice(("SPACE", "ESC", "ENTER", "F1", "DOWN")))
        elif step == "quit":
            script.named("ESC")
            answer(rng, script)
        elif step == "key":
            if rng.random() < 0.3:
                script.other(rng.choice(OTHER_KEYS))
            else:
                script.named(rng.choice(sorted(key_script.NAMED)))
        elif step == "typed":
            type_something(rng, script, 8)
        elif step == "break":  # anywhere: on the main screen, in a field, at a question
            script.other(rng.choice(BREAK_KEYS))
        else:
            answer(rng, script)
    if script.keys and not least_keys and rng.random() < 0.3:  # cut anywhere, also mid-field
        cut = rng.randint(0, len(script.keys))
        script.keys = script.keys[:cut]
        script.words.append("(cut after key %d)" % cut)
    elif rng.random() < 0.5 or least_keys:  # or end by quitting, most often after a change
        script.escape = True
        if rng.random() < 0.7:
            sure_change(rng, script)
        script.named("ESC")
        script.text(rng.choice("yn"))
        script.named("ENTER")
    return script


class Case:
    def __init__(self, seed, index):
        rng = random.Random("twin:%d:%d" % (seed, index))
        self.seed, self.index = seed, index
        self.machine = pick_weighted(rng, MACHINES)
        self.kind, self.config = make_config(rng)
        self.script = make_script(rng)
        with_neighbours = rng.random() < 0.25
        self.neighbours = make_neighbours(rng) if with_neighbours else {}
        # Now and then a long session on a full table: 500 entries and 2,000
        # keys or more (from a generator of its own, so that the other cases
        # stay as they were).
        long_rng = random.Random("twin-long:%d:%d" % (seed, index))
        if long_rng.random() < 0.03:
            self.kind, self.config = make_config_of(long_rng, "500-lines")
            self.script = make_script(long_rng, long_rng.randint(2000, 3000))
        # DOS has no case; a copy from elsewhere may have a name in lower case.
        self.config_name = "KDX.CFG"
        if rng.random() < 0.08:
            self.config_name = rng.choice(("kdx.cfg", "Kdx.Cfg", "KDX.cfg"))
        self.name = "C%04d" % (index % 10000)

    def describe(self):
        size = ("a directory" if self.kind == "directory" else
                "no KDX.CFG" if self.config is None else "%d bytes" % len(self.config))
        if self.config_name != "KDX.CFG":
            size += ", named %s" % self.config_name
        beside = "; beside it " + ", ".join(
            name + ("/" if contents is None else "")
            for name, contents in sorted(self.neighbours.items())) if self.neighbours else ""
        return ("seed %d, case %d: machine %s, KDX.CFG %s (%s)%s; %d keys: %s"
                % (self.seed, self.index, self.machine, self.kind, size, beside,
                   len(self.script.keys), " ".join(self.script.words)))

    def lay_out(self, directory, program=None):
        os.makedirs(directory)
        with open(os.path.join(directory, "KEYS.SCR"), "wb") as keys:
            keys.write(b"".join(bytes(key) for key in self.script.keys))
        if self.kind == "directory":
            os.mkdir(os.path.join(directory, self.config_name))
        if self.config is not None:
            with open(os.path.join(directory, self.config_name), "wb") as config:
                config.write(self.config)
        for name, contents in self.neighbours.items():
            if contents is None:
                os.mkdir(os.path.join(directory, name))
                continue
            with open(os.path.join(directory, name), "wb") as neighbour:
                neighbour.write(contents)
        if program:
            shutil.copy(program, os.path.join(directory, os.path.basename(program).upper()))


# ---------------------------------------------------------------- the runs

def dosbox_conf(machine, conf):
    subprocess.run(["bash", "-c", 'source "$1"; dosbox_write_conf "$2" "$3"', "conf",
                    os.path.join(HERE, "dosbox_lib.sh"), machine, conf], check=True)


def run_dos_batch(cases, drive, program, log, emulator):
    """Runs the cases in one DOSBox start; returns the cases that did not
    start, in order (DOSBox went down or ran out of time before them)."""
    name = os.path.splitext(os.path.basename(program))[0].upper()
    # Echo off, so that nothing but the program writes to the screen it
    # leaves, which FAULTS.EXE then writes to SCREEN.TXT. The line before
    # each case's cls tells DOSBox-X's runner that the batch goes on.
    # DOSBox's CLS sets the video mode afresh; DOSBox-X's, as DOS's, keeps
    # the mode and the cursor shape a case left (a script that ran out in a
    # field leaves the insert shape), so there DETECT.EXE (beside FAULTS.EXE)
    # sets the mode through the BIOS instead. (DOSBox-X's MODE now and then
    # fails it, and so does a CLS right after it.)
    clear = "cls"
    if emulator == "dosbox-x":
        clear = "DETECT %s" % ("07" if cases[0].machine in ("hercules", "mda") else "03")
    lines = ["@echo off"]
    for case in cases:
        lines += ["echo case %s" % case.name, "cd \\", clear, "cd \\" + case.name,
                  "echo none> EXIT.TXT", name]
        lines += ["if errorlevel %d echo %d>> EXIT.TXT" % (level, level) for level in EXIT_LEVELS]
        lines += ["C:\\FAULTS S"]
    # DOSBox-X's runner ends the run itself once the batch is done.
    lines += ["cd \\"] + ([] if emulator == "dosbox-x" else ["exit"])
    with open(os.path.join(drive, "RUN.BAT"), "wb") as batch:
        batch.write("\r\n".join(lines).encode("ascii") + b"\r\n")
    conf = os.path.join(drive, "..", "dosbox.conf")
    dosbox_conf(cases[0].machine, conf)
    if emulator == "dosbox-x":
        # It writes C: back when the batch has ended, or when a case ran
        # longer than its time: CASE_SECONDS, and more for a long session,
        # which DOSBox-X, slower than DOSBox and watched only through its
        # console lines, may run for minutes between two of them.
        def case_seconds(case):
            return CASE_SECONDS + len(case.script.keys) * DOSBOX_X_SECONDS_PER_KEY
        idle = max(case_seconds(case) for case in cases)
        total = 60 + sum(case_seconds(case) for case in cases)
        with open(log, "ab") as out:
            subprocess.run(["node", os.path.join(HERE, "dosbox_x_run.js"), "--conf", conf,
                            "--drive", drive, "--log", log, "--idle", "%d" % idle,
                            "--timeout", "%d" % total, "--", "call RUN.BAT"],
                           stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        return [c for c in cases if not os.path.exists(os.path.join(drive, c.name, "EXIT.TXT"))]
    with open(conf, "a") as autoexec:
        autoexec.write('mount c "%s"\nc:\nRUN.BAT\nexit\n' % drive)
    environment = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    with open(log, "ab") as out:
        dosbox = subprocess.Popen(["dosbox", "-conf", conf], stdout=out, stderr=subprocess.STDOUT,
                                  stdin=subprocess.DEVNULL, env=environment)
        # A case that has gone on for CASE_SECONDS without a page dumped or
        # an exit code written took DOSBox down with it (a crashed program
        # hangs the emulator rather than ending it).
        def size(case, name):
            path = os.path.join(drive, case.name, name)
            return os.path.getsize(path) if os.path.exists(path) else -1

        progress, last = None, time.monotonic()
        while dosbox.poll() is None:
            time.sleep(0.2)
            now = [(size(c, "EXIT.TXT"), size(c, "PAGES.DMP")) for c in cases]
            if now != progress:
                progress, last = now, time.monotonic()
            elif time.monotonic() - last > CASE_SECONDS:
                dosbox.kill()
                dosbox.wait()
                out.write(b"\n(a case ran longer than %d s)\n" % CASE_SECONDS)
    not_started = [c for c in cases if not os.path.exists(os.path.join(drive, c.name, "EXIT.TXT"))]
    return not_started


def host_level(code):
    if code < 0:
        return "signal %d" % -code
    return str(code)


def run_host(case, directory, twin_host):
    try:
        done = subprocess.run([twin_host, directory, case.machine], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        return host_level(done.returncode), done.stdout.decode("latin-1")
    except subprocess.TimeoutExpired:
        return "out of time", ""


def read(path):
    """A file's bytes; None when there is none, and "a directory" for one."""
    if os.path.isdir(path):
        return "a directory"
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def find(directory, name):
    """The path of `name` in `directory`, whatever the case of its letters."""
    for entry in os.listdir(directory):
        if entry.upper() == name:
            return os.path.join(directory, entry)
    return os.path.join(directory, name)


def compare(case, dos_dir, host_dir, host_exit, program_file):
    """(list of differences, pages compared, DOS stack use or None)."""
    differences = []
    exit_text = read(os.path.join(dos_dir, "EXIT.TXT"))
    dos_exit = exit_text.decode("latin-1").split()[-1] if exit_text else "missing"
    if dos_exit == "none":
        dos_exit = "none (the DOS run never returned)"
    dump = read(os.path.join(dos_dir, "PAGES.DMP")) or b""
    stack = None
    if len(dump) % PAGE_BYTES == 7 and dump[-7:-2] == b"STACK":
        stack = dump[-2] | dump[-1] << 8
        dump = dump[:-7]
    host_dump = read(os.path.join(host_dir, "PAGES.DMP")) or b""
    if dos_exit != host_exit:
        differences.append("exit code: DOS %s, host %s" % (dos_exit, host_exit))
    if dump != host_dump:
        differences.append("the pages differ:\n" + "\n".join(page_diff.describe(dump, host_dump)))
    dos_screen = read(os.path.join(dos_dir, "SCREEN.TXT"))
    host_screen = read(os.path.join(host_dir, "SCREEN.TXT"))
    if dos_screen != host_screen:
        rows = [(dos_row, host_row) for dos_row, host_row in
                zip((dos_screen or b"").split(b"\r\n"), (host_screen or b"").split(b"\r\n"))]
        differences.append("the screen left at the end differs (DOS %s, host %s):\n" % (
            "none" if dos_screen is None else "%d bytes" % len(dos_screen),
            "none" if host_screen is None else "%d bytes" % len(host_screen)) + "\n".join(
            "  row %2d: DOS  |%s|\n          host |%s|" % (n + 1, d.decode("cp437"),
                                                     h.decode("cp437"))
            for n, (d, h) in enumerate(rows) if d != h))
    dos_cfg = read(find(dos_dir, "KDX.CFG"))
    host_cfg = read(find(host_dir, "KDX.CFG"))
    if dos_cfg != host_cfg:
        def what(cfg):
            return cfg if isinstance(cfg, str) else "none" if cfg is None else "%d bytes" % len(cfg)
        differences.append("KDX.CFG differs: DOS %s, host %s" % (what(dos_cfg), what(host_cfg)))
    # Names are compared as DOS sees them: DOSBox may give a file another
    # case of the same letters than the host does.
    dos_files = {n.upper() for n in os.listdir(dos_dir)} - HOST_FILES - {"EXIT.TXT", program_file}
    host_files = {n.upper() for n in os.listdir(host_dir)} - HOST_FILES
    if dos_files != host_files:
        differences.append("files left: DOS %s, host %s" % (sorted(dos_files), sorted(host_files)))
    for name in sorted((dos_files & host_files) - {"KDX.CFG"}):
        if read(find(dos_dir, name)) != read(find(host_dir, name)):
            differences.append("%s differs between DOS and host" % name)
    for name, contents in case.neighbours.items():
        contents = "a directory" if contents is None else contents
        if read(os.path.join(dos_dir, name)) != contents:
            differences.append("the user's %s changed on DOS" % name)
        if read(os.path.join(host_dir, name)) != contents:
            differences.append("the user's %s changed on the host" % name)
    return differences, len(host_dump) // PAGE_BYTES, stack


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True, help="the DOS test build (KDXTEST)")
    parser.add_argument("--host", required=True, help="twin_host")
    parser.add_argument("--faults", required=True, help="FAULTS.EXE, which writes the screen left")
    parser.add_argument("--count", type=int, required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--first", type=int, default=0)
    parser.add_argument("--out", default="fuzz-out/twin")
    parser.add_argument("--batch", type=int, default=40)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--emulator", choices=("dosbox", "dosbox-x"),
                        default=os.environ.get("DOS_MACHINE", "dosbox"))
    args = parser.parse_args()
    global MACHINES
    if args.emulator == "dosbox-x":
        MACHINES = MACHINES + DOSBOX_X_MACHINES
    program, twin_host = os.path.abspath(args.program), os.path.abspath(args.host)
    faults = os.path.abspath(args.faults)
    program_file = os.path.basename(program).upper()
    started = time.monotonic()

    cases = [Case(args.seed, i)
             for i in range(args.first, args.first + args.count)]
    work = tempfile.mkdtemp(prefix="twin-fuzz-")
    batches = []
    for machine, _ in MACHINES:
        same = [c for c in cases if c.machine == machine]
        for start in range(0, len(same), args.batch):
            batches.append(same[start:start + args.batch])

    starts = [0]

    def run_batch(number, batch):
        drive = os.path.join(work, "B%04d" % number, "C")
        os.makedirs(drive)
        shutil.copy(faults, os.path.join(drive, "FAULTS.EXE"))
        if args.emulator == "dosbox-x":
            shutil.copy(os.path.join(os.path.dirname(faults), "DETECT.EXE"), drive)
        for case in batch:
            case.lay_out(os.path.join(drive, case.name), program)
            case.lay_out(os.path.join(work, "B%04d" % number, "host", case.name))
        log = os.path.join(work, "B%04d" % number, "dosbox.log")
        pending = batch
        while pending:
            starts[0] += 1
            left = run_dos_batch(pending, drive, program, log, args.emulator)
            if len(left) == len(pending):
                raise SystemExit("twin: DOSBox ran no case of a batch (see %s)" % log)
            pending = left
        results = []
        for case in batch:
            host_dir = os.path.join(work, "B%04d" % number, "host", case.name)
            host_exit, host_output = run_host(case, host_dir, twin_host)
            dos_dir = os.path.join(drive, case.name)
            differences, pages, stack = compare(case, dos_dir, host_dir, host_exit, program_file)
            results.append((case, differences, pages, stack, host_exit, dos_dir, host_dir,
                            host_output))
        return results

    failures = 0
    pages_total = 0
    deepest = 0
    by_exit = {}
    saved = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(run_batch, n, b) for n, b in enumerate(batches)]
        for future in concurrent.futures.as_completed(futures):
            for case, differences, pages, stack, host_exit, dos_dir, host_dir, output in \
                    future.result():
                pages_total += pages
                by_exit[host_exit] = by_exit.get(host_exit, 0) + 1
                if stack is not None:
                    deepest = max(deepest, stack)
                host_cfg = read(find(host_dir, "KDX.CFG"))
                if host_exit == "0" and isinstance(host_cfg, bytes) and host_cfg != case.config:
                    saved += 1
                if not differences:
                    continue
                failures += 1
                keep = os.path.join(args.out, "seed%d-case%d" % (case.seed, case.index))
                shutil.rmtree(keep, ignore_errors=True)
                shutil.copytree(dos_dir, os.path.join(keep, "dos"))
                shutil.copytree(host_dir, os.path.join(keep, "host"))
                with open(os.path.join(keep, "case.txt"), "w") as note:
                    note.write(case.describe() + "\n" + "\n".join(differences) + "\n")
                    if output:
                        note.write("twin_host said: " + output)
                print("DIFFERENCE: " + case.describe())
                for difference in differences:
                    print("  " + difference.replace("\n", "\n  "))
                print("  files kept in " + keep)
    shutil.rmtree(work, ignore_errors=True)
    seconds = time.monotonic() - started
    print("twin: %s, seed %d, cases %d to %d: %d cases in %d starts, %.1f s; %d pages "
          "compared; exit codes %s; %d saves that changed KDX.CFG; deepest DOS stack %d bytes; "
          "%d with differences"
          % (args.emulator, args.seed, args.first, args.first + args.count - 1, len(cases), starts[0], seconds,
             pages_total, ", ".join("%s: %d" % kv for kv in sorted(by_exit.items())), saved,
             deepest, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

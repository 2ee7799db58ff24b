#!/usr/bin/env python3
"""A power failure at every write of the DOS save: KDXTEST.EXE saves KDX.CFG
on a FAT floppy image in DOSBox under strace, which records every write
DOSBox makes to the image file (where and what). The image is then rebuilt
as it stands after each single write, and every such state is checked as a
user would find it after the power came back: KDX.CFG, once README's
recovery steps are applied (the disk checker, fsck.fat -a, then the steps
for the names found, done with mtools), reads as the old table or the new
one, whole, on a file system fsck.fat -n finds clean.

    power_failure_test.py --program KDXTEST.EXE [--states N] [--saves grow,shrink,...]

--states N checks N of the states of each save, spread evenly over it, the
first and the last among them, and every state where two names share
clusters (0: every state). The saves:

    grow        an entry added: the copy beside KDX.CFG, two renames
    shrink      the first entry deleted: the same
    in-place    a full disk, the last entry deleted: KDX.CFG rewritten in
                the clusters it holds, ended by a Ctrl+Z and cut
    in-place-first
                a full disk, the first entry deleted: the rewrite in place
                moves every line, so while it is cut short KDX.CFG is part
                new, part old (there was no room for a copy); checked only
                to go from the old table to the new and never back

The recording is checked first: the image rebuilt from the original and
every write recorded must be the image DOSBox left."""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import key_script  # noqa: E402

CTRL_Z = b"\x1a"
SAVE_NAMES = re.compile(r"^KDXSAVE([0-9A-Z])\.(NEW|OLD)$")


def run(*command, check=True, **kwargs):
    return subprocess.run(command, check=check, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, **kwargs)


def config(count, first=0):
    """`count` entries of 67 bytes each, as faults_test.sh's fixture."""
    return b"".join(b"%-65s\r\n" % (b"E%02d  C:\\VIEW\\VIEW%02d.EXE ~" % (n, n))
                    for n in range(first, first + count))


def keys_file(path, tokens):
    out = bytearray()
    for token in tokens:
        if token.startswith("="):
            for character in token[1:]:
                out += bytes([ord(character), key_script.scan_of(character)])
        else:
            out += bytes(key_script.NAMED[token])
    with open(path, "wb") as script:
        script.write(out)


ADD = ["INS", "=htm", "=LYNX.EXE ~", "ENTER", "ESC", "=y", "ENTER"]
DELETE_FIRST = ["DEL", "=y", "ENTER", "ESC", "=y", "ENTER"]
DELETE_LAST = ["END"] + DELETE_FIRST
HTM = b"%-65s\r\n" % b"HTM  LYNX.EXE ~"

# name: (entries, keys, the new table, a full disk, every state old or new)
SAVES = {
    "grow": (20, ADD, config(20) + HTM, False, True),
    "shrink": (23, DELETE_FIRST, config(22, 1), False, True),
    "in-place": (23, DELETE_LAST, config(22), True, True),
    "in-place-first": (23, DELETE_FIRST, config(22, 1), True, False),
}


def free_bytes(image):
    listing = run("mdir", "-i", image, "::/").stdout.decode()
    return int(re.sub(r"\D", "", re.search(r"([\d ]+) bytes free", listing).group(1)))


def make_image(work, entries, full, program):
    image = os.path.join(work, "a.img")
    run("mkfs.fat", "-C", "-s", "1", "-r", "64", image, "160")
    with open(os.path.join(work, "old"), "wb") as old:
        old.write(config(entries))
    run("mcopy", "-i", image, program, "::/KDXTEST.EXE")
    run("mcopy", "-i", image, os.path.join(work, "old"), "::/KDX.CFG")
    if full:
        with open(os.path.join(work, "FILLER"), "wb") as filler:
            filler.write(bytes(free_bytes(image)))
        run("mcopy", "-i", image, os.path.join(work, "FILLER"), "::/FILLER")
    return image


# ---------------------------------------------------------------- recording

CALL = re.compile(r"^(\d+ +)?(\w+)\((.*)\) += (-?\d+|0x[0-9a-f]+)")


def joined_calls(trace):
    """The trace's calls, each on one line: a call another thread cut in
    two ("<unfinished ...>", "<... NAME resumed>") is put back together."""
    pending = {}
    for line in trace:
        line = line.rstrip("\n")
        pid = line.split(" ", 1)[0]
        if line.endswith("<unfinished ...>"):
            pending[pid] = line[:-len("<unfinished ...>")].rstrip()
            continue
        resumed = re.match(r"^(\d+) +<\.\.\. \w+ resumed>(.*)$", line)
        if resumed:
            line = pending.pop(pid, "") + resumed.group(2)
        yield line


def unescape(text):
    return bytes(int(h, 16) for h in re.findall(r"\\x([0-9a-f]{2})", text))


def recorded_writes(trace_path, image):
    """[(offset, bytes)] of every write to `image`, in order."""
    real = os.path.realpath(image)
    offsets = {}  # fd of the image -> the file offset
    writes = []
    with open(trace_path) as trace:
        for line in joined_calls(trace):
            call = CALL.match(line)
            if not call:
                continue
            name, args, result = call.group(2), call.group(3), int(call.group(4), 0)
            fd_match = re.match(r"(-?\d+)", args)
            fd = int(fd_match.group(1)) if fd_match else None
            if name in ("open", "openat"):
                path = re.search(r'"((?:[^"\\]|\\.)*)"', args)
                path = unescape(path.group(1)).decode() if path and "\\x" in path.group(1) \
                    else (path.group(1) if path else "")
                if result >= 0:
                    offsets.pop(result, None)
                    if os.path.realpath(path) == real:
                        offsets[result] = 0
            elif fd not in offsets or result < 0:
                continue
            elif name == "close":
                del offsets[fd]
            elif name in ("lseek", "_llseek"):
                offsets[fd] = result
            elif name == "read":
                offsets[fd] += result
            elif name in ("write", "pwrite64"):
                data = unescape(re.match(r'\d+, "((?:[^"\\]|\\.)*)"', args).group(1))
                if len(data) < result:
                    raise SystemExit("power failure: a write's bytes were cut in the trace")
                if name == "write":
                    writes.append((offsets[fd], data[:result]))
                    offsets[fd] += result
                else:
                    writes.append((int(args.rsplit(",", 1)[1]), data[:result]))
            elif name in ("pread64", "readv", "writev", "dup", "dup2", "dup3", "fcntl", "mmap"):
                raise SystemExit("power failure: %s on the image, which this recording "
                                 "does not follow" % name)
    return writes


def record_save(work, save, program):
    entries, keys, _, full, _ = SAVES[save]
    image = make_image(work, entries, full, program)
    drive = os.path.join(work, "c")
    os.makedirs(drive)
    keys_file(os.path.join(drive, "KEYS.SCR"), keys)
    conf = os.path.join(work, "dosbox.conf")
    run("bash", "-c", 'source "$1"; dosbox_write_conf vgaonly "$2"', "conf",
        os.path.join(HERE, "dosbox_lib.sh"), conf)
    with open(conf, "a") as autoexec:
        autoexec.write('mount c "%s"\nc:\nimgmount a "%s" -t floppy\nA:\\KDXTEST\nexit\n'
                       % (drive, image))
    shutil.copy(image, os.path.join(work, "before.img"))
    trace = os.path.join(work, "trace")
    environment = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    run("timeout", "180", "strace", "-f", "-qq", "-o", trace, "-xx", "-s", "1048576",
        "-e", "trace=open,openat,close,lseek,read,write,pwrite64,pread64,readv,writev,"
        "dup,dup2,dup3", "-e", "raw=read,pread64,readv", "dosbox", "-conf", conf,
        env=environment, stdin=subprocess.DEVNULL)
    with open(os.path.join(work, "before.img"), "rb") as before:
        original = before.read()
    writes = recorded_writes(trace, image)
    rebuilt = bytearray(original)
    for offset, data in writes:
        rebuilt[offset:offset + len(data)] = data
    with open(image, "rb") as after:
        if bytes(rebuilt) != after.read():
            raise SystemExit("power failure: %s: the writes recorded do not make the image "
                             "DOSBox left" % save)
    if not writes:
        raise SystemExit("power failure: %s: no write to the image was recorded" % save)
    return original, writes


# ---------------------------------------------------------------- recovery

def names(image):
    listing = run("mdir", "-a", "-b", "-i", image, "::/").stdout.decode()
    return {line.strip()[3:].rstrip("/") for line in listing.splitlines()
            if line.startswith("::/")}


def file_bytes(image, name, work):
    copy = os.path.join(work, "got")
    if os.path.exists(copy):
        os.remove(copy)
    run("mcopy", "-n", "-i", image, "::/" + name, copy)
    with open(copy, "rb") as got:
        return got.read()


def recover(image, work):
    """README's steps after a power failure: the disk checker (on an image
    it must come first: mtools' mdel, unlike DOS's DEL, does not stop at a
    cluster already freed, so deleting the second of two names that shared
    clusters breaks the FAT), then by the names found. Returns the steps
    taken, in words."""
    steps = []
    checked = run("fsck.fat", "-a", image, check=False)
    if checked.returncode not in (0, 1):
        raise RuntimeError("fsck.fat -a: %s" % checked.stdout.decode(errors="replace"))
    if checked.returncode == 1:
        steps.append("fsck.fat -a mended")
    found = names(image)
    saves = sorted(name for name in found if SAVE_NAMES.match(name))
    if not saves:
        return steps
    size = len(file_bytes(image, "KDX.CFG", work)) if "KDX.CFG" in found else None
    pairs = {SAVE_NAMES.match(name).group(2) for name in saves}
    if size:
        # A whole table: made a file of its own before anything is deleted.
        copy = os.path.join(work, "copy")
        with open(copy, "wb") as out:
            out.write(file_bytes(image, "KDX.CFG", work))
        run("mcopy", "-i", image, copy, "::/KDXCOPY.CFG")
        run("mdel", "-i", image, "::/KDX.CFG", *("::/" + name for name in saves))
        run("mren", "-i", image, "::/KDXCOPY.CFG", "::/KDX.CFG")
        steps.append("copy KDX.CFG, delete it and " + " ".join(saves) + ", rename the copy")
    elif pairs == {"NEW", "OLD"}:
        new = next(name for name in saves if name.endswith(".NEW"))
        old = next(name for name in saves if name.endswith(".OLD"))
        if size == 0:
            run("mdel", "-i", image, "::/KDX.CFG")
        run("mren", "-i", image, "::/" + new, "::/KDX.CFG")
        run("mdel", "-i", image, "::/" + old)
        steps.append(("delete the empty KDX.CFG, " if size == 0 else "") +
                     "rename %s to KDX.CFG, delete %s" % (new, old))
    else:
        run("mdel", "-i", image, *("::/" + name for name in saves))
        steps.append("delete " + " ".join(saves))
    return steps


def dos_recover(image, work):
    """README's steps for KDX.CFG and the save's names found beside it, done
    by DOS in DOSBox with no disk checker before them: the copy first."""
    saves = sorted(name for name in names(image) if SAVE_NAMES.match(name))
    drive = os.path.join(work, "steps")
    os.makedirs(drive, exist_ok=True)
    conf = os.path.join(work, "steps.conf")
    run("bash", "-c", 'source "$1"; dosbox_write_conf vgaonly "$2"', "conf",
        os.path.join(HERE, "dosbox_lib.sh"), conf)
    steps = ["COPY KDX.CFG KDXCOPY.CFG", "DEL KDX.CFG"] + ["DEL " + name for name in saves] + \
        ["REN KDXCOPY.CFG KDX.CFG"]
    with open(conf, "a") as autoexec:
        autoexec.write('mount c "%s"\nimgmount a "%s" -t floppy\nA:\n%s\nexit\n'
                       % (drive, image, "\n".join(steps)))
    environment = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    run("timeout", "60", "dosbox", "-conf", conf, env=environment, stdin=subprocess.DEVNULL)


def table_of(image, work):
    """KDX.CFG as its readers read it (up to its first Ctrl+Z), or None."""
    if "KDX.CFG" not in names(image):
        return None
    return file_bytes(image, "KDX.CFG", work).split(CTRL_Z)[0]


def clean(image):
    report = run("fsck.fat", "-n", image, check=False).stdout.decode(errors="replace")
    return len(report.strip().splitlines()) == 2, report


def check_save(save, program, wanted_states, work, verbose=False):
    entries, _, new_table, _, strict = SAVES[save]
    original, writes = record_save(work, save, program)
    old_table = config(entries)
    total = len(writes) + 1
    if wanted_states <= 0 or wanted_states >= total:
        picked = list(range(total))
    else:
        picked = sorted({round(i * (total - 1) / (wanted_states - 1))
                         for i in range(wanted_states)})
    image = os.path.join(work, "state.img")
    # Every state where two names share clusters is checked, whatever N.
    state = bytearray(original)
    for k in range(total):
        if k:
            offset, data = writes[k - 1]
            state[offset:offset + len(data)] = data
        with open(image, "wb") as out:
            out.write(state)
        if "share clusters" in clean(image)[1]:
            picked.append(k)
    picked = sorted(set(picked))
    state = bytearray(original)
    applied = 0
    tally = {"as found": 0, "recovered": 0, "part new": 0, "shared": 0}
    failures = []
    order = []
    for k in picked:
        while applied < k:
            offset, data = writes[applied]
            state[offset:offset + len(data)] = data
            applied += 1
        with open(image, "wb") as out:
            out.write(state)
        found_clean, found_report = clean(image)
        found_names = names(image)
        # Two names of the same clusters, as a rename leaves them for an
        # instant: the steps without a checker (on DOS, in DOSBox) must
        # keep the table whole too.
        shared_problem = None
        if "share clusters" in found_report and "KDX.CFG" in found_names:
            tally["shared"] += 1
            unchecked = image + ".unchecked"
            shutil.copy(image, unchecked)
            dos_recover(unchecked, work)
            unchecked_table = table_of(unchecked, work)
            unchecked_clean, report = clean(unchecked)
            if unchecked_table not in (old_table, new_table) or not unchecked_clean:
                shared_problem = "the steps on DOS without a checker give KDX.CFG %s%s" % (
                    "none" if unchecked_table is None else "of %d bytes" % len(unchecked_table),
                    "" if unchecked_clean else ", fsck.fat -n: " + " ".join(report.split())[:200])
        as_found = found_clean and not any(SAVE_NAMES.match(n) for n in found_names)
        try:
            steps = recover(image, work)
            table = table_of(image, work)
        except (RuntimeError, subprocess.CalledProcessError) as error:
            output = getattr(error, "stdout", b"") or b""
            failures.append("state %d (names %s): the recovery or the read of KDX.CFG failed: "
                            "%s %s" % (k, " ".join(sorted(found_names)), error,
                                       " ".join(output.decode(errors="replace").split())[:200]))
            continue
        is_clean, report = clean(image)
        left = sorted(n for n in names(image) if SAVE_NAMES.match(n))
        what = "old" if table == old_table else "new" if table == new_table else "neither"
        order.append(what)
        problem = None
        if not is_clean:
            problem = "fsck.fat -n after the recovery: " + " ".join(report.split())[:300]
        elif left:
            problem = "left over after the recovery: " + " ".join(left)
        elif shared_problem:
            problem = shared_problem
        elif what == "neither" and strict:
            problem = "KDX.CFG is %s" % ("missing" if table is None else
                                         "neither table (%d bytes)" % len(table))

        if verbose:
            print("  %s state %d: found %s%s; %s; KDX.CFG %s" % (
                save, k, " ".join(sorted(found_names)), "" if found_clean else " (fsck.fat -n unclean)",
                "; ".join(steps) or "nothing to do", what))
        if problem:
            failures.append("state %d of %d (names %s; %s): %s" % (
                k, total - 1, " ".join(sorted(found_names)), "; ".join(steps) or "nothing to do",
                problem))
        elif what == "neither":
            tally["part new"] += 1
        elif as_found and not steps:
            tally["as found"] += 1
        else:
            tally["recovered"] += 1
    if not strict:
        # Old, then part new, then new to the end: never back.
        text = "".join({"old": "o", "new": "n", "neither": "e"}[w] for w in order)
        if not re.fullmatch(r"o+e*n+", text):
            failures.append("the states do not go from the old table to the new and stay "
                            "there: %s (o old, e part new, n new)" % text)
    return total, len(picked), tally, failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True, help="the DOS test build (KDXTEST)")
    parser.add_argument("--states", type=int, default=0,
                        help="states checked per save, spread evenly (0: every one)")
    parser.add_argument("--saves", default="grow,shrink,in-place")
    parser.add_argument("--verbose", action="store_true", help="every state, its names and steps")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    status = 0
    for save in args.saves.split(","):
        if save not in SAVES:
            raise SystemExit("power failure: no save %r (%s)" % (save, ", ".join(SAVES)))
        work = tempfile.mkdtemp(prefix="power-failure-")
        try:
            total, checked, tally, failures = check_save(save, program, args.states, work,
                                                         args.verbose)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        for failure in failures:
            print("FAIL: %s: %s" % (save, failure))
        print("%s: %s: %d writes, %d states, %d checked: %d with KDX.CFG whole as found, %d "
              "whole after the recovery (%d with two names of the same clusters, also "
              "recovered on DOS without a checker)%s; %d failed" % (
                  "ok" if not failures else "FAIL", save, total - 1, total, checked,
                  tally["as found"], tally["recovered"], tally["shared"],
                  ", %d part new (a rewrite in place cut short)" % tally["part new"]
                  if tally["part new"] else "", len(failures)))
        status = status or (1 if failures else 0)
    return status


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The first page that differs between two page dumps (pc/dos/page_dump.h:
a 4-byte header of the cursor, then 25 rows of 80 cells), shown side by side
with the first byte that differs.

    page_diff.py DOS_DUMP HOST_DUMP

Prints nothing when the dumps are the same."""
import sys

PAGE_BYTES = 4004


def describe(a, b, names=("DOS", "host")):
    """The lines that show the first differing page of dumps a and b, or []."""
    lines = []
    for n in range(max(len(a), len(b)) // PAGE_BYTES + 1):
        x, y = a[n * PAGE_BYTES:(n + 1) * PAGE_BYTES], b[n * PAGE_BYTES:(n + 1) * PAGE_BYTES]
        if x == y:
            continue
        lines.append("first difference in the page of key wait %d (%s %d bytes, %s %d bytes)"
                     % (n, names[0], len(a), names[1], len(b)))
        for name, d in zip(names, (x, y)):
            if len(d) < 4:
                lines.append("%s: no page" % name)
                continue
            lines.append("%s: cursor row %d column %d, shape %02X%02X" % (name, d[0], d[1], d[3], d[2]))
            for row in range(25):
                cells = d[4 + row * 160:4 + row * 160 + 160]
                lines.append("  |" + "".join(chr(c) if 32 <= c < 127 else "." for c in cells[0::2]) + "|")
        for i in range(min(len(x), len(y))):
            if x[i] != y[i]:
                cell = (i - 4) // 2
                where = ("header byte %d" % i if i < 4 else "row %d, column %d, %s" % (
                    cell // 80 + 1, cell % 80 + 1, "attribute" if (i - 4) % 2 else "character"))
                lines.append("first byte that differs: %d (%s): %s %02X, %s %02X"
                             % (i, where, names[0], x[i], names[1], y[i]))
                break
        break
    return lines


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as first, open(sys.argv[2], "rb") as second:
        print("\n".join(describe(first.read(), second.read())))

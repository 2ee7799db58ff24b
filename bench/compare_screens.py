#!/usr/bin/python3
"""Compares two files of screens written by harness.py --screens: for each
key, whether every cell's character and attributes and the cursor agree."""

import json
import sys


def main():
    before, after = (open(path).read().splitlines() for path in sys.argv[1:3])
    if len(before) != len(after):
        print(f"different runs: {len(before)} screens against {len(after)}")
        return 1
    differing = 0
    for number, (old_line, new_line) in enumerate(zip(before, after)):
        old, new = json.loads(old_line), json.loads(new_line)
        cells = [(row, column, old_cell, new_cell)
                 for row, (old_row, new_row) in enumerate(zip(old["cells"], new["cells"]))
                 for column, (old_cell, new_cell) in enumerate(zip(old_row, new_row))
                 if old_cell != new_cell]
        same_size = len(old["cells"]) == len(new["cells"])
        if cells or old["cursor"] != new["cursor"] or not same_size:
            differing += 1
            print(f"screen {number} (after {old['key']}): {len(cells)} cells differ, "
                  f"cursor {old['cursor']} / {new['cursor']}")
            for row, column, old_cell, new_cell in cells[:5]:
                print(f"  row {row + 1} column {column + 1}: {old_cell} / {new_cell}")
    print(f"{len(before)} screens, {differing} differ")
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())

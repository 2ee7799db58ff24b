#!/usr/bin/env python3
"""Writes a key script: a character byte and a scan byte per key, as a PC
keyboard BIOS gives them (US layout).

    key_script.py FILE TOKEN...

A token is a key of src/keys.h by its name in capitals (ENTER, ESCAPE,
BACKSPACE, INSERT, DELETE, HOME, END, PGUP, PGDN, UP, DOWN, LEFT, RIGHT,
F1, F3, ALTC, ALTR, ...; ESC, BKSP, INS and DEL for short), SPACE, or text
to type, written as =text (each character with its own scan code). The
codes are keys.h's own, read from it, so that the two cannot disagree."""
import os
import re
import sys

KEYS_H = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "keys.h")

SHORT_NAMES = {"ESC": "ESCAPE", "BKSP": "BACKSPACE", "INS": "INSERT", "DEL": "DELETE"}


def read_keys(path=KEYS_H):
    """keys.h's numbers (ScanX, CharX) and its keys (keys::X) by name."""
    with open(path) as header:
        text = header.read()
    numbers = {
        name: int(value, 0)
        for name, value in re.findall(
            r"inline constexpr uint8_t (\w+) = (0x[0-9A-Fa-f]+|\d+);", text)
    }

    def value_of(word):
        return int(word, 0) if word[0].isdigit() else numbers[word]

    keys = {
        name.upper(): (value_of(character), value_of(scan))
        for name, character, scan in re.findall(
            r"inline constexpr KeyPress (\w+)\{(\w+), (\w+)\};", text)
    }
    if not keys or not numbers:
        raise SystemExit("key_script.py: no keys found in %s" % path)
    return numbers, keys


NUMBERS, KEYS = read_keys()
NAMED = dict(KEYS)
NAMED.update({short: KEYS[name] for short, name in SHORT_NAMES.items()})
NAMED["SPACE"] = (ord(" "), NUMBERS["ScanSpace"])

# US keyboard rows: the scan code of the first key, and each unshifted and
# shifted character from there on.
ROWS = [
    (NUMBERS["ScanDigitRow"], "1234567890-=", "!@#$%^&*()_+"),
    (NUMBERS["ScanTopRow"], "qwertyuiop[]", "QWERTYUIOP{}"),
    (NUMBERS["ScanHomeRow"], "asdfghjkl;'`", 'ASDFGHJKL:"~'),
    (NUMBERS["ScanBottomRow"], "\\zxcvbnm,./", "|ZXCVBNM<>?"),
]


def scan_of(character):
    if character == " ":
        return NUMBERS["ScanSpace"]
    for first, plain, shifted in ROWS:
        for text in (plain, shifted):
            if character in text:
                return first + text.index(character)
    raise SystemExit("key_script.py: no key for %r" % character)


def main():
    out = bytearray()
    for token in sys.argv[2:]:
        if token.startswith("="):
            for character in token[1:]:
                out += bytes([ord(character), scan_of(character)])
        elif token in NAMED:
            out += bytes(NAMED[token])
        else:
            raise SystemExit("key_script.py: unknown key %s" % token)
    with open(sys.argv[1], "wb") as script:
        script.write(out)


if __name__ == "__main__":
    main()

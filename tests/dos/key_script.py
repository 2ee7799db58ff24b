#!/usr/bin/env python3
"""Writes a key script: a character byte and a scan byte per key, as a PC
keyboard BIOS gives them (US layout).

    key_script.py FILE TOKEN...

A token is a key name (ENTER ESC TAB BKSP INS DEL HOME END PGUP PGDN UP
DOWN LEFT RIGHT F1 F3 ALTC ALTR SPACE) or text to type, written as =text
(each character with its own scan code). The codes are those of src/keys.h,
read from it, so that the two cannot disagree."""
import os
import re
import sys

KEYS_H = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "keys.h")

# The script's names of the keys of keys.h (keys::Escape is ESC).
SCRIPT_NAMES = {
    "ENTER": "Enter", "ESC": "Escape", "TAB": "Tab", "BKSP": "Backspace",
    "INS": "Insert", "DEL": "Delete", "HOME": "Home", "END": "End", "PGUP": "PgUp",
    "PGDN": "PgDn", "UP": "Up", "DOWN": "Down", "LEFT": "Left", "RIGHT": "Right",
    "F1": "F1", "F3": "F3", "ALTC": "AltC", "ALTR": "AltR",
}


def read_keys(path=KEYS_H):
    """keys.h's numbers (ScanX, CharX) and its keys (keys::X), by name."""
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
        name: (value_of(character), value_of(scan))
        for name, character, scan in re.findall(
            r"inline constexpr KeyPress (\w+)\{(\w+), (\w+)\};", text)
    }
    if not keys or not numbers:
        raise SystemExit("key_script.py: no keys found in %s" % path)
    return numbers, keys


NUMBERS, KEYS = read_keys()
try:
    NAMED = {name: KEYS[key] for name, key in SCRIPT_NAMES.items()}
    NAMED["SPACE"] = (ord(" "), NUMBERS["ScanSpace"])
except KeyError as missing:
    raise SystemExit("key_script.py: keys.h names no %s" % missing)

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

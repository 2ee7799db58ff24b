#!/usr/bin/env python3
"""Writes a key script: a character byte and a scan byte per key, as a PC
keyboard BIOS gives them (US layout).

    key_script.py FILE TOKEN...

A token is a key name (ENTER ESC TAB BKSP INS DEL HOME END PGUP PGDN UP
DOWN LEFT RIGHT F1 F3 ALTC ALTR SPACE) or text to type, written as =text
(each character with its own scan code)."""
import sys

NAMED = {
    "ENTER": (13, 0x1C), "ESC": (27, 0x01), "TAB": (9, 0x0F), "BKSP": (8, 0x0E),
    "SPACE": (32, 0x39), "INS": (0, 0x52), "DEL": (0, 0x53), "HOME": (0, 0x47),
    "END": (0, 0x4F), "PGUP": (0, 0x49), "PGDN": (0, 0x51), "UP": (0, 0x48),
    "DOWN": (0, 0x50), "LEFT": (0, 0x4B), "RIGHT": (0, 0x4D), "F1": (0, 0x3B),
    "F3": (0, 0x3D), "ALTC": (0, 0x2E), "ALTR": (0, 0x13),
}

# US keyboard rows: the scan code of each unshifted and shifted character.
ROWS = [
    (0x02, "1234567890-=", "!@#$%^&*()_+"),
    (0x10, "qwertyuiop[]", "QWERTYUIOP{}"),
    (0x1E, "asdfghjkl;'`", 'ASDFGHJKL:"~'),
    (0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"),
]


def scan_of(character):
    if character == " ":
        return 0x39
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

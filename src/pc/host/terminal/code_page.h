// Code page 437, the PC's character set, as the terminal shows it: a Unicode
// glyph for every byte (or, for a terminal that cannot take UTF-8, an ASCII
// or line-drawing stand-in), and the way back for typed characters.
#pragma once

#include <cstdint>
#include <string>

namespace host::terminal {

// The glyph of `character`. Never a C0 or C1 control: 00h is a blank, 01h
// is ☺, 0Dh is ♪, 7Fh is ⌂, FFh is a no-break space.
char32_t GlyphOf(uint8_t character);

// What a terminal without UTF-8 shows for `character`: the curses
// line-drawing character named by `acsLetter` (its letter in terminfo's acsc,
// as ACS_VLINE is 'x') where there is one, else printable ASCII `ascii`.
struct StandIn {
  char ascii;
  char acsLetter;  // 0: none
};
StandIn StandInOf(uint8_t character);

// The code page 437 byte whose glyph is `glyph` (a few look-alikes too, such
// as Greek beta for the sharp s). False when code page 437 has none.
bool CodePageByteOf(char32_t glyph, uint8_t& character);

// True when the locale's character set (LC_CTYPE, as the environment sets
// it) is UTF-8. The terminal is read and written in it, and so are the
// commands' arguments and output.
bool LocaleIsUtf8();

// Text in the locale's character set as code page 437 bytes, each
// character by CodePageByteOf: UTF-8, or in any other locale each byte as
// the character of its number, as typed keys are read. NoCodePageByte:
// code page 437 has no byte for `refused`; NotInLocale: the text holds
// something that is no character of the locale (a broken UTF-8 sequence,
// whose first byte is `refused`). `bytes` holds what came before it.
enum class Conversion { Done, NoCodePageByte, NotInLocale };
Conversion CodePageTextOf(const std::string& text, std::string& bytes, char32_t& refused);

}  // namespace host::terminal

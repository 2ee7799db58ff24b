// Code page 437's tables: the glyph of every byte, the stand-in of every
// byte for a terminal without UTF-8, and the look-alikes a typed character
// is taken for; and the look-ups in them.
#include "pc/host/terminal/code_page.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>

namespace host::terminal {
namespace {

// Indexed by byte value. The first 32 are the glyphs a PC shows for the
// control codes; 00h shows as a blank on a PC too.
constexpr char32_t Glyphs[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00h
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08h
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10h
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18h
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20h
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28h
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30h
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38h
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40h
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48h
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50h
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58h
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60h
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68h
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70h
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78h
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88h
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98h
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8h
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8h
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8h
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8h
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0h
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8h
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8h
};

// Stand-ins for bytes 00h-1Fh, 7Fh and 80h-FFh; 20h-7Eh stand for themselves.
// Line drawing goes to the terminal's own (single) lines where it has them.
constexpr StandIn LowStandIns[32] = {
    {' ', 0},   {'o', 0},   {'o', 0},   {'v', 0},   {'*', '`'}, {'*', 0}, {'*', 0}, {'*', '~'},
    {'#', 0},   {'o', 0},   {'#', 0},   {'m', 0},   {'f', 0},   {'d', 0}, {'d', 0}, {'*', 0},
    {'>', '+'}, {'<', ','}, {'|', 0},   {'!', 0},   {'P', 0},   {'S', 0}, {'_', 0}, {'|', 0},
    {'^', '-'}, {'v', '.'}, {'>', '+'}, {'<', ','}, {'L', 0},   {'-', 0}, {'^', 0}, {'v', 0},
};

constexpr StandIn HighStandIns[128] = {
    // 80h: accented letters and currency signs, as their base letters.
    {'C', 0},
    {'u', 0},
    {'e', 0},
    {'a', 0},
    {'a', 0},
    {'a', 0},
    {'a', 0},
    {'c', 0},
    {'e', 0},
    {'e', 0},
    {'e', 0},
    {'i', 0},
    {'i', 0},
    {'i', 0},
    {'A', 0},
    {'A', 0},
    {'E', 0},
    {'a', 0},
    {'A', 0},
    {'o', 0},
    {'o', 0},
    {'o', 0},
    {'u', 0},
    {'u', 0},
    {'y', 0},
    {'O', 0},
    {'U', 0},
    {'c', 0},
    {'L', '}'},
    {'Y', 0},
    {'P', 0},
    {'f', 0},
    // A0h
    {'a', 0},
    {'i', 0},
    {'o', 0},
    {'u', 0},
    {'n', 0},
    {'N', 0},
    {'a', 0},
    {'o', 0},
    {'?', 0},
    {'-', 0},
    {'-', 0},
    {'%', 0},
    {'%', 0},
    {'!', 0},
    {'<', 0},
    {'>', 0},
    // B0h: shades and lines.
    {'#', 'a'},
    {'#', 'a'},
    {'#', 'a'},
    {'|', 'x'},
    {'+', 'u'},
    {'+', 'u'},
    {'+', 'u'},
    {'+', 'k'},
    {'+', 'k'},
    {'+', 'u'},
    {'|', 'x'},
    {'+', 'k'},
    {'+', 'j'},
    {'+', 'j'},
    {'+', 'j'},
    {'+', 'k'},
    // C0h
    {'+', 'm'},
    {'+', 'v'},
    {'+', 'w'},
    {'+', 't'},
    {'-', 'q'},
    {'+', 'n'},
    {'+', 't'},
    {'+', 't'},
    {'+', 'm'},
    {'+', 'l'},
    {'+', 'v'},
    {'+', 'w'},
    {'+', 't'},
    {'=', 'q'},
    {'+', 'n'},
    {'+', 'v'},
    // D0h
    {'+', 'v'},
    {'+', 'w'},
    {'+', 'w'},
    {'+', 'm'},
    {'+', 'm'},
    {'+', 'l'},
    {'+', 'l'},
    {'+', 'n'},
    {'+', 'n'},
    {'+', 'j'},
    {'+', 'l'},
    {'#', '0'},
    {'#', '0'},
    {'#', '0'},
    {'#', '0'},
    {'#', '0'},
    // E0h: Greek letters and mathematical signs.
    {'a', 0},
    {'B', 0},
    {'G', 0},
    {'p', '{'},
    {'S', 0},
    {'s', 0},
    {'u', 0},
    {'t', 0},
    {'F', 0},
    {'T', 0},
    {'O', 0},
    {'d', 0},
    {'8', 0},
    {'f', 0},
    {'e', 0},
    {'n', 0},
    {'=', 0},
    {'+', 'g'},
    {'>', 'z'},
    {'<', 'y'},
    {'|', 0},
    {'|', 0},
    {'/', 0},
    {'~', 0},
    {'o', 'f'},
    {'.', 0},
    {'.', 0},
    {'v', 0},
    {'n', 0},
    {'2', 0},
    {'#', 0},
    {' ', 0},
};

// Typed characters that look like a code page 437 glyph but are another
// code point.
struct LookAlike {
  char32_t glyph;
  uint8_t character;
};
constexpr LookAlike LookAlikes[] = {
    {0x03B2, 0xE1},  // Greek small beta for the sharp s
    {0x03BC, 0xE6},  // Greek small mu for the micro sign
    {0x2126, 0xEA},  // ohm sign for Greek capital omega
    {0x2211, 0xE4},  // n-ary summation for Greek capital sigma
    {0x2205, 0xED},  // empty set for Greek small phi
    {0x00F8, 0xED},  // o with stroke for Greek small phi
    {0x2208, 0xEE},  // element of for Greek small epsilon
};

}  // namespace

char32_t GlyphOf(uint8_t character) {
  return Glyphs[character];
}

StandIn StandInOf(uint8_t character) {
  if (character < 0x20) return LowStandIns[character];
  if (character == 0x7F) return {'^', 0};
  if (character < 0x80) return {static_cast<char>(character), 0};
  return HighStandIns[character - 0x80];
}

bool CodePageByteOf(char32_t glyph, uint8_t& character) {
  for (int byte = 0; byte < 256; ++byte) {
    // A typed blank is 20h, never the 00h that also shows as one.
    if (byte != 0 && Glyphs[byte] == glyph) {
      character = static_cast<uint8_t>(byte);
      return true;
    }
  }
  for (const LookAlike& lookAlike : LookAlikes) {
    if (lookAlike.glyph == glyph) {
      character = lookAlike.character;
      return true;
    }
  }
  return false;
}

bool LocaleIsUtf8() {
  static bool checked = false;
  static bool utf8 = false;
  if (!checked) {
    setlocale(LC_CTYPE, "");
    utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    checked = true;
  }
  return utf8;
}

Conversion CodePageTextOf(const std::string& text, std::string& bytes, char32_t& refused) {
  bytes.clear();
  const bool utf8 = LocaleIsUtf8();
  for (size_t at = 0; at < text.size();) {
    const uint8_t first = static_cast<uint8_t>(text[at]);
    char32_t glyph = first;
    size_t length = 1;
    if (utf8 && first >= 0x80) {
      // The shortest form only, and no surrogate: what the key decoder takes.
      char32_t least = 0;
      if (first >= 0xC2 && first <= 0xDF) {
        length = 2, glyph = first & 0x1F, least = 0x80;
      } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3, glyph = first & 0x0F, least = 0x800;
      } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4, glyph = first & 0x07, least = 0x10000;
      } else {
        length = 0;
      }
      for (size_t i = 1; length != 0 && i < length; ++i) {
        const uint8_t next = at + i < text.size() ? static_cast<uint8_t>(text[at + i]) : 0;
        if ((next & 0xC0) != 0x80) {
          length = 0;
        } else {
          glyph = (glyph << 6) | (next & 0x3F);
        }
      }
      if (length == 0 || glyph < least || (glyph >= 0xD800 && glyph <= 0xDFFF) ||
          glyph > 0x10FFFF) {
        refused = first;
        return Conversion::NotInLocale;
      }
    }
    uint8_t character;
    if (!CodePageByteOf(glyph, character)) {
      refused = glyph;
      return Conversion::NoCodePageByte;
    }
    bytes += static_cast<char>(character);
    at += length;
  }
  return Conversion::Done;
}

}  // namespace host::terminal

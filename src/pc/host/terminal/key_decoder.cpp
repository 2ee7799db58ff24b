// The key decoder: the scan codes of the extended keys alone and with
// Shift, Ctrl or Alt, the numbers and letters terminals send for them, and
// the decoding of one keystroke's bytes (Escape, CSI and SS3 sequences, the
// answers to the Meta mode requests, control bytes, typed characters in
// UTF-8 or Latin-1).
#include "pc/host/terminal/key_decoder.h"

#include "pc/host/terminal/code_page.h"
#include "pc/ibm_pc.h"

namespace host::terminal {
namespace {

// The scan codes a PC keyboard BIOS gives an extended key alone and with
// Shift, Ctrl or Alt held (character code 0 in each case).
struct ExtendedKey {
  uint8_t plain, shift, ctrl, alt;
};

constexpr ExtendedKey Home{ScanHome, ScanHome, ScanCtrlHome, ScanAltHome};
constexpr ExtendedKey Up{ScanUp, ScanUp, ScanCtrlUp, ScanAltUp};
constexpr ExtendedKey PgUp{ScanPgUp, ScanPgUp, ScanCtrlPgUp, ScanAltPgUp};
constexpr ExtendedKey Left{ScanLeft, ScanLeft, ScanCtrlLeft, ScanAltLeft};
constexpr ExtendedKey Right{ScanRight, ScanRight, ScanCtrlRight, ScanAltRight};
constexpr ExtendedKey End{ScanEnd, ScanEnd, ScanCtrlEnd, ScanAltEnd};
constexpr ExtendedKey Down{ScanDown, ScanDown, ScanCtrlDown, ScanAltDown};
constexpr ExtendedKey PgDn{ScanPgDn, ScanPgDn, ScanCtrlPgDn, ScanAltPgDn};
constexpr ExtendedKey Insert{ScanInsert, ScanInsert, ScanCtrlInsert, ScanAltInsert};
constexpr ExtendedKey Delete{ScanDelete, ScanDelete, ScanCtrlDelete, ScanAltDelete};

// F1 to F10: the n-th of each run of ten.
constexpr ExtendedKey FunctionKey(uint8_t n) {
  return {static_cast<uint8_t>(ScanF1 + n), static_cast<uint8_t>(ScanShiftF1 + n),
          static_cast<uint8_t>(ScanCtrlF1 + n), static_cast<uint8_t>(ScanAltF1 + n)};
}

// F1 to F12.
constexpr ExtendedKey FunctionKeys[12] = {
    FunctionKey(0),
    FunctionKey(1),
    FunctionKey(2),
    FunctionKey(3),
    FunctionKey(4),
    FunctionKey(5),
    FunctionKey(6),
    FunctionKey(7),
    FunctionKey(8),
    FunctionKey(9),
    {ScanF11, ScanShiftF11, ScanCtrlF11, ScanAltF11},
    {ScanF12, ScanShiftF12, ScanCtrlF12, ScanAltF12},
};

// The keys of VT220-style "CSI number ~" sequences (7 and 8 are rxvt's Home
// and End), and of the letters that end a sequence after CSI and SS3 alike.
struct NumberedKey {
  int number;
  ExtendedKey key;
};
constexpr NumberedKey TildeKeys[] = {
    {1, Home},
    {7, Home},
    {2, Insert},
    {3, Delete},
    {4, End},
    {8, End},
    {5, PgUp},
    {6, PgDn},
    {11, FunctionKeys[0]},
    {12, FunctionKeys[1]},
    {13, FunctionKeys[2]},
    {14, FunctionKeys[3]},
    {15, FunctionKeys[4]},
    {17, FunctionKeys[5]},
    {18, FunctionKeys[6]},
    {19, FunctionKeys[7]},
    {20, FunctionKeys[8]},
    {21, FunctionKeys[9]},
    {23, FunctionKeys[10]},
    {24, FunctionKeys[11]},
};
constexpr NumberedKey LetterKeys[] = {
    {'A', Up},
    {'B', Down},
    {'C', Right},
    {'D', Left},
    {'H', Home},
    {'F', End},
    {'P', FunctionKeys[0]},
    {'Q', FunctionKeys[1]},
    {'R', FunctionKeys[2]},
    {'S', FunctionKeys[3]},
};

template <size_t Count>
bool FindKey(const NumberedKey (&table)[Count], int number, ExtendedKey& key) {
  for (const NumberedKey& entry : table) {
    if (entry.number == number) {
      key = entry.key;
      return true;
    }
  }
  return false;
}

// `modifier` is the xterm parameter: 1 plus 1 for Shift, 2 for Alt, 4 for
// Ctrl, 8 for Meta. Alt wins over Ctrl, Ctrl over Shift, as in the BIOS.
KeyPress Extended(const ExtendedKey& key, int modifier) {
  int held = modifier > 1 ? modifier - 1 : 0;
  uint8_t scan = key.plain;
  if (held & (2 | 8)) {
    scan = key.alt;
  } else if (held & 4) {
    scan = key.ctrl;
  } else if (held & 1) {
    scan = key.shift;
  }
  return {0, scan};
}

constexpr KeyPress Escape = keys::Escape;
constexpr KeyPress Enter = keys::Enter;

// Alt with a character key gives that key's scan code; the digit row's keys
// (1 to 0, - and =) have codes of their own, from ScanAltDigitRow.
bool AltKey(uint8_t character, KeyPress& key) {
  if (character >= 'A' && character <= 'Z') character = static_cast<uint8_t>(character - 'A' + 'a');
  uint8_t scan = ScanCodeOf(character);
  if (scan == 0) return false;
  if (scan >= ScanDigitRow && scan < ScanDigitRow + 12) {
    scan = static_cast<uint8_t>(scan - ScanDigitRow + ScanAltDigitRow);
  }
  key = {0, scan};
  return true;
}

// Control bytes that are not Enter, Tab, Backspace or Escape: Ctrl with a
// letter (01h-1Ah) or with @ \ ] ^ _.
KeyPress ControlKey(uint8_t byte) {
  switch (byte) {
    case 0x00:
      return {0, ScanCodeOf('2')};  // Ctrl+@ is Ctrl+2, which has no character
    case 0x1C:
      return {byte, ScanCodeOf('\\')};
    case 0x1D:
      return {byte, ScanCodeOf(']')};
    case 0x1E:
      return {byte, ScanCodeOf('6')};
    case 0x1F:
      return {byte, ScanCodeOf('-')};
    default:
      return {byte, ScanCodeOf(static_cast<uint8_t>('a' + byte - 1))};
  }
}

bool IsContinuationByte(int byte) {
  return byte >= 0x80 && byte <= 0xBF;
}

}  // namespace

int KeyDecoder::Next(int timeoutMs) {
  if (pending_ != NoByte) {
    int byte = pending_;
    pending_ = NoByte;
    return byte;
  }
  return source_.ReadByte(timeoutMs);
}

bool KeyDecoder::ReadKey(KeyPress& key) {
  int first = Next(-1);
  if (first == NoByte) return false;
  uint8_t byte = static_cast<uint8_t>(first);
  switch (byte) {
    case 0x1B:
      return DecodeEscape(key);
    case 0x0D:
    case 0x0A:
      key = Enter;
      return true;
    case 0x09:
      key = keys::Tab;
      return true;
    case 0x08:
    case 0x7F:
      key = keys::Backspace;
      return true;
    default:
      break;
  }
  if (byte < 0x20) {
    key = ControlKey(byte);
    return true;
  }
  if (byte < 0x7F) {
    key = {byte, ScanCodeOf(byte)};
    return true;
  }
  return DecodeHighByte(byte, key);
}

// After an Escape: nothing more within the timeout is the Escape key; a
// sequence introducer begins a key's sequence; a character is Alt with it.
bool KeyDecoder::DecodeEscape(KeyPress& key) {
  int next = Next(SequenceTimeoutMs);
  if (next == NoByte) {
    key = Escape;
    return true;
  }
  if (next == '[') return DecodeControlSequence(key);
  if (next == 'O') return DecodeSingleShift(key);
  if (next >= 0x20 && next < 0x7F) return AltKey(static_cast<uint8_t>(next), key);
  if (next == 0x7F || next == 0x08) {
    key = {0, ScanBackspace};
    return true;
  }
  if (next == 0x0D || next == 0x0A) {
    key = {0, ScanEnter};
    return true;
  }
  // Anything else begins a key of its own (a second Escape, most often).
  pending_ = next;
  key = Escape;
  return true;
}

// CSI: parameter bytes, intermediate bytes, one final byte. A key is made
// only from the forms terminals send for keys: "CSI letter", "CSI 1;m letter"
// (xterm, m from 2 to 16), "CSI n ~" and "CSI n;m ~" (VT220, xterm, m from 1
// to 16), rxvt's "CSI n $" (Shift), "CSI n ^" (Ctrl) and "CSI n @" (Ctrl and
// Shift), and "CSI Z". Anything else (a report such as a cursor position,
// an empty, zero or out-of-range modifier, a third parameter) is dropped
// whole. The sequence ends at its final byte; a byte that cannot be part of
// a sequence ends it too and is given back as the next keystroke.
bool KeyDecoder::DecodeControlSequence(KeyPress& key) {
  constexpr int MaxModifier = 16;
  int parameters[2] = {0, 0};  // 0: empty or absent (no key number or modifier is 0)
  int count = 0;
  bool privateOrIntermediate = false;
  bool decPrivate = false;  // begins with '?'
  bool dollar = false;      // has the intermediate '$'
  bool leadingZero = false;
  int next = Next(SequenceTimeoutMs);
  if (next == '?') decPrivate = true;
  if (next == NoByte) return AltKey('[', key);
  if (next == '[') {
    // The Linux console's F1 to F5: CSI [ A to CSI [ E.
    int letter = Next(SequenceTimeoutMs);
    if (letter >= 'A' && letter <= 'E') {
      key = Extended(FunctionKeys[letter - 'A'], 1);
      return true;
    }
    if (letter != NoByte && (letter < 0x40 || letter > 0x7E)) pending_ = letter;
    return false;
  }
  // However long, a sequence is read to its end, so that none of it is
  // taken for typed keys.
  for (;; next = Next(SequenceTimeoutMs)) {
    if (next == NoByte) return false;
    if (next >= '0' && next <= '9') {
      if (count == 0) count = 1;
      if (count <= 2) {
        int& value = parameters[count - 1];
        // No terminal writes a number with a leading zero.
        if (value == 0 && next == '0') leadingZero = true;
        if (value < 1000) value = value * 10 + (next - '0');
      }
    } else if (next == ';') {
      if (count == 0) count = 1;
      if (count < 3) ++count;
    } else if ((next == '$' || next == '^' || next == '@') && !privateOrIntermediate &&
               count == 1) {
      if (leadingZero) return false;
      // rxvt's modified keys: the final byte says which modifier.
      ExtendedKey extended;
      if (!FindKey(TildeKeys, parameters[0], extended)) return false;
      key = Extended(extended, next == '$' ? 2 : next == '^' ? 5 : 6);
      return true;
    } else if (next >= 0x20 && next <= 0x3F) {
      privateOrIntermediate = true;  // '?', '<', '>', '=', ':' or an intermediate byte
      if (next == '$') dollar = true;
    } else if (next >= 0x40 && next <= 0x7E) {
      // A report, no key: CSI ? mode ; value $ y answers a mode request.
      if (decPrivate && dollar && next == 'y' && count == 2) {
        TakeModeReport(parameters[0], parameters[1]);
      }
      if (privateOrIntermediate || leadingZero || count > 2) return false;
      int modifier = count == 2 ? parameters[1] : 1;
      ExtendedKey extended;
      if (next == '~') {
        if (!FindKey(TildeKeys, parameters[0], extended)) return false;
        if (modifier < 1 || modifier > MaxModifier) return false;
      } else if (next == 'Z') {
        if (count != 0) return false;
        key = keys::ShiftTab;
        return true;
      } else {
        if (!FindKey(LetterKeys, next, extended)) return false;
        // A letter key carries parameters only with a modifier held, so
        // "CSI 1;1 R", a cursor position report, is no key.
        if (count == 1) return false;
        if (count == 2 && (parameters[0] != 1 || modifier < 2 || modifier > MaxModifier))
          return false;
      }
      key = Extended(extended, modifier);
      return true;
    } else {
      // Not part of any sequence: it ends this one and begins the next key.
      pending_ = next;
      return false;
    }
  }
}

// SS3: one final byte, with arrows, Home, End and F1 to F4 also after one
// modifier digit from 2 to 9 (older xterms); the keypad in application mode.
bool KeyDecoder::DecodeSingleShift(KeyPress& key) {
  int next = Next(SequenceTimeoutMs);
  if (next == NoByte) return AltKey('O', key);
  int modifier = 1;
  int digits = 0;
  while (next >= '0' && next <= '9') {
    modifier = next - '0';
    ++digits;
    next = Next(SequenceTimeoutMs);
  }
  if (next == NoByte) return false;
  if (next < 0x40 || next > 0x7E) {
    pending_ = next;
    return false;
  }
  ExtendedKey extended;
  if (digits > 0) {
    if (digits > 1 || modifier < 2 || !FindKey(LetterKeys, next, extended)) return false;
    key = Extended(extended, modifier);
    return true;
  }
  if (FindKey(LetterKeys, next, extended)) {
    key = Extended(extended, 1);
    return true;
  }
  if (next == 'M') {
    key = Enter;
    return true;
  }
  // The keypad's digits and signs send SS3 p to y, and j k m n o X.
  if (next >= 'p' && next <= 'y') {
    uint8_t digit = static_cast<uint8_t>('0' + (next - 'p'));
    key = {digit, ScanCodeOf(digit)};
    return true;
  }
  uint8_t character = 0;
  switch (next) {
    case 'j':
      character = '*';
      break;
    case 'k':
      character = '+';
      break;
    case 'm':
      character = '-';
      break;
    case 'n':
      character = '.';
      break;
    case 'o':
      character = '/';
      break;
    case 'X':
      character = '=';
      break;
    default:
      return false;
  }
  key = {character, ScanCodeOf(character)};
  return true;
}

// Values 1 and 3 are set (3 for good), 2 and 4 reset; 0, a mode the
// terminal does not know, leaves the answer open.
void KeyDecoder::TakeModeReport(int mode, int value) {
  ModeAnswer answer = ModeAnswer::None;
  if (value == 1 || value == 3) answer = ModeAnswer::Set;
  if (value == 2 || value == 4) answer = ModeAnswer::Reset;
  if (mode == 1034) eighthBitMeta_ = answer;
  if (mode == 1036) escapeMeta_ = answer;
}

// A typed character beyond ASCII: its code page 437 byte, scan code 0, as a
// PC keyboard gives a character entered with Alt and the keypad. One that
// makes no key is counted.
bool KeyDecoder::DecodeHighByte(uint8_t first, KeyPress& key) {
  if (DecodeCharacter(first, key)) return true;
  ++unstorable_;
  return false;
}

bool KeyDecoder::DecodeCharacter(uint8_t first, KeyPress& key) {
  char32_t glyph = first;
  if (utf8_) {
    int continuations;
    char32_t least;
    if (first >= 0xC2 && first <= 0xDF) {
      continuations = 1;
      glyph = first & 0x1F;
      least = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
      continuations = 2;
      glyph = first & 0x0F;
      least = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
      continuations = 3;
      glyph = first & 0x07;
      least = 0x10000;
    } else {
      return false;
    }
    for (int i = 0; i < continuations; ++i) {
      int next = Next(SequenceTimeoutMs);
      if (!IsContinuationByte(next)) {
        if (next != NoByte && (next < 0x80 || next >= 0xC0)) pending_ = next;
        return false;
      }
      glyph = (glyph << 6) | (static_cast<char32_t>(next) & 0x3F);
    }
    if (glyph < least || (glyph >= 0xD800 && glyph <= 0xDFFF) || glyph > 0x10FFFF) return false;
  }
  if (EightBitAlt() && glyph >= 0xA0 && glyph <= 0xFE) {
    return AltKey(static_cast<uint8_t>(glyph - 0x80), key);
  }
  uint8_t character;
  // Bytes below 80h are typed as themselves; a glyph of a control code
  // (☺ is 01h) must not arrive as Ctrl with a letter.
  if (!CodePageByteOf(glyph, character) || character < 0x80) return false;
  key = {character, 0};
  return true;
}

}  // namespace host::terminal

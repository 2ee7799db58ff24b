// Every key the program or the virtual PC names, in one table: the scan
// code and character code a PC keyboard BIOS gives it (INT 16h: AH, AL),
// and the KeyCode the toolkit makes of that pair. A new key is added here.
//
// Freestanding: only <stdint.h>.
#pragma once

#include <stdint.h>

// ------------------------------------------------------------- scan codes

// As INT 16h gives them in AH: the key's place on the US layout, whatever
// Shift or Ctrl add (Alt+C, Ctrl+C and C all give ScanC).
inline constexpr uint8_t ScanEscape = 0x01;
inline constexpr uint8_t ScanDigitRow = 0x02;  // 1 to 0, - and =: 02h to 0Dh
inline constexpr uint8_t ScanBackspace = 0x0E;
inline constexpr uint8_t ScanTab = 0x0F;
inline constexpr uint8_t ScanTopRow = 0x10;  // Q to ]: 10h to 1Bh
inline constexpr uint8_t ScanR = 0x13;
inline constexpr uint8_t ScanEnter = 0x1C;
inline constexpr uint8_t ScanHomeRow = 0x1E;  // A to `: 1Eh to 29h
inline constexpr uint8_t ScanA = 0x1E;
inline constexpr uint8_t ScanBottomRow = 0x2B;  // \ to /: 2Bh to 35h
inline constexpr uint8_t ScanX = 0x2D;
inline constexpr uint8_t ScanC = 0x2E;
inline constexpr uint8_t ScanB = 0x30;
inline constexpr uint8_t ScanSpace = 0x39;
inline constexpr uint8_t ScanF1 = 0x3B;  // F2 to F10 follow, to 44h
inline constexpr uint8_t ScanF3 = 0x3D;
inline constexpr uint8_t ScanHome = 0x47;
inline constexpr uint8_t ScanUp = 0x48;
inline constexpr uint8_t ScanPgUp = 0x49;
inline constexpr uint8_t ScanLeft = 0x4B;
inline constexpr uint8_t ScanRight = 0x4D;
inline constexpr uint8_t ScanEnd = 0x4F;
inline constexpr uint8_t ScanDown = 0x50;
inline constexpr uint8_t ScanPgDn = 0x51;
inline constexpr uint8_t ScanInsert = 0x52;
inline constexpr uint8_t ScanDelete = 0x53;
// F1 to F10 with Shift, Ctrl and Alt: each a run of ten from these.
inline constexpr uint8_t ScanShiftF1 = 0x54;
inline constexpr uint8_t ScanCtrlF1 = 0x5E;
inline constexpr uint8_t ScanAltF1 = 0x68;
// The extended keys with Ctrl.
inline constexpr uint8_t ScanCtrlLeft = 0x73;
inline constexpr uint8_t ScanCtrlRight = 0x74;
inline constexpr uint8_t ScanCtrlEnd = 0x75;
inline constexpr uint8_t ScanCtrlPgDn = 0x76;
inline constexpr uint8_t ScanCtrlHome = 0x77;
// Alt with the digit row's twelve keys: 78h to 83h.
inline constexpr uint8_t ScanAltDigitRow = 0x78;
inline constexpr uint8_t ScanCtrlPgUp = 0x84;
// F11 and F12, alone and with Shift, Ctrl and Alt.
inline constexpr uint8_t ScanF11 = 0x85;
inline constexpr uint8_t ScanF12 = 0x86;
inline constexpr uint8_t ScanShiftF11 = 0x87;
inline constexpr uint8_t ScanShiftF12 = 0x88;
inline constexpr uint8_t ScanCtrlF11 = 0x89;
inline constexpr uint8_t ScanCtrlF12 = 0x8A;
inline constexpr uint8_t ScanAltF11 = 0x8B;
inline constexpr uint8_t ScanAltF12 = 0x8C;
inline constexpr uint8_t ScanCtrlUp = 0x8D;
inline constexpr uint8_t ScanCtrlDown = 0x91;
inline constexpr uint8_t ScanCtrlInsert = 0x92;
inline constexpr uint8_t ScanCtrlDelete = 0x93;
// The extended keys with Alt.
inline constexpr uint8_t ScanAltHome = 0x97;
inline constexpr uint8_t ScanAltUp = 0x98;
inline constexpr uint8_t ScanAltPgUp = 0x99;
inline constexpr uint8_t ScanAltLeft = 0x9B;
inline constexpr uint8_t ScanAltRight = 0x9D;
inline constexpr uint8_t ScanAltEnd = 0x9F;
inline constexpr uint8_t ScanAltDown = 0xA0;
inline constexpr uint8_t ScanAltPgDn = 0xA1;
inline constexpr uint8_t ScanAltInsert = 0xA2;
inline constexpr uint8_t ScanAltDelete = 0xA3;

// -------------------------------------------------------- character codes

// Of the keys that have one, as INT 16h gives them in AL.
inline constexpr uint8_t CharBackspace = 8;
inline constexpr uint8_t CharTab = 9;
inline constexpr uint8_t CharEnter = 13;
inline constexpr uint8_t CharEscape = 27;

// ------------------------------------------------------------------ keys

// A key as INT 16h gives it.
struct KeyPress {
  uint8_t character;
  uint8_t scan;
};

// A key as the toolkit returns it: a character code 1 to 255, or the
// negative of an extended key's scan code (Insert -82, F1 -59, ...), or 0
// for a key with both codes 0 (Ctrl+Break).
typedef int16_t KeyCode;

inline constexpr KeyCode KeyCodeOf(KeyPress key) {
  return key.character != 0 ? static_cast<KeyCode>(key.character) : static_cast<KeyCode>(-key.scan);
}

namespace keys {
inline constexpr KeyPress Enter{CharEnter, ScanEnter};
inline constexpr KeyPress Escape{CharEscape, ScanEscape};
inline constexpr KeyPress Backspace{CharBackspace, ScanBackspace};
inline constexpr KeyPress Tab{CharTab, ScanTab};
inline constexpr KeyPress ShiftTab{0, ScanTab};
inline constexpr KeyPress Up{0, ScanUp};
inline constexpr KeyPress Down{0, ScanDown};
inline constexpr KeyPress Left{0, ScanLeft};
inline constexpr KeyPress Right{0, ScanRight};
inline constexpr KeyPress Home{0, ScanHome};
inline constexpr KeyPress End{0, ScanEnd};
inline constexpr KeyPress PgUp{0, ScanPgUp};
inline constexpr KeyPress PgDn{0, ScanPgDn};
inline constexpr KeyPress Insert{0, ScanInsert};
inline constexpr KeyPress Delete{0, ScanDelete};
inline constexpr KeyPress F1{0, ScanF1};
inline constexpr KeyPress F3{0, ScanF3};
inline constexpr KeyPress AltC{0, ScanC};
inline constexpr KeyPress AltR{0, ScanR};
inline constexpr KeyPress AltX{0, ScanX};
inline constexpr KeyPress CtrlA{1, ScanA};
inline constexpr KeyPress CtrlB{2, ScanB};
inline constexpr KeyPress CtrlHome{0, ScanCtrlHome};
inline constexpr KeyPress CtrlBreak{0, 0};
}  // namespace keys

// The encoding, pinned to the numbers the editor dispatches on.
static_assert(KeyCodeOf(keys::Insert) == -82 && KeyCodeOf(keys::F1) == -59, "extended keys");
static_assert(KeyCodeOf(keys::Enter) == 13 && KeyCodeOf(keys::CtrlBreak) == 0, "the others");

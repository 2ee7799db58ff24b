// The names of the IBM PC and MS-DOS as the program speaks to them: interrupt
// and function numbers, the BIOS data area, display memory and its ports, and
// (from keys.h) the keyboard's scan and character codes. The core, the
// virtual PC and the DOS platform all take the machine's numbers from here.
//
// Freestanding: only <stdint.h> and keys.h.
#pragma once

#include <stdint.h>

#include "keys.h"

// -------------------------------------------------------------- interrupts

inline constexpr uint8_t VideoInterrupt = 0x10;
inline constexpr uint8_t KeyboardInterrupt = 0x16;
inline constexpr uint8_t DosInterrupt = 0x21;
inline constexpr uint8_t TerminateInterrupt = 0x22;  // the address a process ends at
inline constexpr uint8_t CriticalErrorInterrupt = 0x24;

// The interrupt vector table in segment 0000h: a far address per
// interrupt, its offset word first, then its segment word.
inline constexpr uint16_t VectorTableSegment = 0x0000;
inline constexpr uint16_t VectorOffsetAt(uint8_t number) {
  return static_cast<uint16_t>(number * 4);
}
inline constexpr uint16_t VectorSegmentAt(uint8_t number) {
  return static_cast<uint16_t>(number * 4 + 2);
}

// INT 10h, function in AH.
inline constexpr uint8_t VideoSetCursorShape = 0x01;
inline constexpr uint8_t VideoSetCursorPosition = 0x02;
inline constexpr uint8_t VideoReadCursor = 0x03;
inline constexpr uint8_t VideoSetMode = 0x00;
inline constexpr uint8_t VideoGetMode = 0x0F;
inline constexpr uint8_t VideoAlternateSelect = 0x12;  // with BL = VideoEgaInformation
inline constexpr uint8_t VideoEgaInformation = 0x10;
inline constexpr uint8_t VideoDisplayCombination = 0x1A;  // with AL = 00h: read it

// INT 16h, function in AH.
inline constexpr uint8_t KeyboardReadKey = 0x00;

// INT 21h, function in AH.
inline constexpr uint8_t DosCurrentDrive = 0x19;
inline constexpr uint8_t DosSetTransferArea = 0x1A;
inline constexpr uint8_t DosSetVector = 0x25;
inline constexpr uint8_t DosGetVersion = 0x30;
inline constexpr uint8_t DosGetVector = 0x35;
inline constexpr uint8_t DosFreeSpace = 0x36;
inline constexpr uint8_t DosCreateFile = 0x3C;
inline constexpr uint8_t DosOpenFile = 0x3D;
inline constexpr uint8_t DosCloseFile = 0x3E;
inline constexpr uint8_t DosReadFile = 0x3F;
inline constexpr uint8_t DosWriteFile = 0x40;
inline constexpr uint8_t DosDeleteFile = 0x41;
inline constexpr uint8_t DosMoveFilePointer = 0x42;
inline constexpr uint8_t DosFileAttributes = 0x43;
inline constexpr uint8_t DosCurrentDirectory = 0x47;
inline constexpr uint8_t DosResizeMemory = 0x4A;
inline constexpr uint8_t DosEndProcess = 0x4C;
inline constexpr uint8_t DosFindFirst = 0x4E;
inline constexpr uint8_t DosRenameFile = 0x56;
inline constexpr uint8_t DosFileDateTime = 0x57;
inline constexpr uint8_t DosCreateNewFile = 0x5B;
inline constexpr uint8_t DosGetPsp = 0x62;
inline constexpr uint8_t DosCommitFile = 0x68;

// INT 21h's sub-functions in AL: the access mode of 3Dh, the origin of 42h,
// get or set of 43h and 57h.
inline constexpr uint8_t OpenForReading = 0x00;
inline constexpr uint8_t OpenForWriting = 0x01;
inline constexpr uint8_t MoveFromStart = 0x00;
inline constexpr uint8_t MoveFromEnd = 0x02;
inline constexpr uint8_t GetAttributes = 0x00;
inline constexpr uint8_t GetDateTime = 0x00;

// INT 21h 36h answers AX = FFFFh for a drive that does not exist.
inline constexpr uint16_t FreeSpaceNoDrive = 0xFFFF;

// The critical-error handler (INT 24h). AH on entry: what went wrong where
// and which answers are allowed; DI: the error code; the answer in AL.
inline constexpr uint8_t CriticalIgnoreAllowed = 0x20;
inline constexpr uint8_t CriticalRetryAllowed = 0x10;
inline constexpr uint8_t CriticalFailAllowed = 0x08;
inline constexpr uint8_t CriticalDirectoryArea = 0x04;  // bits 2-1: 01 FAT, 10 directory, 11 data
inline constexpr uint16_t CriticalDriveNotReady = 0x02;
inline constexpr uint8_t CriticalIgnore = 0;
inline constexpr uint8_t CriticalRetry = 1;
inline constexpr uint8_t CriticalAbort = 2;
inline constexpr uint8_t CriticalFail = 3;

// File attribute bits (find-first, INT 21h 43h).
inline constexpr uint8_t AttributeReadOnly = 0x01;
inline constexpr uint8_t AttributeHidden = 0x02;
inline constexpr uint8_t AttributeSystem = 0x04;
inline constexpr uint8_t AttributeDirectory = 0x10;
inline constexpr uint8_t AttributeArchive = 0x20;

// The program segment prefix, by offset.
inline constexpr uint16_t PspExitCall = 0x00;            // INT 20h
inline constexpr uint16_t PspMemoryTop = 0x02;           // first segment beyond the program
inline constexpr uint16_t PspSavedVectors = 0x0A;        // INT 22h, 23h, 24h: offset, segment
inline constexpr uint16_t PspEnvironmentSegment = 0x2C;  // of the environment block
inline constexpr uint16_t PspDosCall = 0x50;             // INT 21h, RETF
inline constexpr uint16_t PspFirstFcb = 0x5C;            // drive, then 11 name bytes
inline constexpr uint16_t PspSecondFcb = 0x6C;
inline constexpr uint16_t PspCommandTail = 0x80;  // its length, then its bytes

// The find-first buffer in the disk transfer area, by offset.
inline constexpr uint16_t DtaSearchDrive = 0x00;
inline constexpr uint16_t DtaSearchTemplate = 0x01;  // 11 bytes, name and extension
inline constexpr uint16_t DtaSearchAttribute = 0x0C;
inline constexpr uint16_t DtaAttribute = 0x15;
inline constexpr uint16_t DtaTime = 0x16;
inline constexpr uint16_t DtaDate = 0x18;
inline constexpr uint16_t DtaSize = 0x1A;  // a double word, low word first
inline constexpr uint16_t DtaName = 0x1E;  // ASCIIZ, at most 13 bytes
inline constexpr uint16_t DtaFindSize = 43;

// ----------------------------------------------------- the BIOS data area

inline constexpr uint16_t BiosDataSegment = 0x0040;
inline constexpr uint16_t BdaEquipment = 0x10;
inline constexpr uint16_t BdaKeyboardHead = 0x1A;
inline constexpr uint16_t BdaKeyboardTail = 0x1C;
inline constexpr uint16_t BdaKeyboardBuffer = 0x1E;
inline constexpr uint16_t BdaKeyboardBufferEnd = 0x3E;
inline constexpr uint16_t BdaVideoMode = 0x49;
inline constexpr uint16_t BdaColumns = 0x4A;
inline constexpr uint16_t BdaPageSize = 0x4C;
inline constexpr uint16_t BdaPageStart = 0x4E;
inline constexpr uint16_t BdaCursorPositions = 0x50;  // a word per page, row high
inline constexpr uint16_t BdaCursorShape = 0x60;
inline constexpr uint16_t BdaActivePage = 0x62;
inline constexpr uint16_t BdaCrtPort = 0x63;
inline constexpr uint16_t BdaModeControl = 0x65;
inline constexpr uint16_t BdaPalette = 0x66;
inline constexpr uint16_t BdaKeyboardStart = 0x80;
inline constexpr uint16_t BdaKeyboardEnd = 0x82;
inline constexpr uint16_t BdaRows = 0x84;
inline constexpr uint16_t BdaCharacterHeight = 0x85;
inline constexpr uint16_t BdaEgaInfo = 0x87;
inline constexpr uint16_t BdaEgaSwitches = 0x88;
inline constexpr uint16_t BdaVgaInfo = 0x89;
inline constexpr uint16_t BdaDisplayCombination = 0x8A;

// ------------------------------------------------- display memory, ports

inline constexpr uint16_t MonoDisplaySegment = 0xB000;
inline constexpr uint16_t ColourDisplaySegment = 0xB800;
inline constexpr uint16_t MonoCrtPort = 0x3B4;
inline constexpr uint16_t ColourCrtPort = 0x3D4;
inline constexpr uint16_t MonoStatusPort = 0x3BA;
inline constexpr uint16_t ColourStatusPort = 0x3DA;
inline constexpr uint8_t VerticalSyncBit = 0x80;  // of 3BAh on a Hercules card
inline constexpr uint8_t RetraceBit = 0x01;       // of 3DAh: display enable off

// A text page is rows of `columns` cells, each a character byte followed by
// its attribute byte. The byte offset within the page of the cell at row,
// column (from 0); the one rule of the layout, for every reader and writer.
inline constexpr uint16_t TextCellOffset(uint16_t columns, uint16_t row, uint16_t column) {
  return static_cast<uint16_t>((row * columns + column) * 2);
}

// Display codes of INT 10h 1A00h (BL).
inline constexpr uint8_t DisplayVgaMono = 0x07;
inline constexpr uint8_t DisplayVgaColour = 0x08;
inline constexpr uint8_t DisplayMcgaMono = 0x0B;
inline constexpr uint8_t DisplayMcgaColour = 0x0C;

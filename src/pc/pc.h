// The machine as the editor, the toolkit and the services see it: BIOS and
// DOS interrupts, far memory, I/O ports, the interrupt flag, the runtime's
// file support and the end of the process. Two implementations exist: the
// virtual PC of the host build (pc/host/) and, later, the real thing (pc/dos/).
// Nothing else in the core knows which one it runs on.
//
// Freestanding: only <stdint.h> and <stddef.h>.
#pragma once

#include <stddef.h>
#include <stdint.h>

// ---------------------------------------------------------------- registers

// The register set of one interrupt call. Byte halves are read and written
// with the helpers below (AH is HighByte(ax), AL is LowByte(ax), ...).
struct Registers {
  uint16_t ax, bx, cx, dx;
  uint16_t si, di;
  uint16_t ds, es;
  bool carry;  // the carry flag as the service left it
};

inline uint8_t HighByte(uint16_t word) {
  return static_cast<uint8_t>(word >> 8);
}
inline uint8_t LowByte(uint16_t word) {
  return static_cast<uint8_t>(word & 0xFF);
}
inline uint16_t MakeWord(uint8_t high, uint8_t low) {
  return static_cast<uint16_t>((high << 8) | low);
}
inline void SetHighByte(uint16_t& word, uint8_t value) {
  word = MakeWord(value, LowByte(word));
}
inline void SetLowByte(uint16_t& word, uint8_t value) {
  word = MakeWord(HighByte(word), value);
}

// Issues software interrupt `number` with `registers`, which on return hold
// what the BIOS or DOS service left in them, carry flag included.
// The core uses: INT 10h AH=0Fh, AX=1A00h, AX=1210h... (AH=12h BL=10h), AH=01h,
// 02h, 03h; INT 16h AH=00h; INT 21h AH=19h, 1Ah, 25h, 30h, 35h, 47h, 4Eh, 62h.
// The caller sets every register the service reads; others may hold anything.
void Interrupt(uint8_t number, Registers& registers);

// -------------------------------------------------------------- far memory

struct FarAddress {
  uint16_t segment;
  uint16_t offset;
};

// Bytes and little-endian words of the first megabyte, by segment:offset
// (display memory, the BIOS data area at 0040h, the PSP and the environment
// block, the interrupt vector table). A word at offset FFFFh takes its high
// byte from offset 0000h of the same segment, as the 8086 does.
// The platform provides the byte accesses; a word access is two of them,
// low byte first, on every platform.
uint8_t ReadFarByte(uint16_t segment, uint16_t offset);
void WriteFarByte(uint16_t segment, uint16_t offset, uint8_t value);

inline uint16_t ReadFarWord(uint16_t segment, uint16_t offset) {
  uint8_t low = ReadFarByte(segment, offset);
  uint8_t high = ReadFarByte(segment, static_cast<uint16_t>(offset + 1));
  return MakeWord(high, low);
}

inline void WriteFarWord(uint16_t segment, uint16_t offset, uint16_t value) {
  WriteFarByte(segment, offset, LowByte(value));
  WriteFarByte(segment, static_cast<uint16_t>(offset + 1), HighByte(value));
}

// A 256-byte area of far memory owned by the program, for the buffers a DOS
// call reads or writes through a far pointer: the ASCIIZ path of INT 21h 4Eh,
// the 64-byte directory buffer of 47h, the disk transfer area. Its contents
// are the program's between calls; the platform never touches it.
inline constexpr uint16_t TransferAreaSize = 256;
FarAddress TransferArea();

// ------------------------------------------------------ ports and interrupts

// Reads one byte from I/O port `port` (the `in` instruction).
uint8_t ReadPort(uint16_t port);

// Clears and sets the processor's interrupt flag (`cli`, `sti`).
void DisableInterrupts();
void EnableInterrupts();

// ------------------------------------------------- the critical-error handler

// A critical-error (INT 24h) handler: called by DOS, inside the DOS call that
// met the error, with the registers DOS passes to INT 24h (AH: error class
// bits, AL: drive, DI: error code). Returns the answer DOS gets in AL:
// 0 ignore, 1 retry, 2 abort, 3 fail.
typedef uint8_t (*CriticalErrorRoutine)(Registers& registers);

// Gives `routine` a far address that INT 21h 25h can install as the INT 24h
// vector, and that INT 21h 35h then reads back. The same routine always gets
// the same address.
FarAddress CriticalErrorVector(CriticalErrorRoutine routine);

// ------------------------------------------------------------ file support

// The runtime's file support for the editor's text file. Every operation
// answers a DOS error code: 0 for success, else one of these (or another DOS
// code the platform met).
typedef uint16_t DosError;
inline constexpr DosError DosOk = 0;
inline constexpr DosError DosFileNotFound = 2;
inline constexpr DosError DosPathNotFound = 3;
inline constexpr DosError DosTooManyOpenFiles = 4;
inline constexpr DosError DosAccessDenied = 5;
inline constexpr DosError DosInvalidHandle = 6;
inline constexpr DosError DosInvalidDrive = 15;
inline constexpr DosError DosNoMoreFiles = 18;
inline constexpr DosError DosWriteProtected = 19;
inline constexpr DosError DosDriveNotReady = 21;
inline constexpr DosError DosWriteFault = 29;
inline constexpr DosError DosReadFault = 30;
inline constexpr DosError DosGeneralFailure = 31;
inline constexpr DosError DosSharingViolation = 32;
inline constexpr DosError DosLockViolation = 33;
inline constexpr DosError DosDiskFull = 39;
inline constexpr DosError DosFailedByHandler = 83;  // the critical-error handler answered fail

typedef uint16_t FileHandle;

// Paths are ASCIIZ DOS paths: "C:\UTILS\KDX.CFG", or relative ones resolved
// against the current drive and directory.

// Opens the existing file `path` for reading. On success stores its handle.
DosError OpenFileForReading(const char* path, FileHandle& handle);

// Reads up to `size` bytes into `buffer`. On success stores in `bytesRead`
// how many were read: 0 only at the end of the file.
DosError ReadFile(FileHandle handle, uint8_t* buffer, uint16_t size, uint16_t& bytesRead);

// Closes a file opened for reading.
DosError CloseFile(FileHandle handle);

// What tells one version of a file from another: a stamp taken when the
// file was read and one taken later are equal when nothing wrote the file
// in between, as far as the platform can tell. The words are the
// platform's own: DOS can give the size (INT 21h 42h, a seek to the end)
// and the date and time of the last write (INT 21h 57h 00h) and leaves the
// rest zero; the host adds the device and inode number and the
// modification time to the nanosecond. A stamp of all zero stands for no
// file, and no file's stamp is all zero.
inline constexpr uint16_t FileStampWords = 16;
struct FileStamp {
  uint16_t words[FileStampWords];
};

// Stamps the file open for reading under `handle` into `stamp`, which the
// caller gives all zero (a platform may set only the words it uses); the
// file's read position is left anywhere.
DosError StampOpenFile(FileHandle handle, FileStamp& stamp);

// Starts writing a file that is to replace `path` (which need not exist),
// with `byteCount` bytes in all, which the platform may check the room for
// before anything is written. The new contents go to a file of the
// platform's own, under a name that did not exist when the call began;
// `path` itself stays untouched until CommitReplacement, and no other file
// that existed is touched at all. Fails with DosAccessDenied when `path`
// is read-only or not an ordinary file (a directory; on DOS a hidden or
// system file). Where no second copy can be made beside `path` but the
// file itself can be written (or where the file has more than one name),
// the platform may instead rewrite the file in place: the host keeps a
// copy of the old bytes elsewhere until the rewrite is whole; DOS, which
// has no room for one, rewrites in place only where the new contents fit
// in the clusters the file holds, and fails with DosDiskFull where they do not (with
// DosTooManyOpenFiles where only names for a second copy were lacking).
DosError CreateReplacement(const char* path, uint16_t byteCount, FileHandle& handle);

// Writes all `count` bytes. A write that stops short fails (DosDiskFull
// when the disk is full), as does a write to a replacement past the
// `byteCount` announced at CreateReplacement.
DosError WriteFile(FileHandle handle, const uint8_t* bytes, uint16_t count);

// Flushes and closes the temporary file and puts it in place of the file
// named at CreateReplacement, keeping that file's permissions (and, for a
// link, replacing the file it points to). On failure the old file is whole
// (the host's rewrite in place has put the old bytes back; DOS's, which
// kept none, leaves what it wrote) and the temporary is gone.
DosError CommitReplacement(FileHandle handle);

// Closes and removes the temporary file; the file it was to replace stays
// as it was.
void AbandonReplacement(FileHandle handle);

// -------------------------------------------------------------- the process

// Ends the process with `exitCode`. `errorMessage` is null for a normal end;
// for a fatal error it is the message already shown on the console, which a
// platform whose screen goes away at exit shows once more.
[[noreturn]] void EndProcess(uint8_t exitCode, const char* errorMessage);

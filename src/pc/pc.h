// The machine as the editor, the toolkit and the services see it: BIOS and
// DOS interrupts, far memory, I/O ports, the interrupt flag, the file
// support for KDX.CFG and the end of the process. Each call states what it needs,
// what it gives and what holds afterwards; every platform keeps all of it,
// and nothing in the core knows which platform it runs on.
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
// low byte first.
uint8_t ReadFarByte(uint16_t segment, uint16_t offset);
// C linkage here and on the other routines the DOS benchmark's builds wrap
// (bench/dos/): the linker wraps a routine by its name, which a C++ name
// would tie to its parameter types.
extern "C" void WriteFarByte(uint16_t segment, uint16_t offset, uint8_t value);

inline uint16_t ReadFarWord(uint16_t segment, uint16_t offset) {
  uint8_t low = ReadFarByte(segment, offset);
  uint8_t high = ReadFarByte(segment, static_cast<uint16_t>(offset + 1));
  return MakeWord(high, low);
}

inline void WriteFarWord(uint16_t segment, uint16_t offset, uint16_t value) {
  WriteFarByte(segment, offset, LowByte(value));
  WriteFarByte(segment, static_cast<uint16_t>(offset + 1), HighByte(value));
}

// Runs of far memory in one operation each, for display memory. A run lies
// inside its segment: offset + its length in bytes is at most 10000h.
//
// Stores `count` copies of the little-endian word `value` from
// segment:offset on (a fill of screen cells).
extern "C" void FillFarWords(uint16_t segment, uint16_t offset, uint16_t value, uint16_t count);
// Copies `count` bytes from `source`, in the program's own memory, to
// segment:offset (a run of screen cells built beforehand).
extern "C" void CopyToFar(uint16_t segment, uint16_t offset, const uint8_t* source, uint16_t count);

// Of `count` cells at `cells`, in the program's own memory, stores those
// that differ from the record `shown` of what segment:offset on holds, each
// run of them by one block copy, and copies them into `shown` too (a line of
// screen cells shown on an adapter without retrace waits).
extern "C" void CopyChangedToFar(uint16_t segment, uint16_t offset, const uint16_t* cells,
                                 uint16_t* shown, uint16_t count);
// The same on a display whose status port `statusPort` tells its retrace
// (bit 0 set; a CGA's, where an access outside a retrace puts snow on the
// screen): each cell that differs is stored by itself, after a wait, with
// interrupts on, for bit 0 to be clear (a retrace under way may be too
// nearly over), interrupts off, and a wait for the bit to be set;
// interrupts are on again after each store.
extern "C" void CopyChangedInRetraces(uint16_t segment, uint16_t offset, const uint16_t* cells,
                                      uint16_t* shown, uint16_t count, uint16_t statusPort);

// The index of the first of `count` bytes at `bytes`, in the program's own
// memory, that equals `value`, or `count` when none does (a scan of a file's
// buffer).
uint16_t FindByte(const uint8_t* bytes, uint16_t count, uint8_t value);

// The index of the first of `count` bytes at `bytes`, in the program's own
// memory, that is a CR, an LF or a Ctrl+Z, or `count` when none is (the end
// of a line of a text file, or of the file, in one scan of its buffer).
uint16_t FindLineEnd(const uint8_t* bytes, uint16_t count);

// Of `count` words at `a` and `b`, in the program's own memory, how many
// from the first on are equal in both, and how many from the first on
// differ: a comparison of two records of screen cells.
uint16_t EqualWords(const uint16_t* a, const uint16_t* b, uint16_t count);
uint16_t UnequalWords(const uint16_t* a, const uint16_t* b, uint16_t count);

// Stores `count` copies of the screen cell `word` from `cells` on, in the
// program's own memory (a run of blanks or frame lines).
void FillCells(uint16_t* cells, uint16_t word, uint16_t count);

// Stores from `cells` on, in the program's own memory, `count` screen cells:
// the characters at `chars` in the low bytes, `attribute` in every high
// byte (a line of text laid out as the cells that show it).
void SpreadToCells(uint16_t* cells, const uint8_t* chars, uint16_t count, uint8_t attribute);

// A 256-byte area of far memory owned by the program, for the buffers a DOS
// call reads or writes through a far pointer: the ASCIIZ path of INT 21h 4Eh,
// the 64-byte directory buffer of 47h, the disk transfer area. Its contents
// are the program's between calls; the platform never touches it.
inline constexpr uint16_t TransferAreaSize = 256;
FarAddress TransferArea();

// ------------------------------------------------------ ports and interrupts

// Reads one byte from I/O port `port`.
uint8_t ReadPort(uint16_t port);

// Clears and sets the processor's interrupt flag.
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

// The file support for the editor's text file. Every operation
// answers a DOS error code, as INT 21h answers one in AX with the carry set:
// DosOk for success, else one of these (or another DOS code the platform
// met). The codes are named DosError..., apart from the INT 21h function
// numbers of ibm_pc.h.
typedef uint16_t DosError;
inline constexpr DosError DosOk = 0;
inline constexpr DosError DosErrorInvalidFunction = 1;
inline constexpr DosError DosErrorFileNotFound = 2;
inline constexpr DosError DosErrorPathNotFound = 3;
inline constexpr DosError DosErrorTooManyOpenFiles = 4;
inline constexpr DosError DosErrorAccessDenied = 5;
inline constexpr DosError DosErrorInvalidHandle = 6;
inline constexpr DosError DosErrorInvalidDrive = 15;
inline constexpr DosError DosErrorNoMoreFiles = 18;
inline constexpr DosError DosErrorWriteProtected = 19;
inline constexpr DosError DosErrorDriveNotReady = 21;
inline constexpr DosError DosErrorWriteFault = 29;
inline constexpr DosError DosErrorReadFault = 30;
inline constexpr DosError DosErrorGeneralFailure = 31;
inline constexpr DosError DosErrorSharingViolation = 32;
inline constexpr DosError DosErrorLockViolation = 33;
inline constexpr DosError DosErrorDiskFull = 39;
inline constexpr DosError DosErrorFileExists = 80;
inline constexpr DosError DosErrorFailedByHandler = 83;  // the critical-error handler answered fail

typedef uint16_t FileHandle;

// Paths are ASCIIZ DOS paths: "C:\UTILS\KDX.CFG", or relative ones resolved
// against the current drive and directory.

// Opens the existing file `path` for reading, at its start. On success
// stores its handle, which stays open until CloseFile.
DosError OpenFileForReading(const char* path, FileHandle& handle);

// Reads up to `size` bytes into `buffer`, from where the last read ended.
// REQUIRES: `handle` from OpenFileForReading, not yet closed.
// On success stores in `bytesRead` how many were read: 0 only at the end of
// the file.
DosError ReadFile(FileHandle handle, uint8_t* buffer, uint16_t size, uint16_t& bytesRead);

// Closes a file opened for reading; `handle` names nothing afterwards.
// REQUIRES: `handle` from OpenFileForReading, not yet closed.
DosError CloseFile(FileHandle handle);

// What tells one version of a file from another: a stamp taken when the
// file was read and one taken later are equal when nothing wrote the file
// in between, as far as the platform can tell, and differ when its size or
// the time of its last write differ. What the words hold is the platform's
// own; the core only compares them, word by word. A stamp of all zero
// stands for no file, and no file's stamp is all zero.
inline constexpr uint16_t FileStampWords = 16;
struct FileStamp {
  uint16_t words[FileStampWords];
};

// Stamps the file open for reading under `handle` into `stamp`.
// REQUIRES: `handle` from OpenFileForReading, not yet closed; `stamp` all
// zero (a platform may set only the words it uses).
// The file's read position is left anywhere: read no more after it.
DosError StampOpenFile(FileHandle handle, FileStamp& stamp);

// The replacement of a file, whole and at once. The calls come in this
// order: CreateReplacement; then WriteFile, as often as needed; then exactly
// one of CommitReplacement or AbandonReplacement, which ends it. No file but
// `path` and the platform's own is ever touched. How a platform does it (a
// second copy renamed into place, or a rewrite in place where no copy can
// be made) is its own, and described in its file.
//
// What `path` holds:
// - until the replacement ends: its old contents, but where the platform
//   rewrites it in place with no room for a copy of the old bytes, the
//   bytes written so far over the old contents;
// - once CommitReplacement has answered DosOk: exactly the bytes written,
//   durably (a file system that cannot shorten a file holds a Ctrl+Z after
//   them, so that the file reads as those bytes);
// - after a failure, or AbandonReplacement: its old contents, but for that
//   rewrite in place, which leaves what was written.
//
// A failure may be answered by any of the calls: the caller ends on the
// first one it is given and reports its code. A platform that keeps the
// bytes of a failed replacement (and tells the user where) answers DosOk
// until CommitReplacement and gives the failure's code there.

// Starts a replacement of `path` (which need not exist) by `byteCount`
// bytes in all.
// REQUIRES: no other replacement open.
// On success `handle` is the replacement's. On failure nothing is open and
// `path` is untouched: DosErrorAccessDenied when `path` is read-only or not an
// ordinary file (a directory, a hidden or system file); DosErrorDiskFull when
// the disk has no room for the new contents; DosErrorTooManyOpenFiles when the
// platform can make no file of its own for them; or what DOS answered.
DosError CreateReplacement(const char* path, uint16_t byteCount, FileHandle& handle);

// Writes all `count` bytes after those written before.
// REQUIRES: `handle` from CreateReplacement, not yet ended; at most the
// `byteCount` announced there in all.
// A write that stops short fails (DosErrorDiskFull when the disk is full), as
// does one past the announced count; the replacement is then still open,
// for AbandonReplacement.
DosError WriteFile(FileHandle handle, const uint8_t* bytes, uint16_t count);

// Ends the replacement by putting the bytes written in place of `path`,
// keeping the file's permissions (and, for a link, replacing the file it
// points to).
// REQUIRES: `handle` from CreateReplacement, not yet ended.
// Afterwards `handle` is closed, whatever the answer.
DosError CommitReplacement(FileHandle handle);

// Ends the replacement without putting anything in place: the platform's
// own file is removed and `path` holds its old contents, but for a rewrite
// in place with no copy kept, which leaves what was written.
// REQUIRES: `handle` from CreateReplacement, not yet ended; any other
// handle is ignored.
void AbandonReplacement(FileHandle handle);

// -------------------------------------------------------------- the process

// Ends the process with `exitCode`. `errorMessage` is null for a normal end;
// for a fatal error it is the message already shown on the console, which a
// platform whose screen goes away at exit shows once more.
extern "C" [[noreturn]] void EndProcess(uint8_t exitCode, const char* errorMessage);

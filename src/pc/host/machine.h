// What the parts of the virtual PC share among themselves: the memory, the
// fixed places in it, the adapter profile in force, and the entry points of
// the BIOS and DOS services. Private to src/pc/host/.
#pragma once

#include <cstdint>
#include <string>

#include <sys/stat.h>

#include "pc/host/virtual_pc.h"
#include "pc/ibm_pc.h"

namespace host::machine {

inline constexpr uint32_t MemorySize = 0x100000;

// Where the virtual DOS keeps the program: the environment block (up to
// 32 KiB), then the PSP, then the program's transfer area.
inline constexpr uint16_t EnvironmentBlockSegment = 0x0800;
inline constexpr uint16_t EnvironmentLimit = 0x8000;
inline constexpr uint16_t ProgramSegment = 0x1000;
inline constexpr uint16_t TransferSegment = 0x1010;
// The ROM segment, where the far addresses of the virtual PC's own routines
// (critical-error handlers, the default handler, a bare IRET) lie.
inline constexpr uint16_t RomSegment = 0xF000;
inline constexpr uint16_t IretOffset = 0xFF53;
inline constexpr uint16_t DefaultCriticalOffset = 0xE000;
inline constexpr uint16_t CriticalRoutineOffset = 0xE100;  // + 4 per routine

// What one kind of adapter's BIOS reports and how its status ports behave.
struct AdapterProfile {
  Adapter adapter;
  const char* name;
  bool monoMode;             // mode 07h, CRT controller at 3B4h, memory at B000h
  bool herculesStatus;       // bit 7 of 3BAh (vertical sync) toggles
  bool displayCombination;   // INT 10h AX=1A00h is known
  uint8_t activeDisplay;     // its BL
  uint8_t alternateDisplay;  // its BH
  bool egaInformation;       // INT 10h AH=12h BL=10h is known
  uint8_t egaMemory;         // its BL
  uint8_t egaFeatures;       // its CH
  uint8_t egaSwitches;       // its CL
  uint8_t characterHeight;   // scan lines per character row
  uint16_t cursorShape;      // start line (high byte), end line (low byte)
};

const AdapterProfile& ProfileOf(Adapter adapter);
const AdapterProfile& CurrentProfile();

uint8_t* Memory();
inline uint32_t LinearAddress(uint16_t segment, uint16_t offset) {
  return (static_cast<uint32_t>(segment) << 4) + offset;
}
// Memory access without the event log (the virtual PC's own bookkeeping).
uint8_t PeekByte(uint16_t segment, uint16_t offset);
uint16_t PeekWord(uint16_t segment, uint16_t offset);
void PokeByte(uint16_t segment, uint16_t offset, uint8_t value);
void PokeWord(uint16_t segment, uint16_t offset, uint16_t value);
void PokeBytes(uint16_t segment, uint16_t offset, const void* bytes, size_t count);
// `count` screen cells from segment:offset, all one character and attribute;
// the cells must lie below the end of memory.
void FillCells(uint16_t segment, uint16_t offset, uint8_t character, uint8_t attribute,
               size_t count);

// A programming error of the program under test: a service or function that
// the virtual PC does not offer. Throws std::logic_error.
[[noreturn]] void Unsupported(uint8_t number, const Registers& registers, const std::string& why);

// The parts' start-of-machine steps, called by ResetMachine in this order.
void ResetVideo(const AdapterProfile& profile);
void ResetKeyboard();
void ResetDos(const MachineSetup& setup);
void ResetFiles();
void ResetPorts();

void VideoService(Registers& registers);
void KeyboardService(Registers& registers);
void DosService(Registers& registers);

// ------------------------------------------------------------------ drives

// A fresh drive table (C: on the host root, its current directory the
// process's working directory) and the default INT 24h vector. Called by
// ResetDos before it builds the PSP, which keeps that vector.
void ResetDrives();

// Drives by index (0 = A:).
int CurrentDriveIndex();
bool DrivePresent(int index);
// "\" or "\WORK", of a present drive.
const std::string& DriveDirectory(int index);
// The drive index `dosPath` names (the current drive without a letter), and
// the rest of the path behind it.
int DriveOfPath(const std::string& dosPath, std::string& rest);

// DOS is about to read drive `index`: a drive that is not ready raises a
// critical error until the handler gives up on it or the drive gets ready.
enum class DriveAccess { Ready, Ignored, Failed };
DriveAccess AccessDrive(int index);

// Resolves `dosPath` (absolute or relative, with or without a drive) to a
// host path for the file support. Raises the critical error of a drive that
// is not ready; answers a DOS error code.
DosError ResolveDosPath(const std::string& dosPath, std::string& hostPath);
// What DOS says of a path the host did not find: file not found when its
// directory exists, else path not found.
DosError MissingPathError(const std::string& hostPath);
// True for a file marked hidden (MarkHidden), which a save refuses as DOS
// does.
bool MarkedHidden(const struct stat& info);

}  // namespace host::machine

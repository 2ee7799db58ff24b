// The virtual DOS: the INT 21h functions the program uses, and the
// program's PSP and environment block. The drives behind the paths are
// drives.cpp's.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <vector>

#include "pc/host/machine.h"

namespace host {
namespace {

struct DosState {
  // DOS's own: the PSP's second half, over the command tail.
  FarAddress transferAddress{machine::ProgramSegment, PspCommandTail};
  std::vector<std::string> hidden;
};

DosState& Dos() {
  static DosState state;
  return state;
}

void SetError(Registers& registers, uint16_t error) {
  registers.ax = error;
  registers.carry = true;
}

std::string ReadAsciiz(uint16_t segment, uint16_t offset, size_t limit) {
  std::string text;
  for (size_t i = 0; i < limit; ++i) {
    uint8_t c = machine::PeekByte(segment, static_cast<uint16_t>(offset + i));
    if (c == 0) break;
    text.push_back(static_cast<char>(c));
  }
  return text;
}

// ---------------------------------------------------------- INT 21h

void GetCurrentDrive(Registers& registers) {
  SetLowByte(registers.ax, static_cast<uint8_t>(machine::CurrentDriveIndex()));
}

void SetTransferAddress(Registers& registers) {
  Dos().transferAddress = FarAddress{registers.ds, registers.dx};
}

void SetVector(Registers& registers) {
  uint8_t number = LowByte(registers.ax);
  machine::PokeWord(VectorTableSegment, VectorOffsetAt(number), registers.dx);
  machine::PokeWord(VectorTableSegment, VectorSegmentAt(number), registers.ds);
}

void GetVector(Registers& registers) {
  uint8_t number = LowByte(registers.ax);
  registers.bx = machine::PeekWord(VectorTableSegment, VectorOffsetAt(number));
  registers.es = machine::PeekWord(VectorTableSegment, VectorSegmentAt(number));
}

void GetVersion(Registers& registers) {
  const MachineSetup& setup = CurrentSetup();
  registers.ax = MakeWord(setup.dosMinor, setup.dosMajor);
  registers.bx = 0xFF00;  // OEM: Microsoft; no user serial number
  registers.cx = 0;
}

void GetCurrentDirectory(Registers& registers) {
  uint8_t number = LowByte(registers.dx);
  int index = number == 0 ? machine::CurrentDriveIndex() : number - 1;
  if (!machine::DrivePresent(index)) {
    SetError(registers, DosErrorInvalidDrive);
    return;
  }
  std::string directory;
  switch (machine::AccessDrive(index)) {
    case machine::DriveAccess::Failed:
      SetError(registers, DosErrorFailedByHandler);
      return;
    case machine::DriveAccess::Ignored:
      break;  // as if the drive had given nothing: the root
    case machine::DriveAccess::Ready:
      directory = machine::DriveDirectory(index).substr(1);
      break;
  }
  // The caller's buffer holds 64 bytes, as much as DOS's own record of a
  // current directory can. A longer host directory cannot be given whole,
  // and a cut one would name another directory: path not found.
  if (directory.size() > 63) {
    SetError(registers, DosErrorPathNotFound);
    return;
  }
  machine::PokeBytes(registers.ds, registers.si, directory.data(), directory.size());
  machine::PokeByte(registers.ds, static_cast<uint16_t>(registers.si + directory.size()), 0);
  registers.ax = 0x0100;
  registers.carry = false;
}

bool IsHidden(const struct stat& found) {
  for (const std::string& path : Dos().hidden) {
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && info.st_dev == found.st_dev &&
        info.st_ino == found.st_ino) {
      return true;
    }
  }
  return false;
}

// A host entry that is neither a directory nor a regular file (a device, a
// FIFO, a socket) counts as a system entry, which DOS finds only when asked
// for: no program takes it for an ordinary file.
uint8_t AttributeOf(const struct stat& info) {
  uint8_t attribute = S_ISDIR(info.st_mode)   ? AttributeDirectory
                      : S_ISREG(info.st_mode) ? AttributeArchive
                                              : AttributeSystem;
  if ((info.st_mode & S_IWUSR) == 0) attribute |= AttributeReadOnly;
  if (IsHidden(info)) attribute |= AttributeHidden;
  return attribute;
}

void PackDosTime(time_t when, uint16_t& time, uint16_t& date) {
  struct tm local {};
  localtime_r(&when, &local);
  int year = local.tm_year + 1900;
  if (year < 1980) {
    time = 0;
    date = (1 << 5) | 1;  // 1 January 1980
    return;
  }
  if (year > 2107) year = 2107;
  time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  date = static_cast<uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

// The 11-character search template of a name, as DOS keeps it in the DTA.
void PutTemplate(uint16_t segment, uint16_t offset, const std::string& name) {
  char fcb[11];
  for (char& c : fcb)
    c = ' ';
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (size_t i = 0; i < base.size() && i < 8; ++i) {
    fcb[i] = static_cast<char>(std::toupper(static_cast<uint8_t>(base[i])));
  }
  for (size_t i = 0; i < extension.size() && i < 3; ++i) {
    fcb[8 + i] = static_cast<char>(std::toupper(static_cast<uint8_t>(extension[i])));
  }
  machine::PokeBytes(segment, offset, fcb, sizeof fcb);
}

void FindFirst(Registers& registers) {
  // Host names may hold "*" and "?" as ordinary characters, and the core
  // only ever looks for one file by its exact name: no pattern matching.
  std::string spec = ReadAsciiz(registers.ds, registers.dx, 256);
  if (spec.size() == 256) {  // no end within reach: not a path
    SetError(registers, DosErrorPathNotFound);
    return;
  }
  std::string rest;
  int index = machine::DriveOfPath(spec, rest);
  std::string hostPath;
  DosError error = machine::ResolveDosPath(spec, hostPath);
  if (error == DosErrorFileNotFound) {
    SetError(registers, DosErrorNoMoreFiles);
    return;
  }
  if (error != DosOk) {
    SetError(registers, error);
    return;
  }
  struct stat info;
  if (::stat(hostPath.c_str(), &info) != 0) {
    SetError(registers,
             errno == ENOENT ? machine::MissingPathError(hostPath) : DosErrorPathNotFound);
    return;
  }
  uint8_t attribute = AttributeOf(info);
  // Hidden, system and directory entries are found only when asked for.
  uint8_t search = LowByte(registers.cx);
  if ((attribute & (AttributeHidden | AttributeSystem | AttributeDirectory) & ~search) != 0) {
    SetError(registers, DosErrorNoMoreFiles);
    return;
  }
  std::string name = hostPath.substr(hostPath.find_last_of('/') + 1);
  FarAddress dta = Dos().transferAddress;
  uint16_t time = 0;
  uint16_t date = 0;
  PackDosTime(info.st_mtime, time, date);
  for (uint16_t i = 0; i < DtaFindSize; ++i)
    machine::PokeByte(dta.segment, static_cast<uint16_t>(dta.offset + i), 0);
  machine::PokeByte(dta.segment, static_cast<uint16_t>(dta.offset + DtaSearchDrive),
                    static_cast<uint8_t>(index + 1));
  PutTemplate(dta.segment, static_cast<uint16_t>(dta.offset + DtaSearchTemplate), name);
  machine::PokeByte(dta.segment, static_cast<uint16_t>(dta.offset + DtaSearchAttribute), search);
  machine::PokeByte(dta.segment, static_cast<uint16_t>(dta.offset + DtaAttribute), attribute);
  machine::PokeWord(dta.segment, static_cast<uint16_t>(dta.offset + DtaTime), time);
  machine::PokeWord(dta.segment, static_cast<uint16_t>(dta.offset + DtaDate), date);
  uint32_t size = info.st_size > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<uint32_t>(info.st_size);
  machine::PokeWord(dta.segment, static_cast<uint16_t>(dta.offset + DtaSize),
                    static_cast<uint16_t>(size));
  machine::PokeWord(dta.segment, static_cast<uint16_t>(dta.offset + DtaSize + 2),
                    static_cast<uint16_t>(size >> 16));
  if (name.size() > 12) name.resize(12);
  machine::PokeBytes(dta.segment, static_cast<uint16_t>(dta.offset + DtaName), name.data(),
                     name.size());
  registers.ax = 0;
  registers.carry = false;
}

void GetPsp(Registers& registers) {
  if (CurrentSetup().dosMajor < 3) {
    machine::Unsupported(DosInterrupt, registers, "function 62h does not exist before DOS 3.0");
  }
  registers.bx = machine::ProgramSegment;
}

// ------------------------------------------------- PSP and environment

std::string ProgramHostPath(const MachineSetup& setup) {
  if (!setup.programPath.empty()) return setup.programPath;
  char buffer[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return "";
  return std::string(buffer, static_cast<size_t>(length));
}

void BuildEnvironment(const MachineSetup& setup) {
  std::string path = DosPathOf(ProgramHostPath(setup));
  // The strings, the empty string, the count and the path with their zero
  // bytes must fit in the block; strings that do not are left out.
  size_t room = machine::EnvironmentLimit - (1 + 2 + path.size() + 1);
  std::vector<uint8_t> block;
  for (const std::string& entry : setup.environment) {
    if (entry.empty() || entry.size() + 1 > room - block.size()) continue;
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back(0);
  }
  // An empty list still ends in two zero bytes, so that the end of the
  // strings can be found the same way.
  if (block.empty()) block.push_back(0);
  block.push_back(0);
  block.push_back(1);
  block.push_back(0);
  block.insert(block.end(), path.begin(), path.end());
  block.push_back(0);
  machine::PokeBytes(machine::EnvironmentBlockSegment, 0, block.data(), block.size());
}

void BuildPsp() {
  const uint16_t psp = machine::ProgramSegment;
  machine::PokeWord(psp, PspExitCall, 0x20CD);  // INT 20h
  machine::PokeWord(psp, PspMemoryTop, 0xA000);
  for (uint8_t vector = TerminateInterrupt; vector <= CriticalErrorInterrupt; ++vector) {
    // The PSP keeps the three far addresses as the vector table holds them.
    uint16_t slot = static_cast<uint16_t>(PspSavedVectors + VectorOffsetAt(vector) -
                                          VectorOffsetAt(TerminateInterrupt));
    machine::PokeWord(psp, slot, machine::PeekWord(VectorTableSegment, VectorOffsetAt(vector)));
    machine::PokeWord(psp, static_cast<uint16_t>(slot + 2),
                      machine::PeekWord(VectorTableSegment, VectorSegmentAt(vector)));
  }
  machine::PokeWord(psp, PspEnvironmentSegment, machine::EnvironmentBlockSegment);
  machine::PokeBytes(psp, PspDosCall, "\xCD\x21\xCB", 3);  // INT 21h, RETF
  for (uint16_t fcb : {PspFirstFcb, PspSecondFcb}) {
    machine::PokeByte(psp, fcb, 0);
    for (uint16_t i = 1; i <= 11; ++i)
      machine::PokeByte(psp, static_cast<uint16_t>(fcb + i), ' ');
  }
  machine::PokeByte(psp, PspCommandTail, 0);  // empty command tail
  machine::PokeByte(psp, PspCommandTail + 1, 0x0D);
}

}  // namespace

namespace machine {

bool MarkedHidden(const struct stat& info) {
  return IsHidden(info);
}

void ResetDos(const MachineSetup& setup) {
  Dos() = DosState();
  // The PSP keeps the INT 24h vector that the drives install.
  ResetDrives();
  BuildEnvironment(setup);
  BuildPsp();
}

void DosService(Registers& registers) {
  switch (HighByte(registers.ax)) {
    case DosCurrentDrive:
      GetCurrentDrive(registers);
      return;
    case DosSetTransferArea:
      SetTransferAddress(registers);
      return;
    case DosSetVector:
      SetVector(registers);
      return;
    case DosGetVersion:
      GetVersion(registers);
      return;
    case DosGetVector:
      GetVector(registers);
      return;
    case DosCurrentDirectory:
      GetCurrentDirectory(registers);
      return;
    case DosFindFirst:
      FindFirst(registers);
      return;
    case DosGetPsp:
      GetPsp(registers);
      return;
    default:
      Unsupported(DosInterrupt, registers, "DOS function not offered");
  }
}

}  // namespace machine

// ------------------------------------------------------------- controls

uint16_t PspSegment() {
  return machine::ProgramSegment;
}
uint16_t EnvironmentSegment() {
  return machine::EnvironmentBlockSegment;
}

void MarkHidden(const std::string& hostPath) {
  Dos().hidden.push_back(hostPath);
}

}  // namespace host

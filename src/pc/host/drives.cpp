// The drives of the virtual DOS: the drive table with each drive's current
// directory, the mapping of DOS paths to host paths, and the critical
// errors of a drive that is not ready, raised through the INT 24h vector.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "pc/host/machine.h"

namespace host {
namespace {

// Drives by index, A: at 0: C:, the host's root, and the last, Z:.
constexpr int DriveCount = 26;
constexpr int DriveC = 2;

struct Drive {
  bool present = false;
  bool notReady = false;
  int retriesLeft = 0;
  std::string hostRoot;          // empty: nothing on the host behind it
  std::string currentDirectory;  // "\" or "\WORK"
};

struct DriveState {
  std::array<Drive, DriveCount> drives;
  int currentDrive = DriveC;
  int defaultCriticalCalls = 0;
};

DriveState& Drives() {
  static DriveState state;
  return state;
}

// Routines given a far address by CriticalErrorVector. Kept across machine
// resets, so that a routine always has the same address.
std::vector<CriticalErrorRoutine>& CriticalRoutines() {
  static std::vector<CriticalErrorRoutine> routines;
  return routines;
}

// "\WORK\" or "WORK" or "\" -> "\WORK" / "\".
std::string NormalDirectory(const std::string& directory) {
  std::string result = "\\";
  for (char c : directory) {
    if (c == '/' || c == '\\') {
      if (result.back() != '\\') result.push_back('\\');
    } else {
      result.push_back(c);
    }
  }
  if (result.size() > 1 && result.back() == '\\') result.pop_back();
  return result;
}

std::string WorkingDirectory() {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return "\\";
  return DosPathOf(buffer).substr(2);
}

// Asks the INT 24h handler in force what to do about drive `index`, which is
// not ready. The vector decides who answers: one of the program's routines,
// or the virtual DOS's own default handler.
uint8_t CallCriticalHandler(int index) {
  uint16_t offset = machine::PeekWord(VectorTableSegment, VectorOffsetAt(CriticalErrorInterrupt));
  uint16_t segment = machine::PeekWord(VectorTableSegment, VectorSegmentAt(CriticalErrorInterrupt));
  Registers registers{};
  // A disk error while reading the directory area, with ignore, retry and
  // fail allowed (abort always is): the drive is not ready.
  registers.ax = MakeWord(
      CriticalIgnoreAllowed | CriticalRetryAllowed | CriticalFailAllowed | CriticalDirectoryArea,
      static_cast<uint8_t>(index));
  registers.di = CriticalDriveNotReady;
  if (segment == machine::RomSegment && offset == machine::DefaultCriticalOffset) {
    ++Drives().defaultCriticalCalls;
    return CriticalFail;
  }
  const std::vector<CriticalErrorRoutine>& routines = CriticalRoutines();
  if (segment == machine::RomSegment && offset >= machine::CriticalRoutineOffset &&
      (offset - machine::CriticalRoutineOffset) % 4 == 0 &&
      static_cast<size_t>((offset - machine::CriticalRoutineOffset) / 4) < routines.size()) {
    CriticalErrorRoutine routine = routines[(offset - machine::CriticalRoutineOffset) / 4];
    uint8_t answer = routine(registers);
    if (answer > CriticalFail)
      machine::Unsupported(CriticalErrorInterrupt, registers, "critical-error answer not 0 to 3");
    return answer;
  }
  char why[80];
  std::snprintf(why, sizeof why, "INT 24h vector %04X:%04X has no routine behind it", segment,
                offset);
  machine::Unsupported(CriticalErrorInterrupt, registers, why);
}

// DOS compares names without regard to the case of their letters.
bool SameNameIgnoringCase(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] != '\0' && i < b.size(); ++i) {
    if (std::toupper(static_cast<uint8_t>(a[i])) != std::toupper(static_cast<uint8_t>(b[i])))
      return false;
  }
  return a[i] == '\0' && i == b.size();
}

// The name under which host directory `directory` holds `name` as DOS finds
// it: the name itself when it is there, else the one entry that differs
// from it only in case (the first in byte order when there are several, so
// that it is the same one every time), else `name` as it stands, for a file
// still to be made.
std::string NameInDirectory(const std::string& directory, const std::string& name) {
  struct stat info;
  std::string exact = (directory == "/" ? "" : directory) + "/" + name;
  if (::lstat(exact.c_str(), &info) == 0 || errno != ENOENT) return name;
  DIR* entries = ::opendir(directory.c_str());
  if (entries == nullptr) return name;
  std::string found;
  while (const dirent* entry = ::readdir(entries)) {
    if (!SameNameIgnoringCase(entry->d_name, name)) continue;
    if (found.empty() || std::strcmp(entry->d_name, found.c_str()) < 0) found = entry->d_name;
  }
  ::closedir(entries);
  return found.empty() ? name : found;
}

// The drive of a control's `letter`; anything but A-Z is a test's mistake.
Drive& DriveOfLetter(char letter, int& index) {
  index = std::toupper(static_cast<uint8_t>(letter)) - 'A';
  if (index < 0 || index >= DriveCount)
    throw std::logic_error("virtual PC: drive letter not A to Z");
  return Drives().drives[index];
}

}  // namespace

namespace machine {

void ResetDrives() {
  DriveState& drives = Drives();
  drives = DriveState();
  drives.drives[DriveC].present = true;
  drives.drives[DriveC].hostRoot = "/";
  drives.drives[DriveC].currentDirectory = WorkingDirectory();
  PokeWord(VectorTableSegment, VectorOffsetAt(CriticalErrorInterrupt), DefaultCriticalOffset);
  PokeWord(VectorTableSegment, VectorSegmentAt(CriticalErrorInterrupt), RomSegment);
}

// DOS is about to read drive `index`. A drive that is not ready raises a
// critical error until the handler gives up on it or the drive gets ready.
DriveAccess AccessDrive(int index) {
  Drive& drive = Drives().drives[index];
  while (drive.notReady) {
    if (drive.retriesLeft <= 0) {
      drive.notReady = false;
      drive.currentDirectory = "\\";
      break;
    }
    switch (CallCriticalHandler(index)) {
      case CriticalIgnore:
        return DriveAccess::Ignored;
      case CriticalRetry:
        --drive.retriesLeft;
        break;
      case CriticalAbort: {
        std::string message = "Not ready reading drive ";
        message.push_back(static_cast<char>('A' + index));
        EndProcess(255, message.c_str());
      }
      default:
        return DriveAccess::Failed;
    }
  }
  return DriveAccess::Ready;
}

// Drive index named by `dosPath`, and the rest of the path behind it.
int DriveOfPath(const std::string& dosPath, std::string& rest) {
  if (dosPath.size() >= 2 && dosPath[1] == ':' && std::isalpha(static_cast<uint8_t>(dosPath[0]))) {
    rest = dosPath.substr(2);
    return std::toupper(static_cast<uint8_t>(dosPath[0])) - 'A';
  }
  rest = dosPath;
  return Drives().currentDrive;
}

int CurrentDriveIndex() {
  return Drives().currentDrive;
}

bool DrivePresent(int index) {
  return index >= 0 && index < DriveCount && Drives().drives[index].present;
}

const std::string& DriveDirectory(int index) {
  return Drives().drives[index].currentDirectory;
}

DosError MissingPathError(const std::string& hostPath) {
  size_t slash = hostPath.find_last_of('/');
  std::string parent = slash == 0 ? "/" : hostPath.substr(0, slash);
  struct stat info;
  bool parentIsDirectory = ::stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  return parentIsDirectory ? DosErrorFileNotFound : DosErrorPathNotFound;
}

DosError ResolveDosPath(const std::string& dosPath, std::string& hostPath) {
  std::string rest;
  int index = DriveOfPath(dosPath, rest);
  if (index < 0 || index >= DriveCount || !Drives().drives[index].present)
    return DosErrorPathNotFound;
  switch (AccessDrive(index)) {
    case DriveAccess::Failed:
      return DosErrorFailedByHandler;
    case DriveAccess::Ignored:
      return DosErrorFileNotFound;
    case DriveAccess::Ready:
      break;
  }
  hostPath = HostPathOf(dosPath);
  return hostPath.empty() ? DosErrorPathNotFound : DosOk;
}

}  // namespace machine

// ------------------------------------------------------------- controls

std::string DosPathOf(const std::string& hostPath) {
  std::string path = hostPath;
  if (path.empty() || path[0] != '/') {
    char buffer[PATH_MAX];
    std::string cwd = ::getcwd(buffer, sizeof buffer) ? buffer : "/";
    path = cwd + (cwd.back() == '/' ? "" : "/") + path;
  }
  std::string dos = "C:";
  for (char c : path)
    dos.push_back(c == '/' ? '\\' : c);
  return dos;
}

std::string HostPathOf(const std::string& dosPath) {
  std::string rest;
  int index = machine::DriveOfPath(dosPath, rest);
  if (index < 0 || index >= DriveCount) return "";
  const Drive& drive = Drives().drives[index];
  if (!drive.present || drive.hostRoot.empty()) return "";
  bool absolute = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
  std::string full = absolute ? rest : drive.currentDirectory + "\\" + rest;
  std::vector<std::string> parts;
  std::string part;
  for (size_t i = 0; i <= full.size(); ++i) {
    if (i == full.size() || full[i] == '\\' || full[i] == '/') {
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      part.clear();
    } else {
      part.push_back(full[i]);
    }
  }
  std::string host = drive.hostRoot;
  while (host.size() > 1 && host.back() == '/')
    host.pop_back();
  if (parts.empty()) return host;
  for (const std::string& name : parts) {
    std::string found = NameInDirectory(host, name);
    host = (host == "/" ? "" : host) + "/" + found;
  }
  return host;
}

void AddDrive(char letter, const std::string& hostRoot, const std::string& currentDirectory) {
  int index = 0;
  Drive& drive = DriveOfLetter(letter, index);
  drive = Drive();
  drive.present = true;
  drive.hostRoot = hostRoot.empty() ? "/" : hostRoot;
  drive.currentDirectory = NormalDirectory(currentDirectory);
}

void AddNotReadyDrive(char letter, int retriesUntilReady) {
  int index = 0;
  Drive& drive = DriveOfLetter(letter, index);
  drive = Drive();
  drive.present = true;
  drive.notReady = true;
  drive.retriesLeft = retriesUntilReady;
  drive.currentDirectory = "\\";
}

void SetCurrentDirectory(char letter, const std::string& directory) {
  int index = 0;
  Drive& drive = DriveOfLetter(letter, index);
  if (!drive.present) throw std::logic_error("SetCurrentDirectory: drive is not mapped");
  drive.currentDirectory = NormalDirectory(directory);
}

void SetCurrentDrive(char letter) {
  int index = 0;
  if (!DriveOfLetter(letter, index).present)
    throw std::logic_error("SetCurrentDrive: drive is not mapped");
  Drives().currentDrive = index;
}

int DefaultCriticalHandlerCalls() {
  return Drives().defaultCriticalCalls;
}

}  // namespace host

FarAddress CriticalErrorVector(CriticalErrorRoutine routine) {
  std::vector<CriticalErrorRoutine>& routines = host::CriticalRoutines();
  size_t index = 0;
  while (index < routines.size() && routines[index] != routine)
    ++index;
  if (index == routines.size()) routines.push_back(routine);
  return FarAddress{host::machine::RomSegment,
                    static_cast<uint16_t>(host::machine::CriticalRoutineOffset + 4 * index)};
}

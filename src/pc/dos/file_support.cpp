// The runtime's file support over INT 21h. A save writes a temporary file in
// KDX.CFG's own directory and commits it to the disk; only then does the old
// file step aside and the new one take its name, so that a failed save
// leaves the old file whole.
#include <stdint.h>

#include "pc/dos/dos_machine.h"
#include "pc/ibm_pc.h"
#include "pc/pc.h"

namespace {

constexpr uint16_t MaxPath = 128;  // DOS's own limit, with the NUL
constexpr uint8_t OpenForReading = 0x00;
constexpr uint8_t GetAttributes = 0x00;
constexpr DosError DosInvalidFunction = 1;

// The temporary beside the target while it is written, and the old file's
// name while the new one takes its place. A save cut short by a power
// failure leaves at most these two. The next save reuses the temporary's
// name; the old file's copy it deletes only while KDX.CFG exists, for a save
// cut short between its two renames leaves no KDX.CFG, and then that copy
// is the table the user last had.
const char TemporaryName[] = "KDXCFG.$$$";
const char AsideName[] = "KDXCFG.OLD";

struct Replacement {
  bool open;
  bool targetExists;
  FileHandle handle;
  char target[MaxPath];
  char sibling[MaxPath];  // the temporary's or the old file's path, as last asked
};

Replacement replacement;

DosError Call(Registers& registers) {
  CallInterrupt21(&registers);
  return registers.carry ? registers.ax : DosOk;
}

DosError CallWithPath(uint8_t function, uint8_t al, const char* path, Registers& registers) {
  registers.ax = MakeWord(function, al);
  registers.ds = OwnSegment();
  registers.dx = NearOffset(path);
  return Call(registers);
}

DosError CloseHandle(FileHandle handle) {
  Registers registers = {};
  registers.ax = MakeWord(DosCloseFile, 0);
  registers.bx = handle;
  return Call(registers);
}

DosError DeleteFile(const char* path) {
  Registers registers = {};
  return CallWithPath(DosDeleteFile, 0, path, registers);
}

DosError RenameFile(const char* from, const char* to) {
  Registers registers = {};
  registers.es = OwnSegment();
  registers.di = NearOffset(to);
  return CallWithPath(DosRenameFile, 0, from, registers);
}

uint16_t Length(const char* text) {
  uint16_t length = 0;
  while (text[length] != 0)
    ++length;
  return length;
}

uint16_t DirectoryLength(const char* path) {
  uint16_t length = 0;
  for (uint16_t i = 0; path[i] != 0; ++i) {
    if (path[i] == '\\' || path[i] == '/' || path[i] == ':') length = i + 1;
  }
  return length;
}

// The target's path with its last name replaced by `name` (TemporaryName or
// AsideName), in the one sibling buffer: no call takes two siblings at once.
const char* Sibling(const char* name) {
  uint16_t directoryLength = DirectoryLength(replacement.target);
  for (uint16_t i = 0; i < directoryLength; ++i)
    replacement.sibling[i] = replacement.target[i];
  uint16_t i = 0;
  do {
    replacement.sibling[directoryLength + i] = name[i];
  } while (name[i++] != 0);
  return replacement.sibling;
}

bool CopyPath(const char* path, char* copy) {
  uint16_t length = Length(path);
  if (length + 1 > MaxPath) return false;
  for (uint16_t i = 0; i <= length; ++i)
    copy[i] = path[i];
  return true;
}

void RemoveTemporary() {
  CloseHandle(replacement.handle);
  DeleteFile(Sibling(TemporaryName));
  replacement.open = false;
}

}  // namespace

DosError OpenFileForReading(const char* path, FileHandle& handle) {
  Registers registers = {};
  DosError error = CallWithPath(DosOpenFile, OpenForReading, path, registers);
  if (error == DosOk) handle = registers.ax;
  return error;
}

DosError ReadFile(FileHandle handle, uint8_t* buffer, uint16_t size, uint16_t& bytesRead) {
  Registers registers = {};
  registers.ax = MakeWord(DosReadFile, 0);
  registers.bx = handle;
  registers.cx = size;
  registers.ds = OwnSegment();
  registers.dx = NearOffset(buffer);
  DosError error = Call(registers);
  if (error == DosOk) bytesRead = registers.ax;
  return error;
}

// The date and time of the last write, the size (a seek to the end) and a
// 1 that tells any file's stamp from no file's, in words 0 to 4; the rest
// are left as the caller gave them (zero).
DosError StampOpenFile(FileHandle handle, FileStamp& stamp) {
  Registers registers = {};
  registers.ax = MakeWord(DosFileDateTime, 0);
  registers.bx = handle;
  DosError error = Call(registers);
  stamp.words[0] = registers.cx;
  stamp.words[1] = registers.dx;
  registers.ax = MakeWord(DosMoveFilePointer, 2);  // CX:DX = 0 from the end
  registers.cx = 0;
  registers.dx = 0;
  if (error == DosOk) error = Call(registers);
  stamp.words[2] = registers.ax;
  stamp.words[3] = registers.dx;
  stamp.words[4] = 1;
  return error;
}

DosError CloseFile(FileHandle handle) {
  return CloseHandle(handle);
}

DosError CreateReplacement(const char* path, FileHandle& handle) {
  if (replacement.open) return DosTooManyOpenFiles;
  // The siblings' names are as long as KDX.CFG's or longer.
  if (!CopyPath(path, replacement.target) || DirectoryLength(path) + sizeof TemporaryName > MaxPath)
    return DosPathNotFound;

  Registers registers = {};
  DosError error = CallWithPath(DosFileAttributes, GetAttributes, path, registers);
  if (error == DosOk && (registers.cx & AttributeReadOnly) != 0) return DosAccessDenied;
  if (error != DosOk && error != DosFileNotFound) return error;
  replacement.targetExists = error == DosOk;

  registers = Registers{};
  registers.cx = 0;  // an ordinary file
  error = CallWithPath(DosCreateFile, 0, Sibling(TemporaryName), registers);
  if (error != DosOk) return error;
  replacement.open = true;
  replacement.handle = registers.ax;
  handle = registers.ax;
  return DosOk;
}

DosError WriteFile(FileHandle handle, const uint8_t* bytes, uint16_t count) {
  // A write of no bytes would cut the file at its position.
  if (count == 0) return DosOk;
  Registers registers = {};
  registers.ax = MakeWord(DosWriteFile, 0);
  registers.bx = handle;
  registers.cx = count;
  registers.ds = OwnSegment();
  registers.dx = NearOffset(bytes);
  DosError error = Call(registers);
  if (error != DosOk) return error;
  // DOS reports a full disk as a write that stops short.
  return registers.ax == count ? DosOk : DosDiskFull;
}

DosError CommitReplacement(FileHandle handle) {
  if (!replacement.open || handle != replacement.handle) return DosInvalidHandle;

  // INT 21h 68h is DOS 3.3's; before it, closing the file writes it out.
  Registers registers = {};
  registers.ax = MakeWord(DosCommitFile, 0);
  registers.bx = handle;
  DosError error = Call(registers);
  if (error != DosOk && error != DosInvalidFunction) {
    RemoveTemporary();
    return error;
  }
  error = CloseHandle(handle);
  replacement.open = false;
  if (error != DosOk) {
    DeleteFile(Sibling(TemporaryName));
    return error;
  }

  // The old file steps aside (DOS renames only to a free name), the new one
  // takes its name, and only then is the old one deleted.
  if (replacement.targetExists) {
    DeleteFile(Sibling(AsideName));
    error = RenameFile(replacement.target, Sibling(AsideName));
    if (error != DosOk) {
      DeleteFile(Sibling(TemporaryName));
      return error;
    }
  }
  error = RenameFile(Sibling(TemporaryName), replacement.target);
  if (error != DosOk) {
    if (replacement.targetExists) RenameFile(Sibling(AsideName), replacement.target);
    DeleteFile(Sibling(TemporaryName));
    return error;
  }
  if (replacement.targetExists) DeleteFile(Sibling(AsideName));
  return DosOk;
}

void AbandonReplacement(FileHandle handle) {
  if (!replacement.open || handle != replacement.handle) return;
  RemoveTemporary();
}

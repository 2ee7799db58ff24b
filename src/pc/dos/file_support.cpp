// The file support over INT 21h. A save writes a file of its own
// beside KDX.CFG and commits it to the disk; only then does the old file
// step aside and the new one take its name, so that a failed save leaves
// the old file whole. A save touches no file but KDX.CFG and the two it
// made, whose names were free when it began; where the disk or the
// directory has no room for a second copy, KDX.CFG is rewritten in its own
// clusters, or the save is refused before anything is written. Where only
// the names are lacking and there is no old table to keep (no KDX.CFG, or
// an empty one), KDX.CFG itself is written.
#include <stdint.h>

#include "pc/dos/dos_machine.h"
#include "pc/ibm_pc.h"
#include "pc/pc.h"

namespace {

constexpr uint16_t MaxPath = 128;      // DOS's own limit, with the NUL
constexpr uint8_t CapitalMask = 0xDF;  // clears an ASCII letter's small-letter bit

// What a save may not replace: a read-only, hidden or system file, or a
// directory.
constexpr uint8_t Untouchable =
    AttributeReadOnly | AttributeHidden | AttributeSystem | AttributeDirectory;

// The save's own pair beside KDX.CFG: the new contents in KDXSAVEn.NEW, the
// old file under KDXSAVEn.OLD while the new one takes its name, with n the
// first of 0-9, A-Z for which neither name exists. A save cut short by a
// power failure leaves at most these two; later saves leave them alone.
const char NewName[] = "KDXSAVE0.NEW";
const char OldName[] = "KDXSAVE0.OLD";
constexpr uint16_t CandidateAt = 7;  // n in those names
constexpr char LastCandidate = 'Z';
// Where a text file ends for its readers, those of KDX.CFG included.
constexpr uint8_t EndOfText = 0x1A;

struct Replacement {
  bool open;
  bool inPlace;  // writing KDX.CFG itself: in the clusters it holds, or made anew
  bool targetExists;
  char candidate;  // n of the save's own names
  FileHandle handle;
  uint16_t byteCount;  // announced at the start
  uint16_t bytesLeft;  // of those
  uint32_t oldSize;    // of KDX.CFG written in place
  char target[MaxPath];
  char sibling[MaxPath];  // the path of one of the save's own names, as last asked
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

DosError CallWithHandle(uint8_t function, uint8_t al, FileHandle handle, Registers& registers) {
  registers.ax = MakeWord(function, al);
  registers.bx = handle;
  return Call(registers);
}

DosError CloseHandle(FileHandle handle) {
  Registers registers = {};
  return CallWithHandle(DosCloseFile, 0, handle, registers);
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

// The attributes of `path` (INT 21h 43h finds hidden and system files and
// directories too).
DosError Attributes(const char* path, uint16_t& attributes) {
  Registers registers = {};
  DosError error = CallWithPath(DosFileAttributes, GetAttributes, path, registers);
  attributes = registers.cx;
  return error;
}

bool NameIsFree(const char* path) {
  uint16_t attributes;
  return Attributes(path, attributes) == DosErrorFileNotFound;
}

// Moves the file pointer to `offset` from the start or the end; `position`
// is where it then stands.
DosError Seek(FileHandle handle, uint8_t method, uint16_t offset, uint32_t& position) {
  Registers registers = {};
  registers.dx = offset;  // CX:DX
  DosError error = CallWithHandle(DosMoveFilePointer, method, handle, registers);
  position = (static_cast<uint32_t>(registers.dx) << 16) | registers.ax;
  return error;
}

// Writes `count` bytes (none: cuts the file at the pointer); true when all
// were written.
bool WriteBytes(FileHandle handle, const uint8_t* bytes, uint16_t count) {
  Registers registers = {};
  registers.cx = count;
  registers.ds = OwnSegment();
  registers.dx = NearOffset(bytes);
  return CallWithHandle(DosWriteFile, 0, handle, registers) == DosOk && registers.ax == count;
}

// Ends a file written in place at `end` where it goes on past it. A Ctrl+Z
// goes there first, so that a file system that does not cut a file at a
// write of no bytes (DOSBox 0.74's FAT images) still holds a file that reads
// as ending there; then the cut, and the size is checked. Succeeds when the
// file reads as ending at `end`: it was cut there, or it goes on after the
// Ctrl+Z.
DosError EndAt(FileHandle handle, uint16_t end) {
  static const uint8_t mark = EndOfText;
  uint32_t size;
  DosError error = Seek(handle, MoveFromEnd, 0, size);
  if (error != DosOk || size <= end) return error;
  uint32_t position;
  bool marked = Seek(handle, MoveFromStart, end, position) == DosOk && WriteBytes(handle, &mark, 1);
  error = Seek(handle, MoveFromStart, end, position);
  if (error == DosOk) WriteBytes(handle, &mark, 0);
  if (error == DosOk) error = Seek(handle, MoveFromEnd, 0, size);
  if (error != DosOk) return error;
  return size == end || (marked && size > end) ? DosOk : DosErrorWriteFault;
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

// The target's path with its last name replaced by `name` (NewName or
// OldName) for the current candidate, in the one sibling buffer: no call
// takes two siblings at once.
const char* Sibling(const char* name) {
  uint16_t directoryLength = DirectoryLength(replacement.target);
  for (uint16_t i = 0; i < directoryLength; ++i)
    replacement.sibling[i] = replacement.target[i];
  uint16_t i = 0;
  do {
    replacement.sibling[directoryLength + i] = name[i];
  } while (name[i++] != 0);
  replacement.sibling[directoryLength + CandidateAt] = replacement.candidate;
  return replacement.sibling;
}

bool CopyPath(const char* path, char* copy) {
  uint16_t length = Length(path);
  if (length + 1 > MaxPath) return false;
  for (uint16_t i = 0; i <= length; ++i)
    copy[i] = path[i];
  return true;
}

// A new file `path`, made only where no file or directory of that name
// exists: with "create new" (INT 21h 5Bh), which fails on a name that
// exists, from DOS 3 on; DOS 2 has only the plain create, which the check
// before it keeps off an existing file.
DosError CreateFree(const char* path, bool createNew, FileHandle& handle) {
  if (!NameIsFree(path)) return DosErrorFileExists;
  Registers registers = {};
  registers.cx = 0;  // an ordinary file
  DosError error = CallWithPath(createNew ? DosCreateNewFile : DosCreateFile, 0, path, registers);
  handle = registers.ax;
  return error;
}

// The new file under the candidate's .NEW name, made only where neither of
// the candidate's names exists.
DosError CreateOwnFile(bool createNew, FileHandle& handle) {
  if (!NameIsFree(Sibling(OldName))) return DosErrorFileExists;
  return CreateFree(Sibling(NewName), createNew, handle);
}

// Puts back what was there before: the save's own file deleted; a KDX.CFG
// made anew deleted, an empty one ended at 0 again. A rewrite of an old
// table in place keeps what it wrote: there is no copy to put back.
void RemoveOwnFile() {
  if (replacement.inPlace && replacement.targetExists && replacement.oldSize == 0)
    EndAt(replacement.handle, 0);
  CloseHandle(replacement.handle);
  if (!replacement.inPlace) {
    DeleteFile(Sibling(NewName));
  } else if (!replacement.targetExists) {
    DeleteFile(replacement.target);
  }
  replacement.open = false;
}

// Opens the existing target for writing when `byteCount` bytes fit in the
// clusters of `clusterBytes` it holds, so that its rewrite allocates
// nothing, or when it is empty and `emptyMayGrow` (the room was checked).
DosError OpenInPlace(uint16_t byteCount, uint32_t clusterBytes, bool emptyMayGrow,
                     FileHandle& handle) {
  Registers registers = {};
  DosError error = CallWithPath(DosOpenFile, OpenForWriting, replacement.target, registers);
  if (error != DosOk) return error;
  handle = registers.ax;
  uint32_t& size = replacement.oldSize;
  error = Seek(handle, MoveFromEnd, 0, size);
  uint32_t held = (size + clusterBytes - 1) / clusterBytes * clusterBytes;
  if (error == DosOk && byteCount > held && !(emptyMayGrow && size == 0)) error = DosErrorDiskFull;
  uint32_t position;
  if (error == DosOk) error = Seek(handle, MoveFromStart, 0, position);
  if (error != DosOk) CloseHandle(handle);
  return error;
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
  registers.ax = MakeWord(DosFileDateTime, GetDateTime);
  registers.bx = handle;
  DosError error = Call(registers);
  stamp.words[0] = registers.cx;
  stamp.words[1] = registers.dx;
  registers.ax = MakeWord(DosMoveFilePointer, MoveFromEnd);  // CX:DX = 0 from the end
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

DosError CreateReplacement(const char* path, uint16_t byteCount, FileHandle& handle) {
  if (replacement.open) return DosErrorTooManyOpenFiles;
  // The save's own names are as long as KDX.CFG's or longer.
  if (!CopyPath(path, replacement.target) || DirectoryLength(path) + sizeof NewName > MaxPath)
    return DosErrorPathNotFound;

  uint16_t attributes;
  DosError error = Attributes(path, attributes);
  if (error == DosOk && (attributes & Untouchable) != 0) return DosErrorAccessDenied;
  if (error != DosOk && error != DosErrorFileNotFound) return error;
  replacement.targetExists = error == DosOk;
  replacement.inPlace = false;
  replacement.byteCount = byteCount;
  replacement.bytesLeft = byteCount;

  // The free clusters of the target's drive and their size.
  const char* target = replacement.target;
  uint16_t driveLength = target[0] != 0 && target[1] == ':' ? 2 : 0;
  Registers registers = {};
  registers.ax = MakeWord(DosFreeSpace, 0);
  registers.dx = driveLength == 0 ? 0 : static_cast<uint16_t>((target[0] & CapitalMask) - 'A' + 1);
  Call(registers);
  uint32_t clusterBytes = static_cast<uint32_t>(registers.ax) * registers.cx;
  if (registers.ax == FreeSpaceNoDrive || clusterBytes == 0) return DosErrorInvalidDrive;
  uint32_t needed = (byteCount + clusterBytes - 1) / clusterBytes;
  // A directory other than a root may have to grow by a cluster for the
  // new name.
  uint16_t directoryLength = DirectoryLength(target);
  char last = directoryLength == 0 ? 0 : target[directoryLength - 1];
  if (directoryLength != driveLength + 1 || (last != '\\' && last != '/')) ++needed;

  // A second copy where it fits and a free pair of names is found; a full
  // directory (MS-DOS answers the create with 5, DOSBox 0.74 with 2) and
  // every other failure end the search. Where all 36 pairs are taken and
  // KDX.CFG cannot be rewritten in place either, the cause is too many
  // files, not a full disk.
  DosError failure = DosErrorDiskFull;
  bool createNew = false;
  if (registers.bx >= needed) {
    registers = Registers{};
    registers.ax = MakeWord(DosGetVersion, 0);
    Call(registers);
    createNew = LowByte(registers.ax) >= 3;
    for (replacement.candidate = '0';;) {
      error = CreateOwnFile(createNew, handle);
      if (error == DosOk) {
        replacement.open = true;
        replacement.handle = handle;
        return DosOk;
      }
      if (error != DosErrorFileExists) break;
      if (replacement.candidate == LastCandidate) {
        failure = DosErrorTooManyOpenFiles;
        break;
      }
      replacement.candidate =
          replacement.candidate == '9' ? 'A' : static_cast<char>(replacement.candidate + 1);
    }
    if (error != DosErrorFileExists && error != DosErrorAccessDenied &&
        error != DosErrorFileNotFound && error != DosErrorPathNotFound)
      return error;
  }

  // No room for a second copy: the target itself, where the new contents
  // fit in the clusters it holds. Where only the names were lacking, an
  // empty target may grow, and a missing one is made: there is no old table
  // to keep.
  bool namesOnly = failure == DosErrorTooManyOpenFiles;
  if (replacement.targetExists) {
    error = OpenInPlace(byteCount, clusterBytes, namesOnly, handle);
  } else if (namesOnly) {
    replacement.oldSize = 0;
    error = CreateFree(replacement.target, createNew, handle);
    // A directory without room for the name.
    if (error == DosErrorFileExists || error == DosErrorAccessDenied ||
        error == DosErrorFileNotFound || error == DosErrorPathNotFound)
      error = DosErrorDiskFull;
  } else {
    return failure;
  }
  if (error == DosOk) {
    replacement.inPlace = true;
    replacement.open = true;
    replacement.handle = handle;
  }
  return error == DosErrorDiskFull ? failure : error;
}

DosError WriteFile(FileHandle handle, const uint8_t* bytes, uint16_t count) {
  // A write of no bytes would cut the file at its position.
  if (count == 0) return DosOk;
  // The room of a save was checked for the bytes it announced, no more.
  if (replacement.open && handle == replacement.handle) {
    if (count > replacement.bytesLeft) return DosErrorDiskFull;
    replacement.bytesLeft = static_cast<uint16_t>(replacement.bytesLeft - count);
  }
  Registers registers = {};
  registers.cx = count;
  registers.ds = OwnSegment();
  registers.dx = NearOffset(bytes);
  DosError error = CallWithHandle(DosWriteFile, 0, handle, registers);
  if (error != DosOk) return error;
  // DOS reports a full disk as a write that stops short.
  return registers.ax == count ? DosOk : DosErrorDiskFull;
}

DosError CommitReplacement(FileHandle handle) {
  if (!replacement.open || handle != replacement.handle) return DosErrorInvalidHandle;

  // A rewrite in place ends the file where the new contents end. INT 21h
  // 68h is DOS 3.3's; before it, closing the file writes it out.
  DosError error = DosOk;
  if (replacement.inPlace)
    error = EndAt(handle, static_cast<uint16_t>(replacement.byteCount - replacement.bytesLeft));
  Registers registers = {};
  if (error == DosOk) error = CallWithHandle(DosCommitFile, 0, handle, registers);
  if (error != DosOk && error != DosErrorInvalidFunction) {
    RemoveOwnFile();
    return error;
  }
  error = CloseHandle(handle);
  replacement.open = false;
  if (replacement.inPlace) return error;
  if (error != DosOk) {
    DeleteFile(Sibling(NewName));
    return error;
  }

  // The old file steps aside to the save's free .OLD name (DOS renames only
  // to a free name), the new one takes its name, and only then is the old
  // one deleted.
  if (replacement.targetExists) {
    error = RenameFile(replacement.target, Sibling(OldName));
    if (error != DosOk) {
      DeleteFile(Sibling(NewName));
      return error;
    }
  }
  error = RenameFile(Sibling(NewName), replacement.target);
  if (error != DosOk) {
    if (replacement.targetExists) RenameFile(Sibling(OldName), replacement.target);
    DeleteFile(Sibling(NewName));
    return error;
  }
  if (replacement.targetExists) DeleteFile(Sibling(OldName));
  return DosOk;
}

void AbandonReplacement(FileHandle handle) {
  if (!replacement.open || handle != replacement.handle) return;
  RemoveOwnFile();
}

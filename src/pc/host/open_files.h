// What the parts of the host's file support share: the table of open
// files, the note of the last failure, the one mapping of host errors to DOS
// error codes, and the steps the replacement's strategies take in files of
// their own. Private to the file support in src/pc/host/.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace host::files {

inline constexpr size_t MaxOpenFiles = 15;
// DOS hands out handles from 5 on (0 to 4 are the standard devices).
inline constexpr FileHandle FirstHandle = 5;

enum class OpenKind { Free, Reading, Replacement };

struct OpenFile {
  OpenKind kind = OpenKind::Free;
  int descriptor = -1;  // Reading: the file; Replacement: the temporary
  // Replacement only:
  std::string shownPath;      // the host path as named, for messages
  std::string targetPath;     // the file it replaces, as the kernel found it
  std::string temporaryPath;  // a named temporary; empty while it has no name
  int original = -1;          // the file found at the start, kept open
  bool existed = false;       // a file was there (else a new one is made)
  bool createdEmpty = false;  // made empty at the start through a dangling link
  struct stat originalInfo {};
  bool inPlace = false;
  size_t bytesLeft = 0;  // of those announced at the start
  // In place: the new contents, written at the commit. With a rescue: every
  // byte written, for the rescue file.
  std::string newBytes;
  bool rescuing = false;  // a failure keeps the bytes (rescueFailedSaves)
  // With a rescue, a failure met before the commit, which the commit
  // answers, and its note; the files it had open are closed by then.
  DosError heldError = DosOk;
  std::string heldNote;
};

// The outcome of the last save that failed with a rescue.
struct RescueRecord {
  bool failed = false;   // a save failed and its bytes were to be kept
  std::string target;    // the host path of the file not saved
  std::string path;      // the rescue file; empty: none could be written
  std::string refusals;  // when none: each place and why it refused
};

struct FileState {
  std::vector<OpenFile> files = std::vector<OpenFile>(MaxOpenFiles);
  bool failingWrites = false;
  size_t writeBudget = 0;
  DosError writeError = DosErrorDiskFull;
  unsigned temporaryCounter = 0;
  std::string failureNote;
  std::string savedPath;  // the file the last committed replacement put in place
  RescueRecord rescue;
  std::function<void()> readCheck;
};

// The one table of open files and the file support's controls.
FileState& Files();

// ----------------------------------------------------------- file_handles.cpp

enum class Operation { Open, Read, Write };

// The DOS error code of host error `error` met in `operation`.
DosError DosErrorOf(int error, Operation operation);
// The host's reason for DOS error `error`, for an injected fault.
int ErrnoOf(DosError error);

// Records why an operation on `path` failed, in the host's words. Control
// bytes in the path are written as \xNN, so that none reaches the terminal.
void Note(const char* verb, const std::string& path, const std::string& reason);
// Notes host error `error` and answers its DOS code.
DosError Failed(const char* verb, const std::string& path, int error, Operation operation);

// The open file of `kind` under `handle`, or null.
OpenFile* FileOf(FileHandle handle, OpenKind kind);
// A free handle, in `handle`; false when all are taken.
bool NewHandle(FileHandle& handle);
// Closes what `file` holds open (a replacement's temporary is removed) and
// frees its handle.
void ReleaseFile(OpenFile& file);
// The same but for freeing the handle: a replacement whose failure is held
// for its commit keeps its handle and its bytes.
void CloseFilesOf(OpenFile& file);
void CloseDescriptor(int& descriptor);

// Writes all `count` bytes; on failure `failure` holds the host error.
DosError WriteAll(int descriptor, const uint8_t* bytes, size_t count, int& failure);

bool SameFile(const struct stat& one, const struct stat& other);
std::string DirectoryOf(const std::string& path);
std::string BaseOf(const std::string& path);

// ------------------------------------------------------- rewrite_in_place.cpp

// The file can be rewritten in place: opened again for writing, through
// the descriptor, so that it is the same file.
bool OpenForRewrite(OpenFile& file);
// The rewrite in place: a copy of the old bytes first, then the new bytes
// over the old; a rewrite that fails puts the old bytes back.
DosError CommitInPlace(OpenFile& file);

// --------------------------------------------------------------- rescue.cpp

// Writes the bytes of the replacement `file`, whose save failed, to a rescue
// file, and records the outcome (Files().rescue).
void RescueBytes(const OpenFile& file);

// ----------------------------------------------------------- write_faults.cpp

// A write of the new contents, through the injected faults.
DosError WriteNewBytes(int descriptor, const uint8_t* bytes, size_t count, int& failure);

}  // namespace host::files

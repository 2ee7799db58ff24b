// The runtime's file support over the host's files: DOS paths through the
// virtual DOS's drives, host errors as DOS error codes, and the atomic
// replacement of a file: an unnamed temporary file beside it (or a named
// one where the file system has no unnamed files), flushed, named and
// renamed over it. Where the directory refuses new files but the file can
// be written, or the file has a second name, it is rewritten in place with
// a copy of its old bytes kept first.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pc/host/machine.h"

namespace host {
namespace {

constexpr size_t MaxOpenFiles = 15;
// DOS hands out handles from 5 on (0 to 4 are the standard devices).
constexpr FileHandle FirstHandle = 5;
// A file rewritten in place is held in memory twice (old and new bytes).
constexpr off_t MaxInPlaceSize = 64 << 20;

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
  std::string newBytes;  // in place: the new contents, written at the commit
};

struct FileState {
  std::vector<OpenFile> files = std::vector<OpenFile>(MaxOpenFiles);
  bool failingWrites = false;
  size_t writeBudget = 0;
  DosError writeError = DosDiskFull;
  unsigned temporaryCounter = 0;
  std::string failureNote;
  std::string savedPath;  // the file the last committed replacement put in place
  std::function<void()> readCheck;
};

FileState& Files() {
  static FileState state;
  return state;
}

enum class Operation { Open, Read, Write };

DosError DosErrorOf(int error, Operation operation) {
  switch (error) {
    case ENOENT:
      return DosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return DosAccessDenied;
    case EMFILE:
    case ENFILE:
      return DosTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return DosDiskFull;
    default:
      break;
  }
  if (operation == Operation::Read) return DosReadFault;
  if (operation == Operation::Write) return DosWriteFault;
  return 31;  // general failure
}

// Records why an operation on `path` failed, in the host's words. Control
// bytes in the path are written as \xNN, so that none reaches the terminal.
void Note(const char* verb, const std::string& path, const std::string& reason) {
  std::string shown;
  for (char byte : path) {
    unsigned char code = static_cast<unsigned char>(byte);
    if (code < 0x20 || code == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
      shown += escaped;
    } else {
      shown += byte;
    }
  }
  Files().failureNote = std::string("kdxcfg: cannot ") + verb + " " + shown + ": " + reason;
}

DosError Failed(const char* verb, const std::string& path, int error, Operation operation) {
  Note(verb, path, std::strerror(error));
  return DosErrorOf(error, operation);
}

OpenFile* FileOf(FileHandle handle, OpenKind kind) {
  if (handle < FirstHandle || handle - FirstHandle >= static_cast<int>(MaxOpenFiles))
    return nullptr;
  OpenFile& file = Files().files[handle - FirstHandle];
  return file.kind == kind ? &file : nullptr;
}

bool NewHandle(FileHandle& handle) {
  std::vector<OpenFile>& files = Files().files;
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].kind == OpenKind::Free) {
      handle = static_cast<FileHandle>(FirstHandle + i);
      return true;
    }
  }
  return false;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  return path.substr(path.find_last_of('/') + 1);
}

// The path of the file an open descriptor holds, as the kernel resolved it.
bool PathOfDescriptor(int descriptor, std::string& path) {
  char buffer[PATH_MAX];
  std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (length <= 0 || length == static_cast<ssize_t>(sizeof buffer) || buffer[0] != '/')
    return false;
  path.assign(buffer, static_cast<size_t>(length));
  return true;
}

bool SameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The named temporaries of `base`: ".KDX.CFG.<pid>.<n>.tmp".
std::string TemporaryName(const std::string& base, pid_t process, unsigned counter) {
  return "." + base + "." + std::to_string(process) + "." + std::to_string(counter) + ".tmp";
}

// The process id in a temporary's name of `base`, or 0 when it is none.
pid_t TemporaryOwner(const std::string& name, const std::string& base) {
  std::string prefix = "." + base + ".";
  const std::string suffix = ".tmp";
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return 0;
  std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  size_t dot = middle.find('.');
  if (dot == 0 || dot == std::string::npos || dot + 1 == middle.size()) return 0;
  for (size_t i = 0; i < middle.size(); ++i) {
    if (i != dot && (middle[i] < '0' || middle[i] > '9')) return 0;
  }
  if (dot > 9) return 0;
  return static_cast<pid_t>(std::atol(middle.substr(0, dot).c_str()));
}

// Removes the named temporaries of `base` in `directory` that a process
// left behind which no longer runs (killed during its save).
void RemoveStaleTemporaries(const std::string& directory, const std::string& base) {
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return;
  while (dirent* entry = ::readdir(listing)) {
    pid_t owner = TemporaryOwner(entry->d_name, base);
    if (owner <= 0 || owner == ::getpid()) continue;
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    std::string path = directory + "/" + entry->d_name;
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(path.c_str());
  }
  ::closedir(listing);
}

void CloseDescriptor(int& descriptor) {
  if (descriptor >= 0) ::close(descriptor);
  descriptor = -1;
}

void ReleaseFile(OpenFile& file) {
  CloseDescriptor(file.descriptor);
  if (file.kind == OpenKind::Replacement) {
    if (!file.temporaryPath.empty()) ::unlink(file.temporaryPath.c_str());
    // An empty file made through a dangling link goes again, if it is
    // still that empty file.
    struct stat info;
    if (file.createdEmpty && ::lstat(file.targetPath.c_str(), &info) == 0 &&
        SameFile(info, file.originalInfo) && info.st_size == 0)
      ::unlink(file.targetPath.c_str());
  }
  CloseDescriptor(file.original);
  file = OpenFile();
}

DosError WriteAll(int descriptor, const uint8_t* bytes, size_t count, int& failure) {
  while (count > 0) {
    ssize_t written = ::write(descriptor, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      failure = errno;
      return DosErrorOf(errno, Operation::Write);
    }
    if (written == 0) {
      failure = ENOSPC;
      return DosDiskFull;
    }
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return DosOk;
}

// The host's reason for an injected fault.
int ErrnoOf(DosError error) {
  return error == DosDiskFull ? ENOSPC : error == DosAccessDenied ? EACCES : EIO;
}

// A write of the new contents, through the injected faults.
DosError WriteNewBytes(int descriptor, const uint8_t* bytes, size_t count, int& failure) {
  FileState& state = Files();
  if (state.failingWrites && count > state.writeBudget) {
    size_t part = state.writeBudget;
    state.writeBudget = 0;
    DosError error = WriteAll(descriptor, bytes, part, failure);
    if (error != DosOk) return error;
    failure = ErrnoOf(state.writeError);
    return state.writeError;
  }
  if (state.failingWrites) state.writeBudget -= count;
  return WriteAll(descriptor, bytes, count, failure);
}

bool ReadWhole(int descriptor, std::string& bytes) {
  bytes.clear();
  char buffer[65536];
  for (off_t at = 0;;) {
    ssize_t count = ::pread(descriptor, buffer, sizeof buffer, at);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return false;
    if (count == 0) return true;
    bytes.append(buffer, static_cast<size_t>(count));
    at += count;
  }
}

// A copy of `bytes` in the temporary directory, readable by the owner only.
// Empty when none could be made.
std::string KeepCopy(const std::string& base, const std::string& bytes) {
  const char* directory = std::getenv("TMPDIR");
  if (directory == nullptr || *directory != '/') directory = "/tmp";
  std::string path = std::string(directory) + "/kdxcfg-" + base + "-XXXXXX";
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
  if (descriptor < 0) return "";
  int failure = 0;
  bool kept = WriteAll(descriptor, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                       failure) == DosOk &&
              ::fsync(descriptor) == 0;
  kept = ::close(descriptor) == 0 && kept;
  if (!kept) {
    ::unlink(name.data());
    return "";
  }
  return name.data();
}

// Writes `bytes` over the whole of the file, from its start.
DosError Overwrite(int descriptor, const std::string& bytes, bool withFaults, int& failure) {
  if (::lseek(descriptor, 0, SEEK_SET) != 0) {
    failure = errno;
    return DosErrorOf(errno, Operation::Write);
  }
  const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
  DosError error = withFaults ? WriteNewBytes(descriptor, data, bytes.size(), failure)
                              : WriteAll(descriptor, data, bytes.size(), failure);
  if (error != DosOk) return error;
  if (::ftruncate(descriptor, static_cast<off_t>(bytes.size())) != 0 || ::fsync(descriptor) != 0) {
    failure = errno;
    return DosErrorOf(errno, Operation::Write);
  }
  return DosOk;
}

// The rewrite in place: a copy of the old bytes first, then the new bytes
// over the old; a rewrite that fails puts the old bytes back.
DosError CommitInPlace(OpenFile& file) {
  struct stat info;
  if (::fstat(file.original, &info) != 0 || info.st_size > MaxInPlaceSize) {
    Note("write", file.shownPath, "it is too large to rewrite in place");
    return DosAccessDenied;
  }
  std::string oldBytes;
  if (!ReadWhole(file.original, oldBytes)) {
    return Failed("read", file.shownPath, errno, Operation::Read);
  }
  std::string copy = KeepCopy(BaseOf(file.targetPath), oldBytes);
  int failure = 0;
  DosError error = Overwrite(file.original, file.newBytes, true, failure);
  if (error == DosOk) {
    if (!copy.empty()) ::unlink(copy.c_str());
    return DosOk;
  }
  int ignored = 0;
  bool restored = Overwrite(file.original, oldBytes, false, ignored) == DosOk;
  std::string reason = std::strerror(failure);
  reason +=
      restored ? "; its old contents were put back" : "; its old contents could not be put back";
  if (!copy.empty()) reason += ", and a copy of them is " + copy;
  Note("write", file.shownPath, reason);
  return error;
}

// Names the temporary (an unnamed one gets its name only now) and renames
// it over the file found at the start, if that is still the file there.
DosError CommitByRename(OpenFile& file) {
  const std::string directory = DirectoryOf(file.targetPath);
  if (file.temporaryPath.empty()) {
    std::string unnamed = "/proc/self/fd/" + std::to_string(file.descriptor);
    const std::string base = BaseOf(file.targetPath);
    for (int attempt = 0; attempt < 100 && file.temporaryPath.empty(); ++attempt) {
      std::string name =
          directory + "/" + TemporaryName(base, ::getpid(), Files().temporaryCounter++);
      if (::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        file.temporaryPath = name;
      } else if (errno != EEXIST) {
        return Failed("write", file.shownPath, errno, Operation::Write);
      }
    }
    if (file.temporaryPath.empty())
      return Failed("write", file.shownPath, EEXIST, Operation::Write);
  }
  CloseDescriptor(file.descriptor);
  // The file replaced is the file found at the start: a file that another
  // program put under the name since is not replaced unseen.
  struct stat info;
  bool present = ::lstat(file.targetPath.c_str(), &info) == 0;
  bool expected = file.existed || file.createdEmpty;
  if (present != expected || (present && !SameFile(info, file.originalInfo))) {
    Note("write", file.shownPath, "another file took its place while it was being saved");
    return DosAccessDenied;
  }
  if (::rename(file.temporaryPath.c_str(), file.targetPath.c_str()) != 0) {
    return Failed("write", file.shownPath, errno, Operation::Write);
  }
  file.temporaryPath.clear();
  // Make the rename itself durable.
  int directoryDescriptor = ::open(directory.c_str(), O_RDONLY | O_CLOEXEC);
  if (directoryDescriptor >= 0) {
    ::fsync(directoryDescriptor);
    ::close(directoryDescriptor);
  }
  return DosOk;
}

// Opens the file that `hostPath` names, following links as the kernel
// follows them for an open (so under its rules for links in shared
// directories). A dangling link gets its target made, empty.
DosError OpenOriginal(OpenFile& file, const std::string& hostPath) {
  int descriptor = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0 && errno == ENOENT) {
    struct stat info;
    if (::lstat(hostPath.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      file.targetPath = hostPath;
      file.existed = false;
      return DosOk;
    }
    descriptor = ::open(hostPath.c_str(), O_RDONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    file.createdEmpty = descriptor >= 0;
  }
  if (descriptor < 0 && errno == ENOENT) {
    Note("write", hostPath, std::strerror(ENOENT));
    return machine::MissingPathError(hostPath);
  }
  if (descriptor < 0) return Failed("write", hostPath, errno, Operation::Open);
  file.original = descriptor;
  if (::fstat(descriptor, &file.originalInfo) != 0) {
    return Failed("write", hostPath, errno, Operation::Open);
  }
  // Only a regular file is replaced: a directory, device or FIFO under the
  // name stays what it is.
  if (!S_ISREG(file.originalInfo.st_mode)) {
    Note("write", hostPath, "it is not a regular file");
    return DosAccessDenied;
  }
  if (machine::MarkedHidden(file.originalInfo)) {
    Note("write", hostPath, "it is hidden");
    return DosAccessDenied;
  }
  if (!PathOfDescriptor(descriptor, file.targetPath)) {
    Note("write", hostPath, "its place in the file system cannot be told");
    return DosAccessDenied;
  }
  file.existed = !file.createdEmpty;
  // The owner write bit stands for DOS's read-only attribute, so it holds
  // for every user, root included.
  if (file.existed && (file.originalInfo.st_mode & S_IWUSR) == 0) {
    Note("write", hostPath, "it is read-only (its owner may not write it)");
    return DosAccessDenied;
  }
  return DosOk;
}

// The temporary in the target's directory, so that the rename that puts it
// in place cannot cross file systems: unnamed where the file system allows.
int OpenTemporary(OpenFile& file) {
  const std::string directory = DirectoryOf(file.targetPath);
  int descriptor = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (descriptor >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
    return descriptor;
  }
  const std::string base = BaseOf(file.targetPath);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name =
        directory + "/" + TemporaryName(base, ::getpid(), Files().temporaryCounter++);
    descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0) {
      file.temporaryPath = name;
      return descriptor;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// The file can be rewritten in place: opened again for writing, through
// the descriptor, so that it is the same file.
bool OpenForRewrite(OpenFile& file) {
  if (!file.existed) return false;
  std::string again = "/proc/self/fd/" + std::to_string(file.original);
  int descriptor = ::open(again.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat info;
  if (::fstat(descriptor, &info) != 0 || !SameFile(info, file.originalInfo)) {
    ::close(descriptor);
    return false;
  }
  ::close(file.original);
  file.original = descriptor;
  file.inPlace = true;
  return true;
}

DosError StartReplacement(OpenFile& file, const std::string& hostPath) {
  file.shownPath = hostPath;
  DosError error = OpenOriginal(file, hostPath);
  if (error != DosOk) return error;
  RemoveStaleTemporaries(DirectoryOf(file.targetPath), BaseOf(file.targetPath));

  // A file with a second name keeps it only when rewritten in place.
  if (file.existed && file.originalInfo.st_nlink > 1 && OpenForRewrite(file)) return DosOk;
  file.descriptor = OpenTemporary(file);
  if (file.descriptor < 0) {
    int failure = errno;
    if ((failure == EACCES || failure == EPERM) && OpenForRewrite(file)) return DosOk;
    if (failure == ENOENT) {
      Note("write", hostPath, std::strerror(ENOENT));
      return DosPathNotFound;  // the file's directory itself is missing
    }
    return Failed("write", hostPath, failure, Operation::Open);
  }
  // The replacement keeps the old file's owner and group, so that a save by
  // root leaves the file to the user it belonged to. Only root may give a
  // file away, and only a member of the group may give it that group: a
  // refusal leaves the temporary as any new file of the user's, and the save
  // goes on. The mode comes after, as a change of owner may clear set-ID bits.
  if (file.existed) {
    const struct stat& info = file.originalInfo;
    if (::fchown(file.descriptor, info.st_uid, info.st_gid) != 0) {
      (void)!::fchown(file.descriptor, static_cast<uid_t>(-1), info.st_gid);
    }
    if (::fchmod(file.descriptor, info.st_mode & 07777) != 0) {
      return Failed("write", hostPath, errno, Operation::Open);
    }
  }
  return DosOk;
}

}  // namespace

namespace machine {

void ResetFiles() {
  FileState& state = Files();
  for (OpenFile& file : state.files) {
    if (file.kind != OpenKind::Free) ReleaseFile(file);
  }
  state.failingWrites = false;
  state.writeBudget = 0;
  state.writeError = DosDiskFull;
  state.failureNote.clear();
  state.savedPath.clear();
}

}  // namespace machine

void FailWritesAfter(size_t bytesWritten, DosError error) {
  Files().failingWrites = true;
  Files().writeBudget = bytesWritten;
  Files().writeError = error;
}

std::string FileFailureNote() {
  return Files().failureNote;
}

std::string SavedFile() {
  return Files().savedPath;
}

void SetReadCheck(std::function<void()> check) {
  Files().readCheck = std::move(check);
}

}  // namespace host

DosError OpenFileForReading(const char* path, FileHandle& handle) {
  host::Files().failureNote.clear();
  std::string hostPath;
  DosError error = host::machine::ResolveDosPath(path, hostPath);
  if (error != DosOk) return error;
  if (!host::NewHandle(handle)) return DosTooManyOpenFiles;
  // Only a regular file is read. Opened without blocking, so that a FIFO or
  // a device cannot hold the open up before it is seen for what it is.
  int descriptor = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0 && errno == ENOENT) {
    host::Note("read", hostPath, std::strerror(ENOENT));
    return host::machine::MissingPathError(hostPath);
  }
  if (descriptor < 0) return host::Failed("read", hostPath, errno, host::Operation::Open);
  struct stat info;
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) ||
      ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(descriptor);
    host::Note("read", hostPath, "it is not a regular file");
    return DosAccessDenied;
  }
  host::OpenFile& file = host::Files().files[handle - host::FirstHandle];
  file.kind = host::OpenKind::Reading;
  file.descriptor = descriptor;
  file.shownPath = hostPath;
  return DosOk;
}

DosError ReadFile(FileHandle handle, uint8_t* buffer, uint16_t size, uint16_t& bytesRead) {
  host::Files().failureNote.clear();
  host::OpenFile* file = host::FileOf(handle, host::OpenKind::Reading);
  if (file == nullptr) return DosInvalidHandle;
  if (host::Files().readCheck) host::Files().readCheck();
  for (;;) {
    ssize_t count = ::read(file->descriptor, buffer, size);
    if (count >= 0) {
      bytesRead = static_cast<uint16_t>(count);
      return DosOk;
    }
    if (errno != EINTR) return host::Failed("read", file->shownPath, errno, host::Operation::Read);
  }
}

DosError StampOpenFile(FileHandle handle, FileStamp& stamp) {
  host::Files().failureNote.clear();
  host::OpenFile* file = host::FileOf(handle, host::OpenKind::Reading);
  if (file == nullptr) return DosInvalidHandle;
  struct stat info;
  if (::fstat(file->descriptor, &info) != 0) {
    return host::Failed("read", file->shownPath, errno, host::Operation::Read);
  }
  const uint64_t fields[4] = {static_cast<uint64_t>(info.st_dev),
                              static_cast<uint64_t>(info.st_ino),
                              static_cast<uint64_t>(info.st_size),
                              static_cast<uint64_t>(info.st_mtim.tv_sec) * 1000000000u +
                                  static_cast<uint64_t>(info.st_mtim.tv_nsec)};
  static_assert(sizeof fields == sizeof stamp.words, "the stamp holds the four fields");
  std::memcpy(stamp.words, fields, sizeof fields);
  return DosOk;
}

// Closing keeps the note: a read that failed is followed by its close.
DosError CloseFile(FileHandle handle) {
  host::OpenFile* file = host::FileOf(handle, host::OpenKind::Reading);
  if (file == nullptr) return DosInvalidHandle;
  host::ReleaseFile(*file);
  return DosOk;
}

DosError CreateReplacement(const char* path, uint16_t byteCount, FileHandle& handle) {
  host::Files().failureNote.clear();
  std::string hostPath;
  DosError error = host::machine::ResolveDosPath(path, hostPath);
  if (error != DosOk) return error;
  if (!host::NewHandle(handle)) return DosTooManyOpenFiles;
  host::OpenFile& file = host::Files().files[handle - host::FirstHandle];
  file.kind = host::OpenKind::Replacement;
  file.bytesLeft = byteCount;
  error = host::StartReplacement(file, hostPath);
  if (error != DosOk) host::ReleaseFile(file);
  return error;
}

DosError WriteFile(FileHandle handle, const uint8_t* bytes, uint16_t count) {
  host::Files().failureNote.clear();
  host::OpenFile* file = host::FileOf(handle, host::OpenKind::Replacement);
  if (file == nullptr) return DosInvalidHandle;
  // As on DOS, whose room was checked for the bytes announced.
  if (count > file->bytesLeft) {
    host::Note("write", file->shownPath, "more bytes than announced");
    return DosDiskFull;
  }
  file->bytesLeft -= count;
  if (file->inPlace) {
    file->newBytes.append(reinterpret_cast<const char*>(bytes), count);
    return DosOk;
  }
  int failure = 0;
  DosError error = host::WriteNewBytes(file->descriptor, bytes, count, failure);
  if (error != DosOk) host::Note("write", file->shownPath, std::strerror(failure));
  return error;
}

DosError CommitReplacement(FileHandle handle) {
  host::Files().failureNote.clear();
  host::OpenFile* file = host::FileOf(handle, host::OpenKind::Replacement);
  if (file == nullptr) return DosInvalidHandle;
  DosError error = DosOk;
  if (file->inPlace) {
    error = host::CommitInPlace(*file);
  } else if (::fsync(file->descriptor) != 0) {
    error = host::Failed("write", file->shownPath, errno, host::Operation::Write);
  } else {
    error = host::CommitByRename(*file);
  }
  // A failure leaves the note that says why; releasing the file removes a
  // temporary that is left.
  if (error == DosOk) host::Files().savedPath = file->shownPath;
  std::string note = host::Files().failureNote;
  host::ReleaseFile(*file);
  host::Files().failureNote = note;
  return error;
}

void AbandonReplacement(FileHandle handle) {
  host::OpenFile* file = host::FileOf(handle, host::OpenKind::Replacement);
  if (file != nullptr) host::ReleaseFile(*file);
}

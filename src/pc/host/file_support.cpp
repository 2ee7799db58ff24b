// The runtime's file support over the host's files: DOS paths through the
// virtual DOS's drives, host errors as DOS error codes, and the atomic
// replacement of a file (temporary file beside it, flushed, renamed over it).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "pc/host/machine.h"

namespace host {
namespace {

constexpr size_t MaxOpenFiles = 15;
// DOS hands out handles from 5 on (0 to 4 are the standard devices).
constexpr FileHandle FirstHandle = 5;

enum class OpenKind { Free, Reading, Replacement };

struct OpenFile {
  OpenKind kind = OpenKind::Free;
  int descriptor = -1;
  std::string temporaryPath;  // Replacement: the file being written
  std::string targetPath;     // Replacement: the file it replaces
};

struct FileState {
  std::vector<OpenFile> files = std::vector<OpenFile>(MaxOpenFiles);
  bool failingWrites = false;
  size_t writeBudget = 0;
  DosError writeError = DosDiskFull;
  unsigned temporaryCounter = 0;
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

// Follows symbolic links at the end of `path` to the file that is finally
// meant, which need not exist yet (a link may point to a new name).
DosError FinalTarget(std::string path, std::string& target) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      target = path;
      return DosOk;
    }
    char buffer[PATH_MAX];
    ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (length < 0) return DosErrorOf(errno, Operation::Open);
    std::string link(buffer, static_cast<size_t>(length));
    path = link[0] == '/' ? link : DirectoryOf(path) + "/" + link;
  }
  return DosPathNotFound;  // a loop of links
}

void ReleaseFile(OpenFile& file) {
  if (file.descriptor >= 0) ::close(file.descriptor);
  if (file.kind == OpenKind::Replacement) ::unlink(file.temporaryPath.c_str());
  file = OpenFile();
}

DosError WriteAll(int descriptor, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    ssize_t written = ::write(descriptor, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return DosErrorOf(errno, Operation::Write);
    }
    if (written == 0) return DosDiskFull;
    bytes += written;
    count -= static_cast<size_t>(written);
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
}

}  // namespace machine

void FailWritesAfter(size_t bytesWritten, DosError error) {
  Files().failingWrites = true;
  Files().writeBudget = bytesWritten;
  Files().writeError = error;
}

}  // namespace host

DosError OpenFileForReading(const char* path, FileHandle& handle) {
  std::string hostPath;
  DosError error = host::machine::ResolveDosPath(path, hostPath);
  if (error != DosOk) return error;
  if (!host::NewHandle(handle)) return DosTooManyOpenFiles;
  // Only a regular file is read. Opened without blocking, so that a FIFO or
  // a device cannot hold the open up before it is seen for what it is.
  int descriptor = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0 && errno == ENOENT) return host::machine::MissingPathError(hostPath);
  if (descriptor < 0) return host::DosErrorOf(errno, host::Operation::Open);
  struct stat info;
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) ||
      ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(descriptor);
    return DosAccessDenied;
  }
  host::OpenFile& file = host::Files().files[handle - host::FirstHandle];
  file.kind = host::OpenKind::Reading;
  file.descriptor = descriptor;
  return DosOk;
}

DosError ReadFile(FileHandle handle, uint8_t* buffer, uint16_t size, uint16_t& bytesRead) {
  host::OpenFile* file = host::FileOf(handle, host::OpenKind::Reading);
  if (file == nullptr) return DosInvalidHandle;
  for (;;) {
    ssize_t count = ::read(file->descriptor, buffer, size);
    if (count >= 0) {
      bytesRead = static_cast<uint16_t>(count);
      return DosOk;
    }
    if (errno != EINTR) return host::DosErrorOf(errno, host::Operation::Read);
  }
}

DosError CloseFile(FileHandle handle) {
  host::OpenFile* file = host::FileOf(handle, host::OpenKind::Reading);
  if (file == nullptr) return DosInvalidHandle;
  host::ReleaseFile(*file);
  return DosOk;
}

DosError CreateReplacement(const char* path, FileHandle& handle) {
  std::string hostPath;
  DosError error = host::machine::ResolveDosPath(path, hostPath);
  if (error != DosOk) return error;
  std::string target;
  error = host::FinalTarget(hostPath, target);
  if (error != DosOk) return error;

  // The owner write bit stands for DOS's read-only attribute, so it holds
  // for every user, root included. Only a regular file is replaced: a
  // directory, device or FIFO under the name stays what it is.
  struct stat info;
  bool exists = ::stat(target.c_str(), &info) == 0;
  if (exists && (!S_ISREG(info.st_mode) || (info.st_mode & S_IWUSR) == 0)) return DosAccessDenied;
  if (!exists && errno != ENOENT) return host::DosErrorOf(errno, host::Operation::Open);
  if (!host::NewHandle(handle)) return DosTooManyOpenFiles;

  // The temporary lies in the target's directory, so that the rename that
  // puts it in place cannot cross file systems. A new file gets 0666 less
  // the umask; a replaced file keeps its permission bits.
  std::string directory = host::DirectoryOf(target);
  std::string base = target.substr(target.find_last_of('/') + 1);
  std::string temporary;
  int descriptor = -1;
  for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
    temporary = directory + "/." + base + "." + std::to_string(::getpid()) + "." +
                std::to_string(host::Files().temporaryCounter++) + ".tmp";
    descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0 && errno != EEXIST) break;
  }
  // The file's directory itself is missing.
  if (descriptor < 0 && errno == ENOENT) return DosPathNotFound;
  if (descriptor < 0) return host::DosErrorOf(errno, host::Operation::Open);
  // The replacement keeps the old file's owner and group, so that a save by
  // root leaves the file to the user it belonged to. Only root may give a
  // file away, and only a member of the group may give it that group: a
  // refusal leaves the temporary as any new file of the user's, and the save
  // goes on. The mode comes after, as a change of owner may clear set-ID bits.
  if (exists && ::fchown(descriptor, info.st_uid, info.st_gid) != 0) {
    (void)!::fchown(descriptor, static_cast<uid_t>(-1), info.st_gid);
  }
  if (exists && ::fchmod(descriptor, info.st_mode & 07777) != 0) {
    int failure = errno;
    ::close(descriptor);
    ::unlink(temporary.c_str());
    return host::DosErrorOf(failure, host::Operation::Open);
  }
  host::OpenFile& file = host::Files().files[handle - host::FirstHandle];
  file.kind = host::OpenKind::Replacement;
  file.descriptor = descriptor;
  file.temporaryPath = temporary;
  file.targetPath = target;
  return DosOk;
}

DosError WriteFile(FileHandle handle, const uint8_t* bytes, uint16_t count) {
  host::OpenFile* file = host::FileOf(handle, host::OpenKind::Replacement);
  if (file == nullptr) return DosInvalidHandle;
  host::FileState& state = host::Files();
  if (state.failingWrites && count > state.writeBudget) {
    size_t part = state.writeBudget;
    state.writeBudget = 0;
    DosError error = host::WriteAll(file->descriptor, bytes, part);
    return error != DosOk ? error : state.writeError;
  }
  if (state.failingWrites) state.writeBudget -= count;
  return host::WriteAll(file->descriptor, bytes, count);
}

DosError CommitReplacement(FileHandle handle) {
  host::OpenFile* file = host::FileOf(handle, host::OpenKind::Replacement);
  if (file == nullptr) return DosInvalidHandle;
  DosError error = DosOk;
  if (::fsync(file->descriptor) != 0) error = host::DosErrorOf(errno, host::Operation::Write);
  if (::close(file->descriptor) != 0 && error == DosOk) {
    error = host::DosErrorOf(errno, host::Operation::Write);
  }
  file->descriptor = -1;
  if (error == DosOk && ::rename(file->temporaryPath.c_str(), file->targetPath.c_str()) != 0) {
    error = host::DosErrorOf(errno, host::Operation::Write);
  }
  if (error == DosOk) {
    // Make the rename itself durable.
    int directory = ::open(host::DirectoryOf(file->targetPath).c_str(), O_RDONLY | O_CLOEXEC);
    if (directory >= 0) {
      ::fsync(directory);
      ::close(directory);
    }
    *file = host::OpenFile();
    return DosOk;
  }
  host::ReleaseFile(*file);
  return error;
}

void AbandonReplacement(FileHandle handle) {
  host::OpenFile* file = host::FileOf(handle, host::OpenKind::Replacement);
  if (file != nullptr) host::ReleaseFile(*file);
}

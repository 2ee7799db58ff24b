// The host's file support, its handles and reading: the table of open
// files, host errors as DOS error codes, the note of the last failure, and
// the files opened for reading with their stamps. The replacement of a file
// is replacement.cpp's.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/host/machine.h"
#include "pc/host/open_files.h"

namespace host {
namespace files {

FileState& Files() {
  static FileState state;
  return state;
}

DosError DosErrorOf(int error, Operation operation) {
  switch (error) {
    case ENOENT:
      return DosErrorFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return DosErrorAccessDenied;
    case EMFILE:
    case ENFILE:
      return DosErrorTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return DosErrorDiskFull;
    default:
      break;
  }
  if (operation == Operation::Read) return DosErrorReadFault;
  if (operation == Operation::Write) return DosErrorWriteFault;
  return DosErrorGeneralFailure;
}

int ErrnoOf(DosError error) {
  return error == DosErrorDiskFull ? ENOSPC : error == DosErrorAccessDenied ? EACCES : EIO;
}

void Note(const char* verb, const std::string& path, const std::string& reason) {
  Files().failureNote =
      std::string("kdxcfg: cannot ") + verb + " " + ShownPath(path) + ": " + reason;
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

bool SameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

void CloseDescriptor(int& descriptor) {
  if (descriptor >= 0) ::close(descriptor);
  descriptor = -1;
}

void CloseFilesOf(OpenFile& file) {
  CloseDescriptor(file.descriptor);
  if (file.kind == OpenKind::Replacement) {
    if (!file.temporaryPath.empty()) ::unlink(file.temporaryPath.c_str());
    file.temporaryPath.clear();
    // An empty file made through a dangling link goes again, if it is
    // still that empty file.
    struct stat info;
    if (file.createdEmpty && ::lstat(file.targetPath.c_str(), &info) == 0 &&
        SameFile(info, file.originalInfo) && info.st_size == 0)
      ::unlink(file.targetPath.c_str());
    file.createdEmpty = false;
  }
  CloseDescriptor(file.original);
}

void ReleaseFile(OpenFile& file) {
  CloseFilesOf(file);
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
      return DosErrorDiskFull;
    }
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return DosOk;
}

}  // namespace files

namespace machine {

void ResetFiles() {
  files::FileState& state = files::Files();
  for (files::OpenFile& file : state.files) {
    if (file.kind != files::OpenKind::Free) files::ReleaseFile(file);
  }
  state.failingWrites = false;
  state.writeBudget = 0;
  state.writeError = DosErrorDiskFull;
  state.failureNote.clear();
  state.savedPath.clear();
  state.rescue = files::RescueRecord();
}

}  // namespace machine

std::string ShownPath(const std::string& path) {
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
  return shown;
}

std::string FileFailureNote() {
  return files::Files().failureNote;
}

std::string SavedFile() {
  return files::Files().savedPath;
}

void SetReadCheck(std::function<void()> check) {
  files::Files().readCheck = std::move(check);
}

}  // namespace host

namespace files = host::files;

DosError OpenFileForReading(const char* path, FileHandle& handle) {
  files::Files().failureNote.clear();
  std::string hostPath;
  DosError error = host::machine::ResolveDosPath(path, hostPath);
  if (error != DosOk) return error;
  if (!files::NewHandle(handle)) return DosErrorTooManyOpenFiles;
  // Only a regular file is read. Opened without blocking, so that a FIFO or
  // a device cannot hold the open up before it is seen for what it is.
  int descriptor = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0 && errno == ENOENT) {
    files::Note("read", hostPath, std::strerror(ENOENT));
    return host::machine::MissingPathError(hostPath);
  }
  if (descriptor < 0) return files::Failed("read", hostPath, errno, files::Operation::Open);
  struct stat info;
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) ||
      ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(descriptor);
    files::Note("read", hostPath, "it is not a regular file");
    return DosErrorAccessDenied;
  }
  files::OpenFile& file = files::Files().files[handle - files::FirstHandle];
  file.kind = files::OpenKind::Reading;
  file.descriptor = descriptor;
  file.shownPath = hostPath;
  return DosOk;
}

DosError ReadFile(FileHandle handle, uint8_t* buffer, uint16_t size, uint16_t& bytesRead) {
  files::Files().failureNote.clear();
  files::OpenFile* file = files::FileOf(handle, files::OpenKind::Reading);
  if (file == nullptr) return DosErrorInvalidHandle;
  if (files::Files().readCheck) files::Files().readCheck();
  for (;;) {
    ssize_t count = ::read(file->descriptor, buffer, size);
    if (count >= 0) {
      bytesRead = static_cast<uint16_t>(count);
      return DosOk;
    }
    if (errno != EINTR)
      return files::Failed("read", file->shownPath, errno, files::Operation::Read);
  }
}

// The device and inode number, the size and the modification time to the
// nanosecond, 64 bits each in words 0 to 15: another file put under the
// name differs from the one read, even with the same size and time. No
// file has device, inode and time all zero.
DosError StampOpenFile(FileHandle handle, FileStamp& stamp) {
  files::Files().failureNote.clear();
  files::OpenFile* file = files::FileOf(handle, files::OpenKind::Reading);
  if (file == nullptr) return DosErrorInvalidHandle;
  struct stat info;
  if (::fstat(file->descriptor, &info) != 0) {
    return files::Failed("read", file->shownPath, errno, files::Operation::Read);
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
  files::OpenFile* file = files::FileOf(handle, files::OpenKind::Reading);
  if (file == nullptr) return DosErrorInvalidHandle;
  files::ReleaseFile(*file);
  return DosOk;
}

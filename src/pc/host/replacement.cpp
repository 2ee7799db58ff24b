// The host's file support, the replacement of a file: an unnamed temporary
// file beside it (or a named one where the file system has no unnamed
// files), flushed, named and renamed over it, so that the old file stays
// whole until the new one is. Where the directory refuses new files but the
// file can be written, or the file has a second name, it is rewritten in
// place instead (rewrite_in_place.cpp).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/host/machine.h"
#include "pc/host/open_files.h"

namespace host::files {
namespace {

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
    return DosErrorAccessDenied;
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
    return DosErrorAccessDenied;
  }
  if (machine::MarkedHidden(file.originalInfo)) {
    Note("write", hostPath, "it is hidden");
    return DosErrorAccessDenied;
  }
  if (!PathOfDescriptor(descriptor, file.targetPath)) {
    Note("write", hostPath, "its place in the file system cannot be told");
    return DosErrorAccessDenied;
  }
  file.existed = !file.createdEmpty;
  // The owner write bit stands for DOS's read-only attribute, so it holds
  // for every user, root included.
  if (file.existed && (file.originalInfo.st_mode & S_IWUSR) == 0) {
    Note("write", hostPath, "it is read-only (its owner may not write it)");
    return DosErrorAccessDenied;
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
      return DosErrorPathNotFound;  // the file's directory itself is missing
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
}  // namespace host::files

namespace files = host::files;

namespace host::files {
namespace {

// A failure met before the commit, with a rescue: the files are closed
// (a temporary removed) and the failure waits, with its note, for the
// commit to answer it; the bytes written so far are kept.
void HoldFailure(OpenFile& file, DosError error) {
  file.heldError = error;
  file.heldNote = Files().failureNote;
  Files().failureNote.clear();
  CloseFilesOf(file);
  file.inPlace = false;
}

}  // namespace
}  // namespace host::files

DosError CreateReplacement(const char* path, uint16_t byteCount, FileHandle& handle) {
  files::Files().failureNote.clear();
  std::string hostPath;
  DosError error = host::machine::ResolveDosPath(path, hostPath);
  if (error != DosOk) return error;
  if (!files::NewHandle(handle)) return DosErrorTooManyOpenFiles;
  files::OpenFile& file = files::Files().files[handle - files::FirstHandle];
  file.kind = files::OpenKind::Replacement;
  file.bytesLeft = byteCount;
  file.rescuing = host::CurrentSetup().rescueFailedSaves;
  error = files::StartReplacement(file, hostPath);
  if (error == DosOk) return DosOk;
  if (!file.rescuing) {
    files::ReleaseFile(file);
    return error;
  }
  // The bytes are taken all the same, for the rescue file.
  file.shownPath = hostPath;
  files::HoldFailure(file, error);
  return DosOk;
}

DosError WriteFile(FileHandle handle, const uint8_t* bytes, uint16_t count) {
  files::Files().failureNote.clear();
  files::OpenFile* file = files::FileOf(handle, files::OpenKind::Replacement);
  if (file == nullptr) return DosErrorInvalidHandle;
  // As on DOS, whose room was checked for the bytes announced.
  if (count > file->bytesLeft) {
    files::Note("write", file->shownPath, "more bytes than announced");
    return DosErrorDiskFull;
  }
  file->bytesLeft -= count;
  if (file->inPlace || file->rescuing)
    file->newBytes.append(reinterpret_cast<const char*>(bytes), count);
  if (file->inPlace || file->heldError != DosOk) return DosOk;
  int failure = 0;
  DosError error = files::WriteNewBytes(file->descriptor, bytes, count, failure);
  if (error == DosOk) return DosOk;
  files::Note("write", file->shownPath, std::strerror(failure));
  if (!file->rescuing) return error;
  files::HoldFailure(*file, error);
  return DosOk;
}

DosError CommitReplacement(FileHandle handle) {
  files::Files().failureNote.clear();
  files::OpenFile* file = files::FileOf(handle, files::OpenKind::Replacement);
  if (file == nullptr) return DosErrorInvalidHandle;
  DosError error = DosOk;
  if (file->heldError != DosOk) {
    error = file->heldError;
    files::Files().failureNote = file->heldNote;
  } else if (file->inPlace) {
    error = files::CommitInPlace(*file);
  } else if (::fsync(file->descriptor) != 0) {
    error = files::Failed("write", file->shownPath, errno, files::Operation::Write);
  } else {
    error = files::CommitByRename(*file);
  }
  // A failure leaves the note that says why; releasing the file removes a
  // temporary that is left.
  if (error == DosOk) files::Files().savedPath = file->shownPath;
  std::string note = files::Files().failureNote;
  if (error != DosOk && file->rescuing) {
    // The temporary goes before the rescue is written: on a full disk its
    // room is the rescue's.
    files::CloseFilesOf(*file);
    files::RescueBytes(*file);
  }
  files::ReleaseFile(*file);
  files::Files().failureNote = note;
  return error;
}

void AbandonReplacement(FileHandle handle) {
  files::OpenFile* file = files::FileOf(handle, files::OpenKind::Replacement);
  if (file != nullptr) files::ReleaseFile(*file);
}

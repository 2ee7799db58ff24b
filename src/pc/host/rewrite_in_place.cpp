// The host's file support, the rewrite in place: where the directory takes
// no new file but the file can be written, or the file has a second name,
// its new contents go over its old bytes at the commit, after a copy of the
// old bytes is kept in the temporary directory; a rewrite that fails puts
// the old bytes back and names the copy.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/host/open_files.h"

namespace host::files {
namespace {

// A file rewritten in place is held in memory twice (old and new bytes).
constexpr off_t MaxInPlaceSize = 64 << 20;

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

}  // namespace

DosError CommitInPlace(OpenFile& file) {
  struct stat info;
  if (::fstat(file.original, &info) != 0 || info.st_size > MaxInPlaceSize) {
    Note("write", file.shownPath, "it is too large to rewrite in place");
    return DosErrorAccessDenied;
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

}  // namespace host::files

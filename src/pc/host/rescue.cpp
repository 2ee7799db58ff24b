// The host's file support, the rescue of a failed save: the bytes the
// caller wrote go to a new file of the user's, beside the file where its
// directory takes one, else in the user's state directory, else in the
// temporary directory; the closing line of the run names it, or says
// honestly that the table could be kept nowhere.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/host/machine.h"
#include "pc/host/open_files.h"

namespace host::files {
namespace {

// Names tried in one directory: NAME.save, NAME.save.1, ... NAME.save.999.
constexpr int RescueNames = 1000;

std::string AbsoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

// $XDG_STATE_HOME/kdxcfg, or ~/.local/state/kdxcfg (HOME, else the
// password database's home); empty when there is no home to tell.
std::string StateDirectory() {
  std::string state = AbsoluteVariable("XDG_STATE_HOME");
  if (!state.empty()) return state + "/kdxcfg";
  std::string home = AbsoluteVariable("HOME");
  if (home.empty()) {
    const passwd* entry = ::getpwuid(::getuid());
    if (entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/')
      home = entry->pw_dir;
  }
  return home.empty() ? std::string() : home + "/.local/state/kdxcfg";
}

// Makes `directory` and those above it that are missing, each for its
// owner only (as the XDG base directory rules ask); 0 or the host error.
int MakeDirectories(const std::string& directory) {
  for (size_t slash = 1; slash != std::string::npos;) {
    slash = directory.find('/', slash + 1);
    std::string part = directory.substr(0, slash);
    // Exactly 0700, whatever the umask left: a stricter one would shut
    // the owner out of the directory made for him.
    if (::mkdir(part.c_str(), 0700) == 0) {
      if (::chmod(part.c_str(), 0700) != 0) return errno;
    } else if (errno != EEXIST) {
      return errno;
    }
  }
  struct stat info;
  if (::stat(directory.c_str(), &info) != 0) return errno;
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

// Writes `bytes` whole and durably to a new file in `directory`, the first
// free one of NAME.save, NAME.save.1, ...: created with O_EXCL, so that no
// file that exists (nor one that a link names) is written, and readable by
// its owner only. True with `path` set; else false with the host error in
// `failure`, and nothing left behind.
bool WriteRescue(const std::string& directory, const std::string& name, const std::string& bytes,
                 std::string& path, int& failure) {
  failure = EEXIST;
  for (int number = 0; number < RescueNames; ++number) {
    std::string candidate = directory + (directory == "/" ? "" : "/") + name + ".save";
    if (number > 0) candidate += "." + std::to_string(number);
    int descriptor = ::open(candidate.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (descriptor < 0 && errno == EEXIST) continue;
    if (descriptor < 0) {
      failure = errno;
      return false;
    }
    // Exactly 0600, whatever the umask left.
    bool written = ::fchmod(descriptor, 0600) == 0;
    if (!written) failure = errno;
    written = written && WriteAll(descriptor, reinterpret_cast<const uint8_t*>(bytes.data()),
                                  bytes.size(), failure) == DosOk;
    if (written && ::fsync(descriptor) != 0) {
      failure = errno;
      written = false;
    }
    if (::close(descriptor) != 0 && written) {
      failure = errno;
      written = false;
    }
    if (!written) {
      ::unlink(candidate.c_str());
      return false;
    }
    int directoryDescriptor = ::open(directory.c_str(), O_RDONLY | O_CLOEXEC);
    if (directoryDescriptor >= 0) {
      ::fsync(directoryDescriptor);
      ::close(directoryDescriptor);
    }
    path = candidate;
    return true;
  }
  return false;
}

}  // namespace

void RescueBytes(const OpenFile& file) {
  RescueRecord& rescue = Files().rescue;
  rescue = RescueRecord();
  rescue.failed = true;
  rescue.target = file.shownPath;
  const std::string name = BaseOf(file.shownPath);

  std::vector<std::string> places = {DirectoryOf(file.shownPath)};
  std::string state = StateDirectory();
  if (!state.empty()) places.push_back(state);
  std::string temporary = AbsoluteVariable("TMPDIR");
  if (!temporary.empty()) places.push_back(temporary);
  if (temporary != "/tmp") places.push_back("/tmp");

  for (size_t i = 0; i < places.size(); ++i) {
    const std::string& place = places[i];
    bool tried = false;
    for (size_t j = 0; j < i; ++j)
      tried = tried || places[j] == place;
    if (tried) continue;
    int failure = place == state ? MakeDirectories(place) : 0;
    if (failure == 0 && WriteRescue(place, name, file.newBytes, rescue.path, failure)) return;
    if (!rescue.refusals.empty()) rescue.refusals += "; ";
    rescue.refusals += "in " + ShownPath(place) + ": " + std::strerror(failure);
  }
  rescue.path.clear();
}

}  // namespace host::files

namespace host {

std::string RescueFile() {
  return files::Files().rescue.path;
}

std::string SaveOutcomeNote(const std::string& errorMessage) {
  const std::string saved = SavedFile();
  if (!saved.empty()) return "kdxcfg: saved " + ShownPath(saved);
  const files::RescueRecord& rescue = files::Files().rescue;
  if (!rescue.failed) return "kdxcfg: nothing was saved";
  std::string line = "kdxcfg: " + ShownPath(rescue.target) + " was not saved";
  if (!errorMessage.empty()) line += " (" + ShownPath(errorMessage) + ")";
  if (!rescue.path.empty()) return line + "; the table is in " + ShownPath(rescue.path);
  return line + ", and no rescue file could be written (" + rescue.refusals +
         "): the table is lost";
}

}  // namespace host

// Shared by the test suites: a temporary directory that goes with its test,
// and counted strings to and from std::string, a host path among them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "pc/host/virtual_pc.h"
#include "text.h"

// A fresh directory, /tmp/kdx_NAME_XXXXXX, removed with all it holds when
// the object goes. Write permission is given back first, so that a test may
// take its own away.
class TemporaryDirectory {
 public:
  explicit TemporaryDirectory(const std::string& name) : name_(name) { Renew(); }
  ~TemporaryDirectory() { Remove(); }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  // The directory, without a final slash; empty if none could be made.
  const std::string& path() const { return path_; }

  // The old directory removed and a new one made, for a test that runs
  // several cases, each in a directory of its own.
  void Renew() {
    Remove();
    std::string pattern = "/tmp/kdx_" + name_ + "_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "cannot make a directory like " << pattern;
      return;
    }
    path_ = pattern;
  }

 private:
  void Remove() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
    path_.clear();
  }

  std::string name_;
  std::string path_;
};

inline Text MakeText(const std::string& value) {
  Text text;
  SetText(text, reinterpret_cast<const uint8_t*>(value.data()),
          static_cast<uint16_t>(value.size()));
  return text;
}

inline std::string StringOf(const Text& text) {
  return std::string(reinterpret_cast<const char*>(text.chars), text.length);
}

// The DOS path the virtual PC gives the program for a host path.
inline Text DosPathText(const std::string& hostPath) {
  return MakeText(host::DosPathOf(hostPath));
}

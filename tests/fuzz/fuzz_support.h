// Shared by the fuzz targets: a breach of an oracle ends the run with a
// message (libFuzzer keeps the input), and a scratch directory of the
// process's own, in memory where the system has a tmpfs at /dev/shm.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/host/virtual_pc.h"
#include "text.h"

namespace fuzz {

[[noreturn]] inline void Breach(const std::string& what) {
  std::fprintf(stderr, "oracle breached: %s\n", what.c_str());
  std::abort();
}

// Bytes with everything outside printable ASCII as \xNN.
inline std::string Printable(const std::string& bytes) {
  std::string shown;
  for (unsigned char byte : bytes) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", byte);
    shown += byte >= 0x20 && byte < 0x7F ? std::string(1, static_cast<char>(byte)) : hex;
  }
  return shown;
}

inline void Require(bool holds, const char* what) {
  if (!holds) Breach(what);
}

inline std::string ReadBytes(const std::string& path, bool* exists = nullptr) {
  std::ifstream file(path, std::ios::binary);
  if (exists != nullptr) *exists = static_cast<bool>(file);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) Breach("cannot write the scratch file " + path);
}

inline std::vector<std::string> NamesIn(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* listing = opendir(directory.c_str())) {
    while (dirent* entry = readdir(listing)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(listing);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The process's scratch directory, made on first use and removed at exit.
// (Never destroyed, so that the removal at exit can still name it.)
inline const std::string& ScratchDirectory() {
  static const std::string& directory = *[] {
    struct stat info;
    std::string base = stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) ? "/dev/shm" : "/tmp";
    auto* path = new std::string(base + "/kdx-fuzz-" + std::to_string(getpid()));
    mkdir(path->c_str(), 0700);
    std::atexit([] {
      std::string command = "rm -rf '" + ScratchDirectory() + "'";
      (void)!std::system(command.c_str());
    });
    return path;
  }();
  return directory;
}

inline Text DosText(const std::string& hostPath) {
  Text text;
  std::string dos = host::DosPathOf(hostPath);
  SetText(text, reinterpret_cast<const uint8_t*>(dos.data()), static_cast<uint16_t>(dos.size()));
  return text;
}

// The lines of a KDX.CFG as a text file reader must see them, worked out
// on the whole file at once: the file ends at its first Ctrl+Z; a line
// ends at CR, and an LF right after the CR belongs to that line end; an
// LF alone ends a line too.
inline std::vector<std::string> ReferenceLines(const std::string& file) {
  const std::string text = file.substr(0, file.find('\x1a'));
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

// The 65-byte record a line gives: its first 3 characters, two blanks, its
// characters 6 to 65, each part filled up with blanks.
inline std::string ReferenceRecord(const std::string& line) {
  std::string ext = line.substr(0, 3);
  ext.resize(3, ' ');
  std::string viewer = line.size() > 5 ? line.substr(5, 60) : "";
  viewer.resize(60, ' ');
  return ext + "  " + viewer;
}

// What a save of these records writes: each with NULs as blanks, CR LF.
inline std::string ReferenceFile(const std::vector<std::string>& records) {
  std::string file;
  for (std::string record : records) {
    std::replace(record.begin(), record.end(), '\0', ' ');
    file += record + "\r\n";
  }
  return file;
}

// Every line of a saved file is 65 characters and CR LF, without NUL, and
// there are at most 500 of them.
inline void RequireSavedForm(const std::string& saved) {
  Require(saved.size() % 67 == 0, "a saved file is whole 67-byte lines");
  Require(saved.size() / 67 <= 500, "a saved file has at most 500 lines");
  for (size_t at = 0; at < saved.size(); at += 67) {
    Require(saved.compare(at + 65, 2, "\r\n") == 0, "a saved line ends in CR LF after 65 bytes");
    for (size_t i = at; i < at + 65; ++i) {
      Require(saved[i] != '\0' && saved[i] != '\r', "a saved line holds no NUL and no CR");
    }
  }
}

}  // namespace fuzz

// The save under the faults a real file system gives: a full disk, a
// read-only file or file system, a directory that takes no new file, a
// second hard link, a link to elsewhere. Runs on a small tmpfs of its own
// where the test may mount one (root); without one, the full disk is the
// platform's injected fault and the rows that need a mount are skipped.
// Each row checks KDX.CFG byte for byte, that nothing is left over, the
// message, the host's line on standard error, the exit code and, for a
// failed save, the rescue file that holds the table (beside KDX.CFG, else
// in the state directory), and is printed as a row of the save-fault table.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "editor/commands.h"
#include "editor/editor.h"
#include "editor/editor_state.h"
#include "test_support.h"
#include "virtual_machine.h"

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> NamesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Sets or clears the immutable flag, with which a directory takes no new
// name (not even root's) while its files can still be written.
bool SetImmutable(const std::string& path, bool on) {
  int descriptor = open(path.c_str(), O_RDONLY | O_DIRECTORY);
  if (descriptor < 0) return false;
  int flags = 0;
  bool done = ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  done = done && ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
  close(descriptor);
  return done;
}

// Fills the file system of `directory` to the last block, then frees `room`
// bytes of it.
void FillLeaving(const std::string& directory, size_t room) {
  const std::string filler = directory + "/../filler";
  int descriptor = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(descriptor, 0);
  std::string block(4096, 'f');
  off_t size = 0;
  for (ssize_t written; (written = write(descriptor, block.data(), block.size())) > 0;)
    size += written;
  ASSERT_EQ(ftruncate(descriptor, size > static_cast<off_t>(room) ? size - room : 0), 0);
  close(descriptor);
}

class SaveFaultTest : public VirtualMachineTest {
 protected:
  void SetUp() override {
    VirtualMachineTest::SetUp();
    root_ = temporary_.path();
    copies_ = root_ + "/copies";
    fs::create_directories(copies_);
    const char* tmpdir = std::getenv("TMPDIR");
    savedTmpdir_ = tmpdir == nullptr ? "" : tmpdir;
    setenv("TMPDIR", copies_.c_str(), 1);
    const char* state = std::getenv("XDG_STATE_HOME");
    savedState_ = state == nullptr ? "" : state;
    stateDirectory_ = root_ + "/state";
    setenv("XDG_STATE_HOME", stateDirectory_.c_str(), 1);
    mountPoint_ = root_ + "/fs";
    fs::create_directories(mountPoint_);
    mounted_ = mount("tmpfs", mountPoint_.c_str(), "tmpfs", 0, "size=256k,mode=0755") == 0;
  }
  void TearDown() override {
    if (!directory_.empty()) SetImmutable(directory_, false);
    if (mounted_) umount2(mountPoint_.c_str(), MNT_DETACH);
    if (savedTmpdir_.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", savedTmpdir_.c_str(), 1);
    }
    if (savedState_.empty()) {
      unsetenv("XDG_STATE_HOME");
    } else {
      setenv("XDG_STATE_HOME", savedState_.c_str(), 1);
    }
    VirtualMachineTest::TearDown();
  }

  // A fresh program directory on the test's file system, KDX.CFG in it
  // holding `old`, and a table of `entries` entries to save.
  void Prepare(const std::string& old, int entries) {
    if (!directory_.empty()) SetImmutable(directory_, false);
    std::error_code ignored;
    fs::remove_all(mountPoint_ + "/dir", ignored);
    fs::remove(mountPoint_ + "/filler", ignored);
    for (const fs::directory_entry& entry : fs::directory_iterator(copies_))
      fs::remove_all(entry.path(), ignored);
    fs::remove_all(stateDirectory_, ignored);
    directory_ = mountPoint_ + "/dir";
    fs::create_directories(directory_);
    hostPath_ = directory_ + "/KDX.CFG";
    WriteBytes(hostPath_, old);
    host::MachineSetup setup;
    setup.rescueFailedSaves = true;
    StartMachine(setup);
    ResetEditor();
    expectedNew_.clear();
    for (int16_t i = 1; i <= entries; ++i) {
      char line[96];
      std::snprintf(line, sizeof line, "%03d  view%-56d", i, i);
      std::copy(line, line + 65, reinterpret_cast<char*>(&Entry(i)));
      expectedNew_ += std::string(line, 65) + "\r\n";
    }
    editor.table.entryCount = static_cast<int16_t>(entries);
  }

 public:
  Text configPath() const { return DosPathText(hostPath_); }

  TemporaryDirectory temporary_{"faults"};
  std::string root_, copies_, savedTmpdir_, savedState_, stateDirectory_, mountPoint_, directory_,
      hostPath_, expectedNew_;
  bool mounted_ = false;
};

std::string OldConfig() {
  std::string bytes;
  for (int i = 0; i < 10; ++i)
    bytes += "OLD  old line " + std::to_string(i) + std::string(50, ' ') + "\r\n";
  return bytes;
}

struct FaultRow {
  const char* fault;
  bool needsMount;
  bool needsImmutable;
  int entries;
  // Makes the fault in the program directory; false: it cannot be made here.
  std::function<void(SaveFaultTest&, const std::string& directory)> make;
  bool savesNew;                   // KDX.CFG holds the new table afterwards, else the old bytes
  const char* message;             // empty: the save succeeded
  const char* note;                // a part of the host's line; empty: none
  std::vector<std::string> names;  // in the directory afterwards
  bool keepsCopy;                  // a copy of the old bytes in the temporary directory
  const char* rescue;              // where the table is kept: "beside", "state"; "": nowhere
};

TEST_F(SaveFaultTest, EachFaultLeavesTheOldFileOrTheNewOneAndSaysWhatFailed) {
  const bool root = geteuid() == 0;
  const std::vector<std::string> justConfig = {"KDX.CFG"};
  const std::vector<std::string> withRescue = {"KDX.CFG", "KDX.CFG.save"};
  auto fill = [](size_t room) {
    return [room](SaveFaultTest&, const std::string& directory) { FillLeaving(directory, room); };
  };
  const FaultRow rows[] = {
      {"disk full during the write", true, false, 400, fill(8192), false, "Disk full",
       "No space left on device", justConfig, false, "state"},
      {"no room for the temporary", true, false, 400, fill(0), false, "Disk full",
       "No space left on device", justConfig, false, "state"},
      {"read-only KDX.CFG", false, false, 3,
       [](SaveFaultTest& test, const std::string&) { chmod(test.hostPath_.c_str(), 0444); }, false,
       "Path/File access error", "it is read-only", withRescue, false, "beside"},
      {"KDX.CFG is a directory", false, false, 3,
       [](SaveFaultTest& test, const std::string&) {
         fs::remove(test.hostPath_);
         fs::create_directory(test.hostPath_);
       },
       false, "Path/File access error", "not a regular file", withRescue, false, "beside"},
      {"read-only file system", true, false, 3,
       [](SaveFaultTest& test, const std::string&) {
         ASSERT_EQ(
             mount(nullptr, test.mountPoint_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=256k"),
             0);
       },
       false, "Path/File access error", "Read-only file system", justConfig, false, "state"},
      {"directory takes no new file", false, true, 3,
       [](SaveFaultTest&, const std::string& directory) { SetImmutable(directory, true); }, true,
       "", "", justConfig, false, ""},
      {"directory takes no new file, disk full", true, true, 400,
       [](SaveFaultTest&, const std::string& directory) {
         FillLeaving(directory, 0);
         SetImmutable(directory, true);
       },
       false, "Disk full", "old contents were put back, and a copy of them is", justConfig, true,
       "state"},
      {"second hard link",
       false,
       false,
       3,
       [](SaveFaultTest& test, const std::string& directory) {
         fs::create_hard_link(test.hostPath_, directory + "/OTHER.CFG");
       },
       true,
       "",
       "",
       {"KDX.CFG", "OTHER.CFG"},
       false,
       ""},
      {"link to a file elsewhere",
       false,
       false,
       3,
       [](SaveFaultTest& test, const std::string& directory) {
         fs::create_directory(directory + "/real");
         fs::rename(test.hostPath_, directory + "/real/KDX.CFG");
         fs::create_symlink("real/KDX.CFG", test.hostPath_);
       },
       true,
       "",
       "",
       {"KDX.CFG", "real"},
       false,
       ""},
      {"write fault (injected)", false, false, 80,
       [](SaveFaultTest&, const std::string&) { host::FailWritesAfter(700, DosErrorWriteFault); },
       false, "Device I/O error", "Input/output error", withRescue, false, "beside"},
  };

  std::printf(
      "| fault | KDX.CFG after | left over | message | standard error | exit | table kept in |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (const FaultRow& row : rows) {
    SCOPED_TRACE(row.fault);
    Prepare(OldConfig(), row.entries);
    std::string fault = row.fault;
    std::string rescuePlace = row.rescue;
    std::vector<std::string> names = row.names;
    if (row.needsMount && !mounted_) {
      // Without a mount of its own the test has only the injected full disk.
      if (std::string(row.message) != "Disk full" || row.needsImmutable) {
        std::printf("| %s | (skipped: no tmpfs could be mounted) ||||||\n", row.fault);
        continue;
      }
      host::FailWritesAfter(row.entries * 67 / 2, DosErrorDiskFull);
      fault += " (injected)";
      // The disk is not really full: the table is kept beside KDX.CFG.
      rescuePlace = "beside";
      names = withRescue;
    } else {
      row.make(*this, directory_);
    }
    if (row.needsImmutable && (!root || !SetImmutable(directory_, true))) {
      std::printf("| %s | (skipped: the immutable flag cannot be set here) ||||||\n", row.fault);
      continue;
    }

    int exitCode = 0;
    std::string message;
    try {
      SaveTable(configPath(), editor.table);
    } catch (const host::ProcessEnded& end) {
      exitCode = end.exitCode;
      message = end.errorMessage;
    }
    const std::string note = message.empty() ? "" : host::FileFailureNote();
    SetImmutable(directory_, false);

    const std::string kdxPath =
        fs::is_symlink(hostPath_) ? directory_ + "/real/KDX.CFG" : hostPath_;
    const std::string after = fs::is_regular_file(kdxPath) ? ReadBytes(kdxPath) : "(not a file)";
    if (std::string(row.fault) != "KDX.CFG is a directory") {
      EXPECT_EQ(after, row.savesNew ? expectedNew_ : OldConfig());
    } else {
      EXPECT_TRUE(fs::is_directory(hostPath_));
    }
    EXPECT_EQ(message, row.message);
    EXPECT_EQ(exitCode, message.empty() ? 0 : 255);
    if (*row.note != 0) {
      EXPECT_NE(note.find(row.note), std::string::npos) << note;
      EXPECT_NE(note.find("kdxcfg: cannot write " + hostPath_ + ": "), std::string::npos) << note;
    } else {
      EXPECT_EQ(note, "");
    }
    EXPECT_EQ(NamesIn(directory_), names);
    if (std::string(row.fault) == "second hard link") {
      EXPECT_EQ(ReadBytes(directory_ + "/OTHER.CFG"), expectedNew_);
    }
    const std::vector<std::string> copies = NamesIn(copies_);
    if (row.keepsCopy) {
      ASSERT_EQ(copies.size(), 1u);
      EXPECT_EQ(ReadBytes(copies_ + "/" + copies[0]), OldConfig());
      EXPECT_NE(note.find(copies_ + "/" + copies[0]), std::string::npos) << note;
    } else {
      EXPECT_TRUE(copies.empty());
    }

    std::string leftOver;
    for (const std::string& name : NamesIn(directory_)) {
      if (std::find(names.begin(), names.end(), name) == names.end() || name == "KDX.CFG.save")
        leftOver += name + " ";
    }
    if (!copies.empty()) leftOver += "copy of the old bytes in TMPDIR";

    // The table the user meant to save, exactly, in a file of the user's
    // alone, named in the closing line with the message.
    const std::string rescue = host::RescueFile();
    const std::string outcome = host::SaveOutcomeNote(message);
    if (rescuePlace.empty()) {
      EXPECT_EQ(rescue, "");
      EXPECT_EQ(outcome, "kdxcfg: saved " + hostPath_);
    } else {
      const std::string expected = rescuePlace == "beside"
                                       ? directory_ + "/KDX.CFG.save"
                                       : stateDirectory_ + "/kdxcfg/KDX.CFG.save";
      EXPECT_EQ(rescue, expected);
      EXPECT_EQ(ReadBytes(expected), expectedNew_);
      struct stat info {};
      EXPECT_EQ(stat(expected.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, 0600u);
      EXPECT_EQ(outcome, "kdxcfg: " + hostPath_ + " was not saved (" + message +
                             "); the table is in " + expected);
    }
    std::string shownNote = note.empty() ? "" : note.substr(note.find(": ", 8) + 2);
    std::printf("| %s | %s | %s | %s | %s | %d | %s |\n", fault.c_str(),
                after == expectedNew_         ? "new"
                : after == OldConfig()        ? "old, byte for byte"
                : fs::is_directory(hostPath_) ? "the directory, as it was"
                                              : "(other)",
                leftOver.empty() ? "nothing" : leftOver.c_str(),
                message.empty() ? "-" : message.c_str(),
                shownNote.empty() ? "-" : shownNote.c_str(), exitCode,
                rescuePlace.empty()       ? "-"
                : rescuePlace == "beside" ? "KDX.CFG.save beside it"
                                          : "the state directory");
    if (mounted_) {
      mount(nullptr, mountPoint_.c_str(), nullptr, MS_REMOUNT, "size=256k");
    }
  }
}

}  // namespace

// The file support over host files: reading, DOS error codes, and the
// atomic replacement that a save relies on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "test_support.h"
#include "virtual_machine.h"

namespace {

namespace fs = std::filesystem;

class FileSupportTest : public VirtualMachineTest {
 protected:
  std::string HostPath(const std::string& name) { return directory_ + "/" + name; }
  std::string DosPath(const std::string& name) { return host::DosPathOf(HostPath(name)); }

  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(HostPath(name), std::ios::binary) << bytes;
  }
  std::string Get(const std::string& name) {
    std::ifstream in(HostPath(name), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  unsigned Mode(const std::string& name) {
    struct stat info;
    EXPECT_EQ(stat(HostPath(name).c_str(), &info), 0);
    return info.st_mode & 07777;
  }
  // Names in the directory: a temporary left behind shows here.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  DosError Save(const std::string& dosPath, const std::string& bytes) {
    FileHandle handle = 0;
    DosError error =
        CreateReplacement(dosPath.c_str(), static_cast<uint16_t>(bytes.size()), handle);
    if (error != DosOk) return error;
    error = WriteFile(handle, reinterpret_cast<const uint8_t*>(bytes.data()),
                      static_cast<uint16_t>(bytes.size()));
    if (error != DosOk) {
      AbandonReplacement(handle);
      return error;
    }
    return CommitReplacement(handle);
  }

  TemporaryDirectory temporary_{"files"};
  const std::string directory_ = temporary_.path();
};

TEST_F(FileSupportTest, ReadsAFileToItsEnd) {
  Put("KDX.CFG", "abcdefgh");
  FileHandle handle = 0;
  ASSERT_EQ(OpenFileForReading(DosPath("KDX.CFG").c_str(), handle), DosOk);
  uint8_t buffer[5];
  uint16_t count = 0;
  std::string read;
  do {
    ASSERT_EQ(ReadFile(handle, buffer, sizeof buffer, count), DosOk);
    read.append(reinterpret_cast<char*>(buffer), count);
  } while (count > 0);
  EXPECT_EQ(read, "abcdefgh");
  EXPECT_EQ(CloseFile(handle), DosOk);
  EXPECT_EQ(CloseFile(handle), DosErrorInvalidHandle);
  EXPECT_EQ(ReadFile(handle, buffer, sizeof buffer, count), DosErrorInvalidHandle);
}

TEST_F(FileSupportTest, OpenErrorsAreDosCodes) {
  fs::create_directory(HostPath("DIR"));
  Put("FILE", "x");
  fs::create_symlink("LOOP2", HostPath("LOOP"));
  fs::create_symlink("LOOP", HostPath("LOOP2"));
  fs::create_symlink("/dev/null", HostPath("NULL"));
  ASSERT_EQ(mkfifo(HostPath("FIFO").c_str(), 0644), 0);
  // A writer held open: an open that does not refuse the FIFO then returns
  // at once and fails the test, instead of waiting for a writer for ever.
  int writer = open(HostPath("FIFO").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  struct Case {
    std::string path;
    DosError error;
  };
  const Case cases[] = {
      {DosPath("MISSING"), DosErrorFileNotFound},
      {DosPath("NODIR\\KDX.CFG"), DosErrorPathNotFound},
      {DosPath("FILE\\KDX.CFG"), DosErrorPathNotFound},
      {DosPath("DIR"), DosErrorAccessDenied},
      {DosPath("FIFO"), DosErrorAccessDenied},
      {DosPath("NULL"), DosErrorAccessDenied},
      {DosPath("LOOP"), DosErrorPathNotFound},
      {"Q:\\KDX.CFG", DosErrorPathNotFound},
  };
  for (const Case& c : cases) {
    FileHandle handle = 0;
    EXPECT_EQ(OpenFileForReading(c.path.c_str(), handle), c.error) << c.path;
  }
  close(writer);
}

TEST_F(FileSupportTest, TooManyOpenFiles) {
  Put("FILE", "x");
  std::vector<FileHandle> handles;
  DosError error = DosOk;
  while (error == DosOk && handles.size() < 100) {
    FileHandle handle = 0;
    error = OpenFileForReading(DosPath("FILE").c_str(), handle);
    if (error == DosOk) handles.push_back(handle);
  }
  EXPECT_EQ(error, DosErrorTooManyOpenFiles);
  for (FileHandle handle : handles)
    EXPECT_EQ(CloseFile(handle), DosOk);
}

// The room of a save is had for the bytes announced at its start: a write
// past them fails and the old file stays.
TEST_F(FileSupportTest, WritePastTheAnnouncedSizeFails) {
  Put("KDX.CFG", "old");
  FileHandle handle = 0;
  ASSERT_EQ(CreateReplacement(DosPath("KDX.CFG").c_str(), 5, handle), DosOk);
  EXPECT_EQ(WriteFile(handle, reinterpret_cast<const uint8_t*>("abcd"), 4), DosOk);
  EXPECT_EQ(WriteFile(handle, reinterpret_cast<const uint8_t*>("ef"), 2), DosErrorDiskFull);
  EXPECT_EQ(WriteFile(handle, reinterpret_cast<const uint8_t*>("e"), 1), DosOk);
  AbandonReplacement(handle);
  EXPECT_EQ(Get("KDX.CFG"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"KDX.CFG"});
}

TEST_F(FileSupportTest, ReplacementTakesEffectOnlyAtCommit) {
  Put("KDX.CFG", "old contents");
  chmod(HostPath("KDX.CFG").c_str(), 0640);
  FileHandle handle = 0;
  ASSERT_EQ(CreateReplacement(DosPath("KDX.CFG").c_str(), 3, handle), DosOk);
  ASSERT_EQ(WriteFile(handle, reinterpret_cast<const uint8_t*>("new"), 3), DosOk);
  EXPECT_EQ(Get("KDX.CFG"), "old contents");
  // The temporary has no name while it is written: nothing is left behind
  // by a process killed now.
  EXPECT_EQ(Names(), std::vector<std::string>{"KDX.CFG"});
  ASSERT_EQ(CommitReplacement(handle), DosOk);
  EXPECT_EQ(Get("KDX.CFG"), "new");
  EXPECT_EQ(Mode("KDX.CFG"), 0640u);
  EXPECT_EQ(Names(), std::vector<std::string>{"KDX.CFG"});
  EXPECT_EQ(CommitReplacement(handle), DosErrorInvalidHandle);
}

// A lower-case kdx.cfg, as a DOS tree copied to Linux holds it, is the file
// that KDX.CFG names: read, and replaced under its own name, with no second
// file beside it.
TEST_F(FileSupportTest, FileIsReadAndReplacedUnderTheNameItHas) {
  Put("kdx.cfg", "lower");
  FileHandle handle = 0;
  ASSERT_EQ(OpenFileForReading(DosPath("KDX.CFG").c_str(), handle), DosOk);
  uint8_t bytes[16];
  uint16_t count = 0;
  ASSERT_EQ(ReadFile(handle, bytes, sizeof bytes, count), DosOk);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), count), "lower");
  EXPECT_EQ(CloseFile(handle), DosOk);
  ASSERT_EQ(Save(DosPath("KDX.CFG"), "saved"), DosOk);
  EXPECT_EQ(Names(), std::vector<std::string>{"kdx.cfg"});
  EXPECT_EQ(Get("kdx.cfg"), "saved");
  // Without any such file, the save makes it under the name given.
  fs::remove(HostPath("kdx.cfg"));
  ASSERT_EQ(Save(DosPath("KDX.CFG"), "new"), DosOk);
  EXPECT_EQ(Names(), std::vector<std::string>{"KDX.CFG"});
}

TEST_F(FileSupportTest, ReplacementKeepsOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  Put("KDX.CFG", "old");
  ASSERT_EQ(chown(HostPath("KDX.CFG").c_str(), 1234, 1234), 0);
  ASSERT_EQ(chmod(HostPath("KDX.CFG").c_str(), 0640), 0);
  ASSERT_EQ(Save(DosPath("KDX.CFG"), "new"), DosOk);
  struct stat info;
  ASSERT_EQ(stat(HostPath("KDX.CFG").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 1234u);
  EXPECT_EQ(info.st_gid, 1234u);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(Get("KDX.CFG"), "new");
}

TEST_F(FileSupportTest, NewFileGetsDefaultPermissions) {
  mode_t mask = umask(0027);
  EXPECT_EQ(Save(DosPath("NEW.CFG"), "x"), DosOk);
  umask(mask);
  EXPECT_EQ(Mode("NEW.CFG"), 0640u);
  EXPECT_EQ(Get("NEW.CFG"), "x");
}

TEST_F(FileSupportTest, FailedWriteLeavesOldFileWholeAndNoTemporary) {
  const std::string old = "line one\r\nline two\r\n";
  Put("KDX.CFG", old);
  host::FailWritesAfter(4);
  FileHandle handle = 0;
  ASSERT_EQ(CreateReplacement(DosPath("KDX.CFG").c_str(), 8, handle), DosOk);
  EXPECT_EQ(WriteFile(handle, reinterpret_cast<const uint8_t*>("abc"), 3), DosOk);
  EXPECT_EQ(WriteFile(handle, reinterpret_cast<const uint8_t*>("defg"), 4), DosErrorDiskFull);
  EXPECT_EQ(WriteFile(handle, reinterpret_cast<const uint8_t*>("h"), 1), DosErrorDiskFull);
  AbandonReplacement(handle);
  EXPECT_EQ(Get("KDX.CFG"), old);
  EXPECT_EQ(Names(), std::vector<std::string>{"KDX.CFG"});

  host::FailWritesAfter(0, DosErrorWriteFault);
  EXPECT_EQ(Save(DosPath("KDX.CFG"), "x"), DosErrorWriteFault);
  EXPECT_EQ(Get("KDX.CFG"), old);
  EXPECT_EQ(Names(), std::vector<std::string>{"KDX.CFG"});
}

TEST_F(FileSupportTest, ReadOnlyFileIsRefusedEvenForRoot) {
  Put("KDX.CFG", "keep");
  chmod(HostPath("KDX.CFG").c_str(), 0444);
  EXPECT_EQ(Save(DosPath("KDX.CFG"), "lost"), DosErrorAccessDenied);
  EXPECT_EQ(Get("KDX.CFG"), "keep");
  EXPECT_EQ(Names(), std::vector<std::string>{"KDX.CFG"});
  fs::create_directory(HostPath("DIR"));
  EXPECT_EQ(Save(DosPath("DIR"), "x"), DosErrorAccessDenied);
  EXPECT_EQ(Save(DosPath("NODIR\\KDX.CFG"), "x"), DosErrorPathNotFound);
}

TEST_F(FileSupportTest, OnlyARegularFileIsReplaced) {
  ASSERT_EQ(mkfifo(HostPath("FIFO").c_str(), 0644), 0);
  fs::create_symlink("FIFO", HostPath("TO-FIFO"));
  // A device node of the test's own (the null device's numbers) behind a
  // link: were it replaced, no device of the system's would be lost.
  bool device = mknod(HostPath("DEVICE").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  if (device) fs::create_symlink("DEVICE", HostPath("TO-DEVICE"));
  for (const char* name : {"FIFO", "TO-FIFO", "TO-DEVICE"}) {
    if (!device && std::string(name) == "TO-DEVICE") continue;
    EXPECT_EQ(Save(DosPath(name), "x"), DosErrorAccessDenied) << name;
  }
  EXPECT_TRUE(fs::is_fifo(HostPath("FIFO")));
  EXPECT_TRUE(fs::is_symlink(HostPath("TO-FIFO")));
  if (device) {
    EXPECT_TRUE(fs::is_character_file(HostPath("DEVICE")));
    EXPECT_TRUE(fs::is_symlink(HostPath("TO-DEVICE")));
  }
  std::vector<std::string> left = {"FIFO", "TO-FIFO"};
  if (device) left = {"DEVICE", "FIFO", "TO-DEVICE", "TO-FIFO"};
  EXPECT_EQ(Names(), left);  // no temporary either
}

TEST_F(FileSupportTest, LoopOfLinksIsPathNotFound) {
  fs::create_symlink("LOOP2", HostPath("LOOP"));
  fs::create_symlink("LOOP", HostPath("LOOP2"));
  EXPECT_EQ(Save(DosPath("LOOP"), "x"), DosErrorPathNotFound);
  EXPECT_EQ(Names(), (std::vector<std::string>{"LOOP", "LOOP2"}));
}

TEST_F(FileSupportTest, RefusedRenameLeavesWhatIsThereAndNoTemporary) {
  Put("KDX.CFG", "old");
  FileHandle handle = 0;
  ASSERT_EQ(CreateReplacement(DosPath("KDX.CFG").c_str(), 3, handle), DosOk);
  ASSERT_EQ(WriteFile(handle, reinterpret_cast<const uint8_t*>("new"), 3), DosOk);
  // Before the commit, the name comes to hold a directory, which no rename
  // of a file may take the place of (not even root's).
  fs::rename(HostPath("KDX.CFG"), HostPath("OLD.CFG"));
  fs::create_directory(HostPath("KDX.CFG"));
  fs::rename(HostPath("OLD.CFG"), HostPath("KDX.CFG/OLD.CFG"));
  EXPECT_EQ(CommitReplacement(handle), DosErrorAccessDenied);
  EXPECT_EQ(Get("KDX.CFG/OLD.CFG"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"KDX.CFG"});
  EXPECT_EQ(CommitReplacement(handle), DosErrorInvalidHandle);
}

TEST_F(FileSupportTest, LinkTargetIsReplacedAndTheLinkStays) {
  fs::create_directory(HostPath("real"));
  Put("real/KDX.CFG", "old");
  chmod(HostPath("real/KDX.CFG").c_str(), 0600);
  fs::create_symlink("real/KDX.CFG", HostPath("KDX.CFG"));
  fs::create_symlink("KDX.CFG", HostPath("LINK2"));  // a link to the link
  EXPECT_EQ(Save(DosPath("LINK2"), "new"), DosOk);
  EXPECT_TRUE(fs::is_symlink(HostPath("KDX.CFG")));
  EXPECT_TRUE(fs::is_symlink(HostPath("LINK2")));
  EXPECT_EQ(Get("real/KDX.CFG"), "new");
  EXPECT_EQ(Mode("real/KDX.CFG"), 0600u);
  // The temporary was made in the target's directory and is gone.
  EXPECT_EQ(fs::directory_iterator(HostPath("real"))->path().filename(), "KDX.CFG");
  EXPECT_EQ(std::distance(fs::directory_iterator(HostPath("real")), fs::directory_iterator()), 1);

  fs::create_symlink("real/NEW.CFG", HostPath("DANGLING"));
  EXPECT_EQ(Save(DosPath("DANGLING"), "made"), DosOk);
  EXPECT_TRUE(fs::is_symlink(HostPath("DANGLING")));
  EXPECT_EQ(Get("real/NEW.CFG"), "made");
}

TEST_F(FileSupportTest, ResetEndsUnfinishedReplacements) {
  Put("KDX.CFG", "old");
  FileHandle handle = 0;
  ASSERT_EQ(CreateReplacement(DosPath("KDX.CFG").c_str(), 3, handle), DosOk);
  ASSERT_EQ(WriteFile(handle, reinterpret_cast<const uint8_t*>("new"), 3), DosOk);
  StartMachine(host::MachineSetup{});
  EXPECT_EQ(Names(), std::vector<std::string>{"KDX.CFG"});
  EXPECT_EQ(Get("KDX.CFG"), "old");
  EXPECT_EQ(CommitReplacement(handle), DosErrorInvalidHandle);
}

// Named temporaries (where a file system has no unnamed files) of a process
// that no longer runs are removed by the next save of the same file; those
// of a running process, and of other files, stay.
TEST_F(FileSupportTest, SaveRemovesTheStaleTemporariesOfItsFile) {
  pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child);
  const std::string running = std::to_string(getppid());
  Put("KDX.CFG", "old");
  Put(".KDX.CFG." + dead + ".0.tmp", "left by a kill");
  Put(".KDX.CFG." + dead + ".12.tmp", "left by a kill");
  Put(".KDX.CFG." + running + ".0.tmp", "being written");
  Put(".OTHER.CFG." + dead + ".0.tmp", "another file's");
  Put(".KDX.CFG.x" + dead + ".0.tmp", "not of the pattern");
  fs::create_directory(HostPath(".KDX.CFG." + dead + ".1.tmp"));
  EXPECT_EQ(Save(DosPath("KDX.CFG"), "new"), DosOk);
  EXPECT_EQ(Get("KDX.CFG"), "new");
  std::vector<std::string> left = {".KDX.CFG." + dead + ".1.tmp", ".KDX.CFG." + running + ".0.tmp",
                                   ".KDX.CFG.x" + dead + ".0.tmp", ".OTHER.CFG." + dead + ".0.tmp",
                                   "KDX.CFG"};
  std::sort(left.begin(), left.end());
  EXPECT_EQ(Names(), left);
}

// The file replaced is the file that was opened: one that another program
// renamed into its place meanwhile is neither replaced nor damaged.
TEST_F(FileSupportTest, FileSwappedDuringTheSaveIsNotReplaced) {
  Put("KDX.CFG", "old");
  Put("OTHER", "the other program's");
  FileHandle handle = 0;
  ASSERT_EQ(CreateReplacement(DosPath("KDX.CFG").c_str(), 3, handle), DosOk);
  ASSERT_EQ(WriteFile(handle, reinterpret_cast<const uint8_t*>("new"), 3), DosOk);
  fs::rename(HostPath("OTHER"), HostPath("KDX.CFG"));
  EXPECT_EQ(CommitReplacement(handle), DosErrorAccessDenied);
  EXPECT_EQ(Get("KDX.CFG"), "the other program's");
  EXPECT_EQ(Names(), std::vector<std::string>{"KDX.CFG"});
  EXPECT_NE(host::FileFailureNote().find("another file took its place"), std::string::npos)
      << host::FileFailureNote();
}

// Links are followed only as the kernel follows them for an open: under
// fs.protected_symlinks, a link of another user's in a sticky world-writable
// directory is not followed.
TEST_F(FileSupportTest, ProtectedLinkInASharedDirectoryIsNotFollowed) {
  std::ifstream setting("/proc/sys/fs/protected_symlinks");
  int protectedLinks = 0;
  setting >> protectedLinks;
  if (protectedLinks == 0 || geteuid() != 0)
    GTEST_SKIP() << "needs root and fs.protected_symlinks=1";
  fs::create_directory(HostPath("shared"));
  chmod(HostPath("shared").c_str(), 01777);
  Put("victim", "keep");
  fs::create_symlink(HostPath("victim"), HostPath("shared/KDX.CFG"));
  ASSERT_EQ(lchown(HostPath("shared/KDX.CFG").c_str(), 65534, 65534), 0);
  EXPECT_EQ(Save(DosPath("shared\\KDX.CFG"), "lost"), DosErrorAccessDenied);
  EXPECT_EQ(Get("victim"), "keep");
}

// The line for standard error names the file and the reason, with any
// control byte of the path written out, so that none reaches the terminal.
TEST_F(FileSupportTest, FailureNoteNamesTheFileWithItsControlBytesWrittenOut) {
  fs::create_directory(HostPath("a\x1b[2Jb"));
  Put("a\x1b[2Jb/KDX.CFG", "keep");
  chmod(HostPath("a\x1b[2Jb/KDX.CFG").c_str(), 0444);
  EXPECT_EQ(Save(DosPath("a\x1b[2Jb\\KDX.CFG"), "lost"), DosErrorAccessDenied);
  EXPECT_EQ(host::FileFailureNote(), "kdxcfg: cannot write " + directory_ +
                                         "/a\\x1B[2Jb/KDX.CFG: it is read-only (its owner may "
                                         "not write it)");
  EXPECT_EQ(Save(DosPath("KDX.CFG"), "made"), DosOk);
  EXPECT_EQ(host::FileFailureNote(), "");
}

// With rescueFailedSaves, as the host program runs: a save that cannot be
// done takes its bytes all the same and answers the failure at the commit,
// after writing them to a rescue file of the user's.
class RescueTest : public FileSupportTest {
 protected:
  void SetUp() override {
    FileSupportTest::SetUp();
    host::MachineSetup setup;
    setup.rescueFailedSaves = true;
    StartMachine(setup);
    for (const char* name : {"XDG_STATE_HOME", "TMPDIR", "HOME"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value == nullptr ? "" : value, value != nullptr});
    }
    setenv("XDG_STATE_HOME", (places_.path() + "/state").c_str(), 1);
    setenv("TMPDIR", (places_.path() + "/tmp").c_str(), 1);
    fs::create_directory(places_.path() + "/tmp");
  }
  void TearDown() override {
    for (const Variable& variable : saved_) {
      if (variable.set) {
        setenv(variable.name, variable.value.c_str(), 1);
      } else {
        unsetenv(variable.name);
      }
    }
    FileSupportTest::TearDown();
  }

  struct Variable {
    const char* name;
    std::string value;
    bool set;
  };
  std::vector<Variable> saved_;
  TemporaryDirectory places_{"rescue"};
};

TEST_F(RescueTest, FailureComesAtTheCommitWithTheBytesInARescueFile) {
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* name;    // the file saved, in the test's directory
    DosError error;      // what the commit answers
    const char* note;    // a part of the host's line
    std::string rescue;  // where the bytes are kept
  };
  const std::string state = places_.path() + "/state/kdxcfg";
  const Case cases[] = {
      {"read-only file", [this] { chmod(HostPath("KDX.CFG").c_str(), 0444); }, "KDX.CFG",
       DosErrorAccessDenied, "it is read-only", HostPath("KDX.CFG.save")},
      {"a write fails half-way", [] { host::FailWritesAfter(3, DosErrorWriteFault); }, "KDX.CFG",
       DosErrorWriteFault, "Input/output error", HostPath("KDX.CFG.save")},
      {"its directory is gone", [] {}, "GONE/KDX.CFG", DosErrorPathNotFound,
       "No such file or directory", state + "/KDX.CFG.save"},
      {"no state directory to be had",
       [this] {
         std::ofstream(places_.path() + "/file") << "x";
         setenv("XDG_STATE_HOME", (places_.path() + "/file").c_str(), 1);
       },
       "GONE/KDX.CFG", DosErrorPathNotFound, "No such file or directory",
       places_.path() + "/tmp/KDX.CFG.save"},
  };
  const mode_t mask = umask(0377);  // the rescue file is 0600 whatever the umask
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    Put("KDX.CFG", "old\r\n");
    chmod(HostPath("KDX.CFG").c_str(), 0644);
    test.make();
    std::string dosPath = DosPath(test.name);
    std::replace(dosPath.begin(), dosPath.end(), '/', '\\');
    FileHandle handle = 0;
    ASSERT_EQ(CreateReplacement(dosPath.c_str(), 8, handle), DosOk);
    EXPECT_EQ(WriteFile(handle, reinterpret_cast<const uint8_t*>("abc"), 3), DosOk);
    EXPECT_EQ(WriteFile(handle, reinterpret_cast<const uint8_t*>("defg"), 4), DosOk);
    EXPECT_EQ(WriteFile(handle, reinterpret_cast<const uint8_t*>("h"), 1), DosOk);
    EXPECT_EQ(CommitReplacement(handle), test.error);
    EXPECT_NE(host::FileFailureNote().find(test.note), std::string::npos)
        << host::FileFailureNote();
    EXPECT_EQ(Get("KDX.CFG"), "old\r\n");
    EXPECT_EQ(host::RescueFile(), test.rescue);
    std::ifstream rescue(test.rescue, std::ios::binary);
    std::stringstream bytes;
    bytes << rescue.rdbuf();
    EXPECT_EQ(bytes.str(), "abcdefgh");
    struct stat info {};
    EXPECT_EQ(stat(test.rescue.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(host::SaveOutcomeNote("Message"), "kdxcfg: " + HostPath(test.name) +
                                                    " was not saved (Message); the table is in " +
                                                    test.rescue);
    fs::remove(test.rescue);
    host::FailWritesAfter(1 << 20);
    StartMachine([] {
      host::MachineSetup setup;
      setup.rescueFailedSaves = true;
      return setup;
    }());
  }
  umask(mask);
  EXPECT_EQ(Names(), std::vector<std::string>{"KDX.CFG"});
  struct stat info {};
  ASSERT_EQ(stat(state.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  // A replacement the caller abandons keeps nothing.
  chmod(HostPath("KDX.CFG").c_str(), 0444);
  FileHandle handle = 0;
  ASSERT_EQ(CreateReplacement(DosPath("KDX.CFG").c_str(), 1, handle), DosOk);
  AbandonReplacement(handle);
  EXPECT_EQ(host::RescueFile(), "");
  EXPECT_EQ(host::SaveOutcomeNote(""), "kdxcfg: nothing was saved");
  EXPECT_EQ(Names(), std::vector<std::string>{"KDX.CFG"});
}

// Where no place takes the rescue file (here every one is under a read-only
// /tmp of a mount namespace of the test's own), the line says so, place by
// place, and that the table is lost.
TEST_F(RescueTest, TableThatNoPlaceTakesIsSaidToBeLost) {
  unsetenv("TMPDIR");
  setenv("XDG_STATE_HOME", (places_.path() + "/state").c_str(), 1);
  ASSERT_EQ(directory_.rfind("/tmp/", 0), 0u);
  ASSERT_EQ(places_.path().rfind("/tmp/", 0), 0u);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ends[0]);
    std::string line = "skip";
    if (unshare(CLONE_NEWNS) == 0 &&
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        mount("tmpfs", "/tmp", "tmpfs", MS_RDONLY, "size=16k") == 0) {
      FileHandle handle = 0;
      DosError error = CreateReplacement(DosPath("KDX.CFG").c_str(), 4, handle);
      if (error == DosOk) error = WriteFile(handle, reinterpret_cast<const uint8_t*>("lost"), 4);
      if (error == DosOk) error = CommitReplacement(handle);
      line = std::to_string(error) + " " + host::RescueFile() + "|" +
             host::SaveOutcomeNote("Path not found");
    }
    (void)!write(ends[1], line.data(), line.size());
    _exit(0);
  }
  close(ends[1]);
  std::string line;
  char buffer[512];
  for (ssize_t count; (count = read(ends[0], buffer, sizeof buffer)) > 0;)
    line.append(buffer, static_cast<size_t>(count));
  close(ends[0]);
  waitpid(child, nullptr, 0);
  if (line == "skip") GTEST_SKIP() << "needs a mount namespace of its own (root)";
  EXPECT_EQ(line, std::to_string(DosErrorPathNotFound) + " |kdxcfg: " + HostPath("KDX.CFG") +
                      " was not saved (Path not found), and no rescue file could be written (in " +
                      directory_ + ": No such file or directory; in " + places_.path() +
                      "/state/kdxcfg: Read-only file system; in /tmp: Read-only file system): "
                      "the table is lost");
}

}  // namespace

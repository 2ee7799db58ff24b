// The virtual DOS: version, PSP and environment block, drives and current
// directories, critical errors through the INT 24h vector, find-first.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "test_support.h"
#include "virtual_machine.h"

namespace {

namespace fs = std::filesystem;

// Every register but AX starts at zero, so a caller sets just the further inputs its function
// needs. AH selects the DOS function, AL its subfunction or vector number: 3524h is function 35h
// for vector 24h.
Registers Call(uint16_t ax) {
  Registers registers{};
  registers.ax = ax;
  return registers;
}

// Reads up to the first zero byte, which is not part of the result. The length so far serves as
// the index, and the cast makes the offset wrap within the segment. Nothing bounds the length, so
// a terminator must be there.
std::string ReadAsciiz(uint16_t segment, uint16_t offset) {
  std::string text;
  for (uint8_t c; (c = ReadFarByte(segment, static_cast<uint16_t>(offset + text.size()))) != 0;) {
    text.push_back(static_cast<char>(c));
  }
  return text;
}

// The loop runs one step past the text, to i == text.size(), where it writes the terminating zero.
// The area needs text.size() + 1 bytes.
void PutAsciiz(FarAddress where, const std::string& text) {
  for (size_t i = 0; i <= text.size(); ++i) {
    WriteFarByte(where.segment, static_cast<uint16_t>(where.offset + i),
                 i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
  }
}

// Starts from the machine VirtualMachineTest sets up. The critical error and find-first fixtures
// build on it.
class DosTest : public VirtualMachineTest {
 protected:
  // INT 21h 47h for drive number `drive` into the transfer area.
  Registers CurrentDirectory(uint8_t drive) {
    FarAddress area = TransferArea();
    Registers registers = Call(0x4700);
    // DL counts drives from 1 for A:, and 0 means the current drive. Function 19h, by contrast,
    // counts from 0 for A:.
    registers.dx = drive;
    registers.ds = area.segment;
    registers.si = area.offset;
    // A marker in the first byte. A call that fails must leave it, while one that succeeds with
    // the root directory overwrites it with the zero of an empty string.
    WriteFarByte(area.segment, area.offset, 0xEE);
    Interrupt(0x21, registers);
    return registers;
  }
};

TEST_F(DosTest, VersionAndPsp) {
  Registers version = Call(0x3000);
  Interrupt(0x21, version);
  EXPECT_EQ(version.ax, 0x0005);  // AL major 5, AH minor 0

  Registers psp = Call(0x6200);
  Interrupt(0x21, psp);
  EXPECT_EQ(psp.bx, host::PspSegment());
  // The bytes CDh 20h, read as a little-endian word.
  EXPECT_EQ(ReadFarWord(psp.bx, 0x00), 0x20CD);  // INT 20h
  EXPECT_EQ(ReadFarWord(psp.bx, 0x2C), host::EnvironmentSegment());

  host::MachineSetup old;
  old.dosMajor = 2;
  old.dosMinor = 11;
  StartMachine(old);
  Registers version2 = Call(0x3000);
  Interrupt(0x21, version2);
  // Major version 2 in AL, minor version 11 = 0Bh in AH.
  EXPECT_EQ(version2.ax, 0x0B02);
  Registers psp2 = Call(0x6200);
  // Function 62h came with DOS 3.0, so under version 2.11 asking for it is an error and not an
  // answer.
  EXPECT_THROW(Interrupt(0x21, psp2), std::logic_error);
}

TEST_F(DosTest, EnvironmentBlockHoldsStringsCountAndProgramPath) {
  host::MachineSetup setup;
  setup.environment = {"PATH=C:\\DOS", "COMSPEC=C:\\COMMAND.COM"};
  setup.programPath = "/opt/Kdx/bin/kdxcfg";
  StartMachine(setup);
  // The length is passed because the text holds zeros, and a string made from the literal alone
  // would end at the first. After the two strings come the empty string that ends the list, the
  // count word 1 with its low byte first, and the program's path.
  const std::string expected =
      std::string("PATH=C:\\DOS\0COMSPEC=C:\\COMMAND.COM\0\0\x01\0C:\\opt\\Kdx\\bin\\kdxcfg\0",
                  11 + 1 + 22 + 1 + 1 + 2 + 22 + 1);
  uint16_t env = host::EnvironmentSegment();
  std::string block;
  for (size_t i = 0; i < expected.size(); ++i) {
    block.push_back(static_cast<char>(ReadFarByte(env, static_cast<uint16_t>(i))));
  }
  EXPECT_EQ(block, expected);
}

TEST_F(DosTest, EmptyEnvironmentStillEndsInTwoZeros) {
  host::MachineSetup setup;
  setup.programPath = "/x";
  StartMachine(setup);
  uint16_t env = host::EnvironmentSegment();
  // With no strings the list is still two zeros, so the count word lies at offset 2 and the path
  // at offset 4.
  const uint8_t expected[] = {0, 0, 1, 0, 'C', ':', '\\', 'x', 0};
  for (size_t i = 0; i < sizeof expected; ++i) {
    EXPECT_EQ(ReadFarByte(env, static_cast<uint16_t>(i)), expected[i]) << i;
  }
}

TEST_F(DosTest, OversizedEnvironmentKeepsThePath) {
  host::MachineSetup setup;
  setup.programPath = "/p/kdxcfg";
  // Each string takes 1004 or 1005 bytes with its zero, about 40,000 in all, which is more than
  // the 32,768 the block may take. Some strings must therefore be left out.
  for (int i = 0; i < 40; ++i)
    setup.environment.push_back("V" + std::to_string(i) + "=" + std::string(1000, 'x'));
  StartMachine(setup);
  uint16_t env = host::EnvironmentSegment();
  // Walk the block as a program does: strings up to the empty one.
  uint32_t offset = 0;
  int strings = 0;
  while (ReadFarByte(env, static_cast<uint16_t>(offset)) != 0) {
    // The 1 steps over the string's own zero, to the start of the next string.
    offset += ReadAsciiz(env, static_cast<uint16_t>(offset)).size() + 1;
    ++strings;
  }
  EXPECT_GT(strings, 0);
  EXPECT_LT(strings, 40);
  // The offset now stands on the zero of the empty string. The count word follows at offset + 1
  // and the path at offset + 3.
  EXPECT_EQ(ReadFarWord(env, static_cast<uint16_t>(offset + 1)), 1);
  std::string path = ReadAsciiz(env, static_cast<uint16_t>(offset + 3));
  EXPECT_EQ(path, "C:\\p\\kdxcfg");
  EXPECT_LE(offset + 3 + path.size() + 1, 32768u);
}

TEST_F(DosTest, ProgramPathDefaultsToTheRunningExecutable) {
  char buffer[4096];
  // readlink writes no terminating zero and returns -1 on failure, so the length is checked and
  // then used to build the string.
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  ASSERT_GT(length, 0);
  std::string dos = host::DosPathOf(std::string(buffer, static_cast<size_t>(length)));
  uint16_t env = host::EnvironmentSegment();
  EXPECT_EQ(ReadAsciiz(env, 4), dos);  // empty environment: 00 00, count, path
  EXPECT_EQ(dos.substr(0, 3), "C:\\");
  EXPECT_EQ(dos.find('/'), std::string::npos);
}

TEST(DosPaths, HostAndDosForms) {
  // This test has no fixture, so it resets the machine itself. Drives and current directories set
  // by an earlier test would otherwise change the answers below.
  host::ResetMachine(host::MachineSetup{});
  EXPECT_EQ(host::DosPathOf("/home/ann/kdx/KDX.CFG"), "C:\\home\\ann\\kdx\\KDX.CFG");
  EXPECT_EQ(host::DosPathOf("/"), "C:\\");
  EXPECT_EQ(host::HostPathOf("C:\\home\\ann\\kdx\\KDX.CFG"), "/home/ann/kdx/KDX.CFG");
  // The drive letter may be in lower case, \.. cancels the directory before it, and \. drops out.
  EXPECT_EQ(host::HostPathOf("c:\\Tmp\\..\\no-kdx\\.\\Passwd"), "/no-kdx/Passwd");
  EXPECT_EQ(host::HostPathOf("C:\\"), "/");
  host::SetCurrentDirectory('C', "\\no-kdx\\Share");
  // Without a backslash after the colon the path starts from the drive's current directory.
  // Without a drive, as in the next case, it starts from the current drive's.
  EXPECT_EQ(host::HostPathOf("C:doc"), "/no-kdx/Share/doc");
  EXPECT_EQ(host::HostPathOf("doc\\x"), "/no-kdx/Share/doc/x");
  EXPECT_EQ(host::HostPathOf("Q:\\x"), "");
  host::AddDrive('D', "/srv/floppy/", "\\");
  EXPECT_EQ(host::HostPathOf("D:\\A\\B.TXT"), "/srv/floppy/A/B.TXT");
  // Going up stops at the drive's root, so a DOS path cannot climb out of the host directory the
  // drive stands for.
  EXPECT_EQ(host::HostPathOf("D:\\..\\.."), "/srv/floppy");
}

TEST_F(DosTest, CurrentDriveAndDirectoryOfC) {
  Registers drive = Call(0x1900);
  Interrupt(0x21, drive);
  EXPECT_EQ(LowByte(drive.ax), 2);

  // The process's working directory, without drive and leading backslash.
  std::string expected = host::DosPathOf(fs::current_path().string()).substr(3);
  // Both numbers mean C: here, 0 as the current drive and 3 by its own number.
  for (uint8_t number : {0, 3}) {
    Registers registers = CurrentDirectory(number);
    EXPECT_FALSE(registers.carry);
    EXPECT_EQ(ReadAsciiz(TransferArea().segment, TransferArea().offset), expected);
  }

  // The backslashes at either end are not part of the answer, which is plain WORK.
  host::SetCurrentDirectory('C', "\\WORK\\");
  CurrentDirectory(3);
  EXPECT_EQ(ReadAsciiz(TransferArea().segment, TransferArea().offset), "WORK");
  host::SetCurrentDirectory('C', "\\");
  Registers root = CurrentDirectory(3);
  EXPECT_FALSE(root.carry);
  EXPECT_EQ(ReadAsciiz(TransferArea().segment, TransferArea().offset), "");
}

TEST_F(DosTest, CurrentDirectoryLongerThanTheBufferFails) {
  // The buffer is 64 bytes with the terminator: 60 + 1 + 2 = 63 characters just fit, and the one
  // added below does not.
  const std::string fits = std::string(60, 'D') + "\\AB";  // 63 characters
  host::SetCurrentDirectory('C', "\\" + fits);
  Registers registers = CurrentDirectory(3);
  EXPECT_FALSE(registers.carry);
  EXPECT_EQ(ReadAsciiz(TransferArea().segment, TransferArea().offset), fits);

  host::SetCurrentDirectory('C', "\\" + fits + "C");
  registers = CurrentDirectory(3);
  EXPECT_TRUE(registers.carry);
  EXPECT_EQ(registers.ax, 0x0003);  // path not found
  // The marker is still there: a failed call writes nothing, not even a shortened path.
  EXPECT_EQ(ReadFarByte(TransferArea().segment, TransferArea().offset), 0xEE);
}

TEST_F(DosTest, CurrentDirectoryOfMissingDriveFails) {
  for (uint8_t number : {17, 27, 200}) {  // Q:, past Z:
    Registers registers = CurrentDirectory(number);
    EXPECT_TRUE(registers.carry);
    EXPECT_EQ(registers.ax, 0x000F);  // invalid drive
    EXPECT_EQ(ReadFarByte(TransferArea().segment, TransferArea().offset), 0xEE);
  }
  host::AddDrive('D', "/tmp", "\\");
  host::SetCurrentDrive('D');
  Registers drive = Call(0x1900);
  Interrupt(0x21, drive);
  EXPECT_EQ(LowByte(drive.ax), 3);
}

TEST_F(DosTest, VectorsSetAndReadBack) {
  Registers get = Call(0x3524);
  Interrupt(0x21, get);
  FarAddress original{get.es, get.bx};
  EXPECT_EQ(original.segment, 0xF000);

  FarAddress mine = CriticalErrorVector([](Registers&) -> uint8_t { return 3; });
  FarAddress again = CriticalErrorVector([](Registers&) -> uint8_t { return 0; });
  // Each routine needs an address of its own, since the address in the vector is what tells which
  // one to call. The same argument gives the same address again, as the next check shows.
  EXPECT_NE(mine.offset, again.offset);
  EXPECT_EQ(CriticalErrorVector(nullptr).offset, CriticalErrorVector(nullptr).offset);

  Registers set = Call(0x2524);
  set.ds = mine.segment;
  set.dx = mine.offset;
  Interrupt(0x21, set);
  // The vector table starts at 0000:0000 with four bytes a vector, offset word first and segment
  // second, so vector 24h lies at 0090h.
  EXPECT_EQ(ReadFarWord(0, 0x24 * 4), mine.offset);
  EXPECT_EQ(ReadFarWord(0, 0x24 * 4 + 2), mine.segment);
  Registers read = Call(0x3524);
  Interrupt(0x21, read);
  EXPECT_EQ(read.es, mine.segment);
  EXPECT_EQ(read.bx, mine.offset);
}

// ------------------------------------------------------ critical errors

struct HandlerLog {
  // The state is static because Routine is a static function with no object to keep it in. It
  // therefore outlives a test, and SetUp has to clear the count.
  static inline int calls = 0;
  static inline uint8_t answer = 0;
  static inline Registers seen{};
  // Keeps a copy of the registers as they were on entry, for the test to look at after the call,
  // then gives the answer set by InstallHandler.
  static uint8_t Routine(Registers& registers) {
    ++calls;
    seen = registers;
    return answer;
  }
};

class CriticalErrorTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    HandlerLog::calls = 0;
  }
  // Points vector 24h at HandlerLog::Routine through function 25h, as a DOS program would. The
  // answers are 0 ignore, 1 retry, 2 abort and 3 fail; a second call changes the answer but does
  // not clear the count.
  void InstallHandler(uint8_t answer) {
    HandlerLog::answer = answer;
    FarAddress address = CriticalErrorVector(&HandlerLog::Routine);
    Registers set = Call(0x2524);
    set.ds = address.segment;
    set.dx = address.offset;
    Interrupt(0x21, set);
  }
};

TEST_F(CriticalErrorTest, HandlerInTheVectorIsAskedAndItsAnswerUsed) {
  host::AddNotReadyDrive('A');
  InstallHandler(3);  // fail
  Registers failed = CurrentDirectory(1);
  EXPECT_EQ(HandlerLog::calls, 1);
  EXPECT_TRUE(failed.carry);
  EXPECT_EQ(failed.ax, 0x0053);                        // fail on INT 24h
  EXPECT_EQ(LowByte(HandlerLog::seen.ax), 0);          // drive A
  EXPECT_EQ(HandlerLog::seen.di, 0x0002);              // drive not ready
  EXPECT_EQ(HighByte(HandlerLog::seen.ax) & 0x80, 0);  // a disk error
  // The vector was replaced, so the default handler must not have been asked as well.
  EXPECT_EQ(host::DefaultCriticalHandlerCalls(), 0);

  InstallHandler(0);  // ignore: the call goes on with nothing read
  Registers ignored = CurrentDirectory(1);
  EXPECT_EQ(HandlerLog::calls, 2);
  EXPECT_FALSE(ignored.carry);
  EXPECT_EQ(ReadAsciiz(TransferArea().segment, TransferArea().offset), "");
}

TEST_F(CriticalErrorTest, RetryAsksAgainUntilTheDriveIsReady) {
  // The drive is not ready for three tries. Each one asks the handler, which answers retry, and
  // the fourth succeeds, giving three calls.
  host::AddNotReadyDrive('B', 3);
  InstallHandler(1);
  Registers registers = CurrentDirectory(2);
  EXPECT_EQ(HandlerLog::calls, 3);
  EXPECT_FALSE(registers.carry);
  EXPECT_EQ(ReadAsciiz(TransferArea().segment, TransferArea().offset), "");
  CurrentDirectory(2);  // ready now: no more errors
  EXPECT_EQ(HandlerLog::calls, 3);
}

TEST_F(CriticalErrorTest, AbortEndsTheProcess) {
  host::AddNotReadyDrive('A');
  InstallHandler(2);
  try {
    CurrentDirectory(1);
    FAIL() << "abort did not end the process";
  } catch (const host::ProcessEnded& end) {
    EXPECT_EQ(end.exitCode, 255);
    EXPECT_NE(end.errorMessage.find("drive A"), std::string::npos);
  }
}

TEST_F(CriticalErrorTest, DefaultHandlerAnswersFail) {
  host::AddNotReadyDrive('A');
  // No handler is installed here, so the vector still holds what the reset put there.
  Registers registers = CurrentDirectory(1);
  EXPECT_EQ(host::DefaultCriticalHandlerCalls(), 1);
  EXPECT_TRUE(registers.carry);
  EXPECT_EQ(registers.ax, 0x0053);
}

TEST_F(CriticalErrorTest, VectorWithoutRoutineIsLoud) {
  host::AddNotReadyDrive('A');
  Registers set = Call(0x2524);
  set.ds = 0x1234;
  set.dx = 0x0010;
  // Setting a vector to an address with no routine behind it is accepted. The error comes when a
  // critical error follows the vector.
  Interrupt(0x21, set);
  EXPECT_THROW(CurrentDirectory(1), std::logic_error);
}

// ------------------------------------------------------------ find-first

class FindFirstTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    std::ofstream(directory_ + "/Viewer.cfg") << "0123456789";
    std::ofstream(directory_ + "/READONLY.CFG") << "x";
    // Without write permission the file shows the read-only attribute.
    chmod((directory_ + "/READONLY.CFG").c_str(), 0444);
    std::ofstream(directory_ + "/HIDDEN.CFG") << "x";
    host::MarkHidden(directory_ + "/HIDDEN.CFG");
    fs::create_directory(directory_ + "/SUB");
    mkfifo((directory_ + "/FIFO").c_str(), 0644);
    fs::create_symlink("/dev/null", directory_ + "/NULL");
  }
  // Function 1Ah must come first, because 4Eh writes what it finds to the transfer address set by
  // it. The name goes 128 bytes further on, clear of the 43 bytes of the result.
  Registers FindFirst(const std::string& path, uint16_t attributes = 0) {
    FarAddress area = TransferArea();
    FarAddress name{area.segment, static_cast<uint16_t>(area.offset + 128)};
    PutAsciiz(name, path);
    Registers dta = Call(0x1A00);
    dta.ds = area.segment;
    dta.dx = area.offset;
    Interrupt(0x21, dta);
    Registers registers = Call(0x4E00);
    registers.cx = attributes;
    registers.ds = name.segment;
    registers.dx = name.offset;
    Interrupt(0x21, registers);
    return registers;
  }
  std::string DosDirectory() { return host::DosPathOf(directory_); }
  // Must stay declared before directory_, which is initialised from it: members are set up in the
  // order of declaration.
  TemporaryDirectory temporary_{"find"};
  const std::string directory_ = temporary_.path();
};

TEST_F(FindFirstTest, FindsOrdinaryFileAndFillsTheDta) {
  Registers registers = FindFirst(DosDirectory() + "\\Viewer.cfg");
  ASSERT_FALSE(registers.carry);
  FarAddress dta = TransferArea();
  EXPECT_EQ(ReadFarByte(dta.segment, dta.offset + 0x15), 0x20);  // archive
  // The size is a doubleword at 1Ah, low word first: the ten digits written in SetUp, then a high
  // word of 0.
  EXPECT_EQ(ReadFarWord(dta.segment, dta.offset + 0x1A), 10);
  EXPECT_EQ(ReadFarWord(dta.segment, dta.offset + 0x1C), 0);
  EXPECT_EQ(ReadAsciiz(dta.segment, dta.offset + 0x1E), "Viewer.cfg");
  uint16_t date = ReadFarWord(dta.segment, dta.offset + 0x18);
  // The top seven bits of a DOS date count the years from 1980.
  EXPECT_GE(date >> 9, 2020 - 1980);  // written just now
}

TEST_F(FindFirstTest, WhatAttributeZeroFinds) {
  struct Case {
    std::string name;
    uint16_t attributes;
    bool found;
    uint16_t error;
  };
  // Error 2 means no such name, 3 a path that does not lead to a directory, and 18 a name that
  // exists but whose attributes were not asked for. Attribute bits 02h, 04h and 10h admit hidden,
  // system and directory entries.
  const Case cases[] = {
      {"READONLY.CFG", 0, true, 0},
      {"HIDDEN.CFG", 0, false, 18},
      {"HIDDEN.CFG", 0x02, true, 0},
      {"SUB", 0, false, 18},
      {"SUB", 0x10, true, 0},
      {"MISSING.CFG", 0, false, 2},
      {"NODIR\\X.CFG", 0, false, 3},
      {"Viewer.cfg\\X", 0, false, 3},
      {"VIEWER.CFG", 0, true, 0},  // found whatever the case of its letters
      {"sub", 0x10, true, 0},
      // Devices and FIFOs are system entries, not files to open.
      {"FIFO", 0, false, 18},
      {"NULL", 0, false, 18},
      {"FIFO", 0x04, true, 0},
  };
  for (const Case& c : cases) {
    Registers registers = FindFirst(DosDirectory() + "\\" + c.name, c.attributes);
    EXPECT_EQ(registers.carry, !c.found) << c.name;
    if (!c.found) {
      EXPECT_EQ(registers.ax, c.error) << c.name;
    }
  }
  FindFirst(DosDirectory() + "\\READONLY.CFG");
  // Archive 20h plus read-only 01h. A read-only file is found without asking for it.
  EXPECT_EQ(ReadFarByte(TransferArea().segment, TransferArea().offset + 0x15), 0x21);
}

TEST_F(FindFirstTest, RelativeToTheCurrentDirectoryAndOtherDrives) {
  // Drops the drive and colon but keeps the leading backslash.
  host::SetCurrentDirectory('C', DosDirectory().substr(2));
  EXPECT_FALSE(FindFirst("Viewer.cfg").carry);
  EXPECT_FALSE(FindFirst("C:READONLY.CFG").carry);
  // Drive E: has directory_ as its root and the empty SUB as its current directory, so the same
  // name is found with a backslash after the colon and not without it.
  host::AddDrive('E', directory_, "\\SUB");
  EXPECT_FALSE(FindFirst("E:\\Viewer.cfg").carry);
  EXPECT_TRUE(FindFirst("E:Viewer.cfg").carry);
  EXPECT_TRUE(FindFirst("R:\\Viewer.cfg").carry);
}

// A DOS tree copied to Linux often holds its names in lower case: DOS finds
// them whatever their case, the exact name first, else the same one of
// several every time, and in every directory of the path.
TEST_F(FindFirstTest, NamesAreFoundWhateverTheirCase) {
  fs::create_directories(directory_ + "/dos/Kdx");
  // Three files whose names differ only in case, which needs a case-sensitive host file system.
  for (const char* name : {"kdx.cfg", "Kdx.Cfg", "KDX.cfg"})
    std::ofstream(directory_ + "/dos/Kdx/" + name) << name;
  std::ofstream(directory_ + "/dos/Kdx/exact.CFG") << "e";
  std::ofstream(directory_ + "/dos/Kdx/EXACT.CFG") << "E";
  struct Case {
    const char* dosPath;
    const char* hostPath;
  };
  // Where no name matches exactly, the first in byte order is taken. Capitals sort before small
  // letters, so KDX.cfg comes before Kdx.Cfg and kdx.cfg.
  const Case cases[] = {
      {"\\DOS\\KDX\\KDX.CFG", "/dos/Kdx/KDX.cfg"},  // first in byte order
      {"\\dos\\kdx\\kdx.cfg", "/dos/Kdx/kdx.cfg"},  // exact
      {"\\Dos\\kDX\\Kdx.Cfg", "/dos/Kdx/Kdx.Cfg"},  // exact
      {"\\DOS\\KDX\\EXACT.CFG", "/dos/Kdx/EXACT.CFG"},
      {"\\DOS\\KDX\\Exact.cfg", "/dos/Kdx/EXACT.CFG"},
      {"\\DOS\\KDX\\NEW.CFG", "/dos/Kdx/NEW.CFG"},  // missing: as given
      {"\\DOS\\NONE\\NEW.CFG", "/dos/NONE/NEW.CFG"},
  };
  for (const Case& c : cases) {
    for (int again = 0; again < 2; ++again) {
      EXPECT_EQ(host::HostPathOf(DosDirectory() + c.dosPath), directory_ + c.hostPath) << c.dosPath;
    }
  }
  Registers registers = FindFirst(DosDirectory() + "\\DOS\\KDX\\KDX.CFG");
  ASSERT_FALSE(registers.carry);
  // The result carries the name as the host spells it, not as it was asked for.
  EXPECT_EQ(ReadAsciiz(TransferArea().segment, TransferArea().offset + 0x1E), "KDX.cfg");
}

TEST_F(FindFirstTest, NamesAreLiteralEvenWithWildcardCharacters) {
  fs::create_directory(directory_ + "/a?b");
  std::ofstream(directory_ + "/a?b/KDX.CFG") << "x";
  EXPECT_FALSE(FindFirst(DosDirectory() + "\\a?b\\KDX.CFG").carry);
  Registers pattern = FindFirst(DosDirectory() + "\\*.CFG");
  EXPECT_TRUE(pattern.carry);
  // Taken as a pattern, *.CFG would match READONLY.CFG. Taken literally it names no file, hence
  // error 2.
  EXPECT_EQ(pattern.ax, 2);
}

}  // namespace

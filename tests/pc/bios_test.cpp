// The virtual PC's memory, video and keyboard BIOS, event log, and the rule
// that a service it does not offer is a loud error.
#include <gtest/gtest.h>

#include <stdexcept>

#include "virtual_machine.h"

namespace {

class BiosTest : public VirtualMachineTest {};

TEST_F(BiosTest, FarWordAtSegmentEndWrapsWithinTheSegment) {
  WriteFarWord(0x2000, 0xFFFF, 0xBBAA);
  EXPECT_EQ(ReadFarByte(0x2000, 0xFFFF), 0xAA);
  EXPECT_EQ(ReadFarByte(0x2000, 0x0000), 0xBB);
  EXPECT_EQ(ReadFarWord(0x2000, 0xFFFF), 0xBBAA);
  // Segment and offset overlap: 1234:0010 is 1235:0000.
  WriteFarByte(0x1234, 0x0010, 0x5C);
  EXPECT_EQ(ReadFarByte(0x1235, 0x0000), 0x5C);
}

// The block operations store what the single accesses would, logged as
// those are; a run past the end of memory wraps as they do.
TEST_F(BiosTest, BlockOperationsStoreWhatSingleAccessesWould) {
  const uint8_t bytes[] = {'a', 0x1F, 'b', 0x2E, 'c'};
  FillFarWords(0x2000, 0x0010, 0x0741, 3);
  CopyToFar(0x2000, 0x0020, bytes, sizeof bytes);
  for (uint16_t i = 0; i < 3; ++i)
    EXPECT_EQ(ReadFarWord(0x2000, static_cast<uint16_t>(0x10 + 2 * i)), 0x0741) << i;
  EXPECT_EQ(ReadFarByte(0x2000, 0x0016), 0);
  for (uint16_t i = 0; i < sizeof bytes; ++i)
    EXPECT_EQ(ReadFarByte(0x2000, static_cast<uint16_t>(0x20 + i)), bytes[i]) << i;
  EXPECT_EQ(ReadFarByte(0x2000, 0x0025), 0);

  FillFarWords(0xFFFF, 0x000E, 0xBBAA, 2);  // FFFF:000E is the last word of memory
  EXPECT_EQ(ReadFarWord(0xFFFF, 0x000E), 0xBBAA);
  EXPECT_EQ(ReadFarWord(0x0000, 0x0000), 0xBBAA);

  host::StartEventLog();
  FillFarWords(0xB800, 0x0100, 0x0742, 2);
  CopyToFar(0xB800, 0x0200, bytes, 2);
  FillFarWords(0xB800, 0x0300, 0x0743, 0);
  std::vector<host::Event> events = host::StopEventLog();
  const uint32_t addresses[] = {0xB8100, 0xB8101, 0xB8102, 0xB8103, 0xB8200, 0xB8201};
  ASSERT_EQ(events.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(events[i].kind, host::EventKind::DisplayWrite) << i;
    EXPECT_EQ(events[i].address, addresses[i]) << i;
  }
}

TEST_F(BiosTest, FindByteGivesTheFirstMatchOrTheCount) {
  const uint8_t bytes[] = {'T', 'X', 'T', 0x0D, 0x0A, 0x0D};
  EXPECT_EQ(FindByte(bytes, sizeof bytes, 0x0D), 3);
  EXPECT_EQ(FindByte(bytes, sizeof bytes, 'T'), 0);
  EXPECT_EQ(FindByte(bytes, sizeof bytes, 0x1A), sizeof bytes);
  EXPECT_EQ(FindByte(bytes, 3, 0x0D), 3);  // the match past the count is not seen
  EXPECT_EQ(FindByte(bytes, 0, 'T'), 0);
}

TEST_F(BiosTest, FindLineEndGivesTheFirstCrLfOrCtrlZOrTheCount) {
  // Random runs of plain bytes and of the control and top-bit bytes the
  // scan's eight-byte test must tell from a line end, against a plain
  // search, for every count.
  const uint8_t alphabet[] = {'a',  ' ',  0x7F, 0x80, 0xFF, 0x00, 0x09, 0x0B,
                              0x0C, 0x0E, 0x19, 0x1B, 0x1F, 0x0D, 0x0A, 0x1A};
  uint32_t seed = 1;
  for (int round = 0; round < 400; ++round) {
    uint8_t bytes[40];
    for (uint8_t& byte : bytes) {
      seed = seed * 1103515245u + 12345u;
      // Mostly plain bytes, so that line ends fall at every place.
      uint32_t pick = (seed >> 16) % 160;
      byte = pick < sizeof alphabet ? alphabet[pick] : 'a';
    }
    for (uint16_t count = 0; count <= sizeof bytes; ++count) {
      uint16_t expected = 0;
      while (expected < count && bytes[expected] != 0x0D && bytes[expected] != 0x0A &&
             bytes[expected] != 0x1A)
        ++expected;
      ASSERT_EQ(FindLineEnd(bytes, count), expected) << "round " << round << ", count " << count;
    }
  }
}

TEST_F(BiosTest, CursorShapeAndPositionPerPage) {
  Registers shape{0x0100, 0, 0x2000, 0, 0, 0, 0, 0, false};  // hidden cursor
  Interrupt(0x10, shape);
  Registers place{0x0200, 0x0100, 0, 0x0C22, 0, 0, 0, 0, false};  // page 1, row 12, col 34
  Interrupt(0x10, place);

  Registers page0{0x0300, 0x0000, 0xFFFF, 0xFFFF, 0, 0, 0, 0, false};
  Interrupt(0x10, page0);
  EXPECT_EQ(page0.dx, 0x0000);
  EXPECT_EQ(page0.cx, 0x2000);
  Registers page1{0x0300, 0x0100, 0, 0, 0, 0, 0, 0, false};
  Interrupt(0x10, page1);
  EXPECT_EQ(page1.dx, 0x0C22);
  EXPECT_EQ(ReadFarWord(0x40, 0x52), 0x0C22);  // page 1's slot in the BIOS data area

  host::Cursor cursor = host::BiosCursor(1);
  EXPECT_EQ(cursor.row, 12);
  EXPECT_EQ(cursor.column, 0x22);
  EXPECT_EQ(cursor.startLine, 0x20);
  EXPECT_EQ(cursor.endLine, 0x00);
}

TEST_F(BiosTest, ScreenViewsFollowTheActivePage) {
  WriteFarWord(0xB800, 0x0000, 0x1E41);            // page 0, row 1, column 1
  WriteFarWord(0xB800, 0x1000 + 160 + 2, 0x4F42);  // page 1, row 2, column 2
  EXPECT_EQ(host::ScreenCell(1, 1).character, 'A');
  EXPECT_EQ(host::ScreenCell(1, 1).attribute, 0x1E);
  host::SetActivePage(1);
  EXPECT_EQ(ReadFarByte(0x40, 0x62), 1);
  EXPECT_EQ(host::ScreenCell(2, 2).character, 'B');
  EXPECT_EQ(host::ScreenCell(2, 2).attribute, 0x4F);
  EXPECT_EQ(host::ScreenRow(2), " B" + std::string(78, ' '));
  EXPECT_EQ(host::ScreenCell(1, 1, 0).character, 'A');
}

TEST_F(BiosTest, PageBytesAreThePageAsItLiesInMemory) {
  WriteFarWord(0xB800, 0x1000 + 160 + 2, 0x4F42);  // page 1, row 2, column 2
  const uint8_t* page1 = host::PageBytes(4000, 1);
  ASSERT_NE(page1, nullptr);
  EXPECT_EQ(page1[162], 'B');
  EXPECT_EQ(page1[163], 0x4F);
  EXPECT_EQ(page1[0], ' ');  // the rest as the reset left it
  EXPECT_EQ(page1[1], 0x07);
  host::SetActivePage(1);
  EXPECT_EQ(host::PageBytes(4000), page1);
  // Page 72 of 4096 bytes would reach past the end of the 1 MiB.
  EXPECT_NE(host::PageBytes(4096, 71), nullptr);
  EXPECT_EQ(host::PageBytes(4097, 71), nullptr);
}

TEST_F(BiosTest, ResetOfAUsedMachineClearsItsMemory) {
  WriteFarByte(0x9000, 0x1234, 0xA5);
  WriteFarByte(0xF000, 0xFFFF, 0x5A);
  WriteFarWord(0xB800, 0x7FFE, 0x1E41);  // the last cell of colour display memory
  StartMachine(host::MachineSetup{});
  EXPECT_EQ(ReadFarByte(0x9000, 0x1234), 0);
  EXPECT_EQ(ReadFarByte(0xF000, 0xFFFF), 0);
  EXPECT_EQ(ReadFarWord(0xB800, 0x7FFE), 0x0720);
}

TEST_F(BiosTest, KeysComeFromTheBiosBufferFirstThenTheSource) {
  Press(host::keys::F1);
  host::QueueKey({'x', ScanX});
  host::QueueKey(host::keys::Enter);
  // The typed keys sit in the ring buffer at 0040:001E, tail past them.
  EXPECT_EQ(ReadFarWord(0x40, 0x1A), 0x1E);
  EXPECT_EQ(ReadFarWord(0x40, 0x1C), 0x22);
  EXPECT_EQ(ReadFarWord(0x40, 0x1E), 0x2D78);

  uint16_t seen[3];
  for (uint16_t& key : seen) {
    Registers registers{0x0000, 0, 0, 0, 0, 0, 0, 0, false};
    Interrupt(0x16, registers);
    key = registers.ax;
  }
  EXPECT_EQ(seen[0], 0x2D78);
  EXPECT_EQ(seen[1], 0x1C0D);
  EXPECT_EQ(seen[2], 0x3B00);
  EXPECT_EQ(ReadFarWord(0x40, 0x1A), ReadFarWord(0x40, 0x1C));
}

TEST_F(BiosTest, SourceKeysPassThroughTheBiosBuffer) {
  // A key from the source lands in the ring's next slot and is read from
  // there, so head and tail both move on one slot, wrapping at the end.
  Press(host::keys::F1);
  for (int i = 0; i < 16; ++i)
    Press({static_cast<uint8_t>('a' + i), static_cast<uint8_t>(0x10 + i)});
  uint16_t slot = 0x1E;
  for (int i = 0; i < 17; ++i) {
    uint16_t expected =
        i == 0 ? 0x3B00
               : MakeWord(static_cast<uint8_t>(0x10 + i - 1), static_cast<uint8_t>('a' + i - 1));
    Registers registers{};
    Interrupt(0x16, registers);
    EXPECT_EQ(registers.ax, expected) << "key " << i;
    EXPECT_EQ(ReadFarWord(0x40, slot), expected) << "key " << i;
    slot = slot + 2 == 0x3E ? 0x1E : static_cast<uint16_t>(slot + 2);
    EXPECT_EQ(ReadFarWord(0x40, 0x1A), slot);
    EXPECT_EQ(ReadFarWord(0x40, 0x1C), slot);
  }
}

TEST_F(BiosTest, BufferWrapsAndHoldsFifteenKeys) {
  for (int round = 0; round < 3; ++round) {
    for (uint8_t i = 0; i < 16; ++i)
      host::QueueKey({static_cast<uint8_t>('a' + i), i});
    for (uint8_t i = 0; i < 15; ++i) {
      Registers registers{};
      Interrupt(0x16, registers);
      EXPECT_EQ(registers.ax, MakeWord(i, static_cast<uint8_t>('a' + i)));
    }
    // The sixteenth key found the buffer full and was dropped; the script
    // is asked next, and it is empty.
    Registers registers{};
    EXPECT_THROW(Interrupt(0x16, registers), ScriptExhausted);
  }
}

TEST_F(BiosTest, TypedTextGetsScanCodes) {
  Type("aZ1 ;");
  const uint16_t expected[] = {0x1E61, 0x2C5A, 0x0231, 0x3920, 0x273B};
  for (uint16_t word : expected) {
    Registers registers{};
    Interrupt(0x16, registers);
    EXPECT_EQ(registers.ax, word);
  }
  EXPECT_EQ(KeysLeft(), 0u);
}

TEST_F(BiosTest, KeyReadWithoutSourceIsLoud) {
  host::SetKeySource(nullptr);
  Registers registers{};
  EXPECT_THROW(Interrupt(0x16, registers), std::logic_error);
}

TEST_F(BiosTest, ServicesNotOfferedAreLoud) {
  struct Call {
    uint8_t number;
    uint16_t ax, bx;
  };
  const Call calls[] = {
      {0x10, 0x0E41, 0},       // teletype output
      {0x10, 0x1A01, 0},       // set display combination
      {0x10, 0x1200, 0x0020},  // alternate print screen
      {0x16, 0x0100, 0},       // keyboard status
      {0x21, 0x3D00, 0},       // open file through DOS
      {0x21, 0x4F00, 0},       // find next
      {0x13, 0x0000, 0},       // disk BIOS
      {0x24, 0x0000, 0},
  };
  for (const Call& call : calls) {
    Registers registers{call.ax, call.bx, 0, 0, 0, 0, 0, 0, false};
    EXPECT_THROW(Interrupt(call.number, registers), std::logic_error)
        << std::hex << int(call.number) << " " << call.ax;
  }
  EXPECT_THROW(ReadPort(0x60), std::logic_error);
  // A CGA's BIOS does not know 1Ah: that is an answer, not an error.
  StartMachine(host::Adapter::CGA);
  Registers registers{0x1A00, 0, 0, 0, 0, 0, 0, 0, false};
  EXPECT_NO_THROW(Interrupt(0x10, registers));
}

TEST_F(BiosTest, EventLogRecordsPortsFlagAndDisplayAccesses) {
  StartMachine(host::Adapter::CGA);
  WriteFarByte(0xB800, 0, 'q');  // before the log: not recorded
  host::StartEventLog();
  uint8_t status = ReadPort(0x3DA);
  DisableInterrupts();
  EXPECT_FALSE(host::InterruptsEnabled());
  WriteFarWord(0xB800, 0x0100, 0x0741);
  WriteFarByte(0x2000, 0, 1);  // not display memory
  EXPECT_EQ(ReadFarByte(0xB800, 0x0100), 0x41);
  EnableInterrupts();
  std::vector<host::Event> events = host::StopEventLog();
  ReadPort(0x3DA);  // after the log: not recorded

  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0].kind, host::EventKind::PortRead);
  EXPECT_EQ(events[0].port, 0x3DA);
  EXPECT_EQ(events[0].value, status);
  EXPECT_TRUE(events[0].interruptsOn);
  EXPECT_EQ(events[1].kind, host::EventKind::InterruptsOff);
  EXPECT_EQ(events[2].kind, host::EventKind::DisplayWrite);
  EXPECT_EQ(events[2].address, 0xB8100u);
  EXPECT_EQ(events[2].value, 0x41);
  EXPECT_FALSE(events[2].interruptsOn);
  EXPECT_EQ(events[3].kind, host::EventKind::DisplayWrite);
  EXPECT_EQ(events[3].address, 0xB8101u);
  EXPECT_EQ(events[4].kind, host::EventKind::DisplayRead);
  EXPECT_EQ(events[5].kind, host::EventKind::InterruptsOn);
  EXPECT_TRUE(events[5].interruptsOn);
}

TEST_F(BiosTest, MonoDisplayMemorySpansSegmentB000) {
  StartMachine(host::Adapter::MDA);
  host::StartEventLog();
  WriteFarByte(0xB000, 0x0000, 1);
  WriteFarByte(0xB000, 0xFFFF, 2);
  WriteFarByte(0xAFFF, 0x000F, 3);  // just below
  std::vector<host::Event> events = host::StopEventLog();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].address, 0xB0000u);
  EXPECT_EQ(events[1].address, 0xBFFFFu);
}

TEST_F(BiosTest, ResetRestoresInterruptsAndEndsTheLog) {
  DisableInterrupts();
  host::StartEventLog();
  StartMachine(host::MachineSetup{});
  EXPECT_TRUE(host::InterruptsEnabled());
  ReadPort(0x3DA);
  EXPECT_TRUE(host::StopEventLog().empty());
}

TEST(ProcessEnd, ThrowsWithoutHandler) {
  try {
    EndProcess(255, "Disk full");
    FAIL() << "EndProcess returned";
  } catch (const host::ProcessEnded& end) {
    EXPECT_EQ(end.exitCode, 255);
    EXPECT_EQ(end.errorMessage, "Disk full");
  }
  try {
    EndProcess(0, nullptr);
    FAIL() << "EndProcess returned";
  } catch (const host::ProcessEnded& end) {
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_EQ(end.errorMessage, "");
  }
}

}  // namespace

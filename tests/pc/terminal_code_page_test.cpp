// Code page 437 as the terminal shows it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pc/host/terminal/code_page.h"
#include "pc/host/terminal/terminal.h"

namespace host::terminal {
namespace {

TEST(CodePage, GlyphsOfTheBytesThatShowMost) {
  const struct {
    uint8_t character;
    char32_t glyph;
  } cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x02, U'☻'}, {0x0D, U'♪'}, {0x1B, U'←'},      {0x41, U'A'},
      {0x7F, U'⌂'}, {0x84, U'ä'}, {0xB3, U'│'}, {0xBA, U'║'}, {0xC4, U'─'},      {0xC9, U'╔'},
      {0xCD, U'═'}, {0xDB, U'█'}, {0xE1, U'ß'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const auto& test : cases) {
    // The cast makes a failure print the byte as a number and not as a character.
    EXPECT_EQ(GlyphOf(test.character), test.glyph) << "byte " << int(test.character);
  }
}

TEST(CodePage, NoByteShowsAsAControlCode) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int byte = 0; byte < 256; ++byte) {
    char32_t glyph = GlyphOf(static_cast<uint8_t>(byte));
    EXPECT_GE(glyph, U' ') << "byte " << byte;
    EXPECT_FALSE(glyph >= 0x7F && glyph <= 0x9F) << "byte " << byte;
  }
}

TEST(CodePage, EveryGlyphLeadsBackToItsByte) {
  // Byte 0 is left out: it shows as a space, just as 20h does, so its glyph cannot lead back to
  // it.
  for (int byte = 1; byte < 256; ++byte) {
    uint8_t back = 0;
    ASSERT_TRUE(CodePageByteOf(GlyphOf(static_cast<uint8_t>(byte)), back)) << "byte " << byte;
    EXPECT_EQ(back, byte);
  }
  uint8_t back = 0;
  EXPECT_FALSE(CodePageByteOf(U'€', back));
}

TEST(CodePage, StandInsArePrintableAsciiOrLineDrawing) {
  const char* acsLetters = "`afgjklmnqtuvwx~,+.-0hyz{|}";
  for (int byte = 0; byte < 256; ++byte) {
    StandIn standIn = StandInOf(static_cast<uint8_t>(byte));
    EXPECT_TRUE(standIn.ascii >= 0x20 && standIn.ascii < 0x7F) << "byte " << byte;
    if (standIn.acsLetter != 0) {
      EXPECT_NE(std::strchr(acsLetters, standIn.acsLetter), nullptr) << "byte " << byte;
    }
  }
  EXPECT_EQ(StandInOf(0x84).ascii, 'a');
  EXPECT_EQ(StandInOf(0xB3).acsLetter, 'x');
  // The double-line corners C9h and BCh fall back to the single-line corners l and j.
  EXPECT_EQ(StandInOf(0xC9).acsLetter, 'l');
  EXPECT_EQ(StandInOf(0xBC).acsLetter, 'j');
  EXPECT_EQ(StandInOf('Q').ascii, 'Q');
}

TEST(CodePage, TextForTheTerminalHoldsNoControlBytes) {
  // A path in KDX.CFG or an error message may hold escape sequences.
  std::string shown = ShowableText(
      "C:\\KDX\x1b[2J\x07\x9b"
      "31m\r\n");
  for (char byte : shown) {
    // Where char is signed, a byte from 80h up would be negative and wrongly count as below 20h.
    unsigned char value = static_cast<unsigned char>(byte);
    EXPECT_FALSE(value < 0x20 || value == 0x7F) << "byte " << int(value) << " in " << shown;
  }
  EXPECT_EQ(shown.substr(0, 6), "C:\\KDX");
}

}  // namespace
}  // namespace host::terminal

// Attribute bytes and cursor shapes as the terminal shows them.
#include <gtest/gtest.h>

#include "pc/host/terminal/screen_style.h"

namespace host::terminal {
namespace {

// Checks how an attribute byte becomes a CellStyle on colour and monochrome displays, which styles
// show no character, and how the cursor's start and end lines become a shape. The two attribute
// tables go through ExpectStyles, which compares the style field by field, with a flag choosing
// the display. The other tests compare one answer for each row.
struct StyleCase {
  uint8_t attribute;
  uint8_t foreground, background;
  bool underline, blink, hidden;
};

void ExpectStyles(const StyleCase* begin, const StyleCase* end, bool monochrome) {
  for (const StyleCase* test = begin; test != end; ++test) {
    CellStyle style = StyleOf(test->attribute, monochrome);
    // The trace adds the attribute in hex to each failure below, since the comparisons themselves
    // do not name it.
    SCOPED_TRACE(testing::Message() << "attribute " << std::hex << int(test->attribute));
    EXPECT_EQ(style.foreground, test->foreground);
    EXPECT_EQ(style.background, test->background);
    EXPECT_EQ(style.underline, test->underline);
    EXPECT_EQ(style.blink, test->blink);
    EXPECT_EQ(style.hidden, test->hidden);
  }
}

TEST(ScreenStyle, ColourAttributesGiveForegroundBackgroundAndBlink) {
  // The low four bits are the foreground, the next three the background and the top bit blink: F4h
  // gives 4 on 7, blinking. 00h is black on black, yet not marked hidden.
  const StyleCase cases[] = {
      {0x07, 7, 0, false, false, false},  {0x1F, 15, 1, false, false, false},
      {0x4E, 14, 4, false, false, false}, {0x70, 0, 7, false, false, false},
      {0x8C, 12, 0, false, true, false},  {0xF4, 4, 7, false, true, false},
      {0x00, 0, 0, false, false, false},  {0x01, 1, 0, false, false, false},
  };
  ExpectStyles(std::begin(cases), std::end(cases), false);
}

TEST(ScreenStyle, MonochromeAttributesFollowTheMonochromeDisplay) {
  // Bit 3 brightens and bit 7 blinks, but colours do not carry over: 1Eh is 15 on 0, not 14 on 1.
  // Reverse ignores bit 3, so 78h looks like 70h, and the invisible bytes drop blink as well.
  const StyleCase cases[] = {
      {0x07, 7, 0, false, false, false},   // normal
      {0x0F, 15, 0, false, false, false},  // bright
      {0x70, 0, 7, false, false, false},   // reverse
      {0x78, 0, 7, false, false, false},
      {0xF0, 0, 7, false, true, false},
      {0x01, 7, 0, true, false, false},  // underline, whatever the background
      {0x09, 15, 0, true, false, false},
      {0x71, 7, 0, true, false, false},
      {0x81, 7, 0, true, true, false},
      {0x00, 0, 0, false, false, true},  // invisible
      {0x08, 0, 0, false, false, true},
      {0x80, 0, 0, false, false, true},
      {0x88, 0, 0, false, false, true},
      {0x1E, 15, 0, false, false, false},  // any other is normal
      {0x10, 7, 0, false, false, false},
      {0x77, 7, 0, false, false, false},
      {0x87, 7, 0, false, true, false},
  };
  ExpectStyles(std::begin(cases), std::end(cases), true);
}

TEST(ScreenStyle, WhichCellsShowNoCharacter) {
  // In colour, a cell shows nothing when both colours are equal: 77h is 7 on 7, but 08h is 8 on 0.
  // In monochrome 77h is normal text and shows, while 88h is hidden.
  const struct {
    uint8_t attribute;
    bool monochrome, showsNothing;
  } cases[] = {
      {0x00, false, true},  {0x11, false, true},  {0x77, false, true},
      {0xF7, false, true},  // blinking, still grey on grey
      {0x08, false, false}, {0x88, false, false}, {0x7F, false, false},
      {0x78, false, false}, {0x07, false, false}, {0x70, false, false},
      {0x00, true, true},   {0x88, true, true},   {0x77, true, false},
      {0x70, true, false},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(ShowsNoCharacter(StyleOf(test.attribute, test.monochrome)), test.showsNothing)
        << "attribute " << std::hex << int(test.attribute) << (test.monochrome ? " mono" : "");
  }
}

TEST(ScreenStyle, CursorShapes) {
  // Two adjacent lines such as 6-7 make an underline and taller spans a block. A start with bit 5
  // set, or one beyond the end as in 8-7, hides the cursor.
  const struct {
    uint8_t start, end;
    CursorLook look;
  } cases[] = {
      {6, 7, CursorLook::Underline},   {12, 13, CursorLook::Underline},
      {13, 14, CursorLook::Underline}, {3, 7, CursorLook::Block},
      {6, 13, CursorLook::Block},      {0, 7, CursorLook::Block},
      {0, 13, CursorLook::Block},      {0x20, 0, CursorLook::Hidden},
      {0x26, 7, CursorLook::Hidden},   {8, 7, CursorLook::Hidden},
      {14, 13, CursorLook::Hidden},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(CursorLookOf(test.start, test.end), test.look)
        << "lines " << int(test.start) << "-" << int(test.end);
  }
}

}  // namespace
}  // namespace host::terminal

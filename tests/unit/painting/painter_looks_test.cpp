// How the painter shows attributes: colours, blink, bold and reverse video
// where a terminal lacks colours, and blanks that show only their background.
#include "platform/painting/painter.h"

#include <gtest/gtest.h>

#include <string>

#include "painter_fixtures.h"
#include "unit/painter_checks.h"

namespace qm {
namespace {

using testing::cursor_matches;
using testing::put_text;
using testing::Rig;
using testing::settings_screen;
using testing::show_cursor_at;
using testing::shows;

using testing::eight_colour_caps;
using testing::monochrome_caps;
using testing::only_controls_of;

TEST(Painter, BlinkOnAndOff) {
  Rig rig;
  VideoMemory vm = settings_screen();
  put_text(vm, 13, 1, "All Done!", 0x8F);
  put_text(vm, 14, 1, "blinking red on cyan", 0xB4);
  rig.paint(vm);
  EXPECT_TRUE(shows(rig.term, vm));
  EXPECT_TRUE(rig.term.cell(13, 1).blink);
  EXPECT_FALSE(rig.term.cell(12, 1).blink);
  put_text(vm, 13, 1, "All Done!", 0x0F);
  std::string out = rig.paint(vm);
  EXPECT_TRUE(shows(rig.term, vm));
  EXPECT_FALSE(rig.term.cell(13, 1).blink);
  // Only the blink changes: SGR 25.
  vm.at(13, 20) = Cell{'*', 0x8F};
  vm.at(13, 21) = Cell{'*', 0x0F};
  out = rig.paint(vm);
  EXPECT_NE(out.find("\x1b[25m"), std::string::npos) << out;
  EXPECT_TRUE(shows(rig.term, vm));
}

TEST(Painter, EveryAttribute) {
  Rig rig;
  VideoMemory vm;
  vm.fill_rows(1, 25, Cell{0x20, 0x07});
  for (int a = 0; a < 256; ++a) {
    vm.at(1 + a / 32, 1 + (a % 32) * 2) = Cell{'A', static_cast<uint8_t>(a)};
    vm.at(10 + a / 32, 1 + (a % 32) * 2) = Cell{0x20, static_cast<uint8_t>(a)};
  }
  rig.paint(vm);
  EXPECT_TRUE(shows(rig.term, vm));
}

TEST(Painter, EightColoursShowBrightAsBold) {
  Rig rig(25, 80, eight_colour_caps());
  VideoMemory vm = settings_screen();
  std::string out = rig.paint(vm);
  EXPECT_TRUE(shows(rig.term, vm, rig.painter));
  EXPECT_TRUE(rig.term.cell(1, 2).bold);                    // bright white on blue
  EXPECT_EQ(rig.term.cell(1, 2).foreground, 7);
  EXPECT_EQ(rig.term.cell(1, 2).background, 4);
  EXPECT_FALSE(rig.term.cell(3, 1).bold);                   // cyan
  EXPECT_EQ(out.find("\x1b[9"), std::string::npos) << out;  // no bright colour codes
}

// Without colour: every field still shows, the title bar in reverse video,
// the bright labels and values in bold.
TEST(Painter, MonochromeKeepsEveryFieldVisible) {
  Rig rig(25, 80, monochrome_caps());
  VideoMemory vm = settings_screen();
  std::string out = rig.paint(vm);
  EXPECT_TRUE(shows(rig.term, vm, rig.painter));
  EXPECT_TRUE(rig.term.cell(1, 2).reverse);
  EXPECT_TRUE(rig.term.cell(1, 2).bold);
  EXPECT_TRUE(rig.term.cell(1, 50).reverse);  // a blank of the bar
  EXPECT_TRUE(rig.term.cell(4, 1).bold);      // yellow label
  EXPECT_FALSE(rig.term.cell(4, 1).reverse);
  EXPECT_FALSE(rig.term.cell(3, 1).bold);     // cyan note
  EXPECT_FALSE(rig.term.cell(2, 1).reverse);
  EXPECT_TRUE(only_controls_of(monochrome_caps(), out));
}

// A glyph without foreground pixels shows only its background: a change of
// its foreground or blink alone sends nothing, except under the cursor.
TEST(Painter, BlankShowsOnlyItsBackground) {
  struct Case {
    const char* name;
    TerminalCaps caps;
    Cell before, after;
    bool under_cursor;
    bool sends_nothing;
  } cases[] = {
      {"blank, foreground", TerminalCaps::xterm(), {0x20, 0x07}, {0x20, 0x0B}, false, true},
      {"blank, blink", TerminalCaps::xterm(), {0x20, 0x07}, {0x20, 0x87}, false, true},
      {"00h, foreground", TerminalCaps::xterm(), {0x00, 0x1E}, {0x00, 0x1D}, false, true},
      {"FFh, foreground and blink", TerminalCaps::xterm(), {0xFF, 0x17}, {0xFF, 0x9C}, false, true},
      {"blank, background", TerminalCaps::xterm(), {0x20, 0x07}, {0x20, 0x17}, false, false},
      {"letter, foreground", TerminalCaps::xterm(), {'A', 0x07}, {'A', 0x0B}, false, false},
      {"blank under the cursor", TerminalCaps::xterm(), {0x20, 0x07}, {0x20, 0x0B}, true, false},
      // Where erases leave the terminal's own colours, the cursor shows in
      // those on an erased blank anyway.
      {"blank under the cursor, no colour erase", testing::without_colour_erase_caps(),
       {0x20, 0x07}, {0x20, 0x0B}, true, true},
      {"eight colours, bright", eight_colour_caps(), {0x20, 0x17}, {0x20, 0x1F}, false, true},
      {"no colour, bright", monochrome_caps(), {0x20, 0x07}, {0x20, 0x0F}, false, true},
      {"no colour, reverse blink", monochrome_caps(), {0x20, 0x70}, {0x20, 0xF0}, false, true},
      {"no colour, into reverse", monochrome_caps(), {0x20, 0x07}, {0x20, 0x70}, false, false},
      // Bold brightens the colour a reversed blank shows.
      {"no colour, reverse bright", monochrome_caps(), {0x20, 0x70}, {0x20, 0x7F}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(25, 80, c.caps);
    VideoMemory vm = settings_screen();
    vm.at(12, 40) = c.before;
    show_cursor_at(vm, c.under_cursor ? 12 : 20, c.under_cursor ? 40 : 1);
    rig.paint(vm);
    vm.at(12, 40) = c.after;
    std::string out = rig.paint(vm);
    EXPECT_EQ(out.empty(), c.sends_nothing) << out;
    EXPECT_TRUE(shows(rig.term, vm, rig.painter));
    EXPECT_TRUE(cursor_matches(rig.term, vm, c.caps));
    EXPECT_EQ(rig.paint(vm), "");
  }
}

// Where the terminal's own background is dark, black as a background is
// that default background: SGR 49 where black is set, and erases for black
// blanks without colour erase.
TEST(Painter, DarkDefaultBackgroundStandsForBlack) {
  const TerminalCaps caps = testing::dark_without_colour_erase_caps();
  Rig rig(25, 80, caps);
  VideoMemory vm = settings_screen();
  vm.at(12, 1) = Cell{'A', 0x1E};
  rig.paint(vm);
  EXPECT_TRUE(shows(rig.term, vm, rig.painter));
  vm.at(12, 1) = Cell{'A', 0x0E};
  std::string out = rig.paint(vm);
  EXPECT_NE(out.find("\x1b[49m"), std::string::npos) << out;
  EXPECT_TRUE(shows(rig.term, vm, rig.painter));

  put_text(vm, 12, 1, std::string(80, ' '), 0x1F);
  rig.paint(vm);
  put_text(vm, 12, 1, "Copying.", 0x0E);
  put_text(vm, 12, 9, std::string(72, ' '), 0x07);
  out = rig.paint(vm);
  EXPECT_NE(out.find("\x1b[K"), std::string::npos) << out;
  EXPECT_LT(out.size(), 30u) << out;
  EXPECT_TRUE(shows(rig.term, vm, rig.painter));
  EXPECT_TRUE(only_controls_of(caps, out));
}

}  // namespace
}  // namespace qm

// Scrolls of the video memory sent as scrolls of the terminal.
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

TEST(Painter, ScrollOfTheWindow) {
  Rig rig;
  VideoMemory vm = settings_screen();
  for (int r = 11; r <= 20; ++r) put_text(vm, r, 1, "line " + std::to_string(r), 0x07);
  rig.paint(vm);
  vm.scroll_up(2, 20, 0x07);
  std::string out = rig.paint(vm);
  EXPECT_LE(out.size(), 20u) << out;
  EXPECT_TRUE(vm.scrolls.empty());
  EXPECT_TRUE(shows(rig.term, vm));
  // A scroll of rows 2 to 20 must push nothing into the terminal's scrollback.
  EXPECT_EQ(rig.term.lines_pushed(), 0);
  // Again, and with a line written on the new bottom row.
  vm.scroll_up(2, 20, 0x07);
  put_text(vm, 20, 1, "next", 0x07);
  out = rig.paint(vm);
  // Four of these bytes are "next" itself, which leaves eleven for the scroll, the cursor moves
  // and colours.
  EXPECT_LE(out.size(), 15u) << out;
  EXPECT_TRUE(shows(rig.term, vm));
  EXPECT_EQ(rig.paint(vm), "");
}

// One scroll right after the first paint, of the installer's window and of
// the whole screen: the terminal scrolls, nothing is repainted.
TEST(Painter, ScrollRightAfterTheFirstPaint) {
  struct Case { int top, bottom; };
  for (Case c : {Case{2, 20}, Case{1, 25}}) {
    Rig rig;
    VideoMemory vm = settings_screen();
    rig.paint(vm);
    vm.scroll_up(c.top, c.bottom, 0x07);
    std::string out = rig.paint(vm);
    EXPECT_LE(out.size(), 20u) << c.top << "-" << c.bottom << ": " << out;
    EXPECT_TRUE(shows(rig.term, vm)) << c.top << "-" << c.bottom;
  }
}

TEST(Painter, ScrollWithVisibleCursor) {
  Rig rig;
  VideoMemory vm = settings_screen();
  // The visible cursor stands on the bottom row of the scrolled window, so the scroll has to leave
  // it at the place the video memory gives.
  show_cursor_at(vm, 20, 1);
  rig.paint(vm);
  vm.scroll_up(2, 20, 0x07);
  std::string out = rig.paint(vm);
  EXPECT_LE(out.size(), 20u) << out;
  EXPECT_TRUE(shows(rig.term, vm));
  EXPECT_TRUE(cursor_matches(rig.term, vm));
}

TEST(Painter, ManyScrollsAndColouredBlanks) {
  Rig rig;
  VideoMemory vm = settings_screen();
  rig.paint(vm);
  for (int i = 0; i < 5; ++i) {
    put_text(vm, 20, 1, "output line " + std::to_string(i), 0x0A);
    vm.scroll_up(2, 20, 0x17);
  }
  vm.scroll_up(3, 9, 0x07);
  // This last scroll also moves rows filled by the earlier ones, so the pending scrolls only give
  // the right picture when taken in their order, each with its own blank colour.
  vm.scroll_up(1, 25, 0x40);
  std::string out = rig.paint(vm);
  EXPECT_TRUE(shows(rig.term, vm));
  EXPECT_EQ(rig.paint(vm), "");
}

TEST(Painter, SeveralLinesOfOutputBetweenPaints) {
  Rig rig;
  VideoMemory vm = settings_screen();
  rig.paint(vm);
  for (int i = 0; i < 5; ++i) {
    put_text(vm, 20, 1, "1 file(s) copied " + std::to_string(i), 0x07);
    vm.scroll_up(2, 20, 0x07);
  }
  std::string out = rig.paint(vm);
  EXPECT_TRUE(shows(rig.term, vm));
  // The five texts of 18 characters take 90 of the 150 bytes.
  EXPECT_LT(out.size(), 5u * 30u) << out;
  // Five line feeds in a row show that the scrolls go out together, with no text between them.
  EXPECT_NE(out.find("\n\n\n\n\n"), std::string::npos) << out;
}

TEST(Painter, LongOutputBetweenPaints) {
  Rig rig;
  VideoMemory vm = settings_screen();
  rig.paint(vm);
  for (int i = 0; i < 500; ++i) {
    put_text(vm, 20, 1, "output line " + std::to_string(i), 0x07);
    vm.scroll_up(2, 20, 0x07);
  }
  rig.paint(vm);
  EXPECT_TRUE(shows(rig.term, vm));
  // The two windows overlap and take turns, so neighbouring scrolls never have the same rows.
  for (int i = 0; i < 300; ++i) {
    put_text(vm, 20, 1, "left " + std::to_string(i), 0x07);
    vm.scroll_up(2, 20, 0x07);
    put_text(vm, 21, 1, "right " + std::to_string(i), 0x0E);
    vm.scroll_up(3, 21, 0x07);
  }
  rig.paint(vm);
  EXPECT_TRUE(shows(rig.term, vm));
  EXPECT_EQ(rig.paint(vm), "");
}

}  // namespace
}  // namespace qm

// A terminal of another size than the screen: clipped with a notice when
// smaller, drawn top left when bigger, repainted when the size changes.
#include "platform/painting/painter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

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

TEST(Painter, SmallerTerminalIsClipped) {
  Rig rig(20, 60);
  VideoMemory vm = settings_screen();
  for (int r = 1; r <= 25; ++r) put_text(vm, r, 50, "0123456789012345678901234567890", 0x0A);
  show_cursor_at(vm, 24, 75);
  rig.paint(vm);
  EXPECT_TRUE(shows(rig.term, vm, rig.painter));
  EXPECT_TRUE(cursor_matches(rig.term, vm));
  EXPECT_EQ(rig.term.lines_pushed(), 0);
  vm.scroll_up(2, 24, 0x07);
  vm.at(20, 60) = Cell{'!', 0x0C};
  vm.at(21, 1) = Cell{'?', 0x0C};
  rig.paint(vm);
  EXPECT_TRUE(shows(rig.term, vm, rig.painter));
  EXPECT_EQ(rig.term.lines_pushed(), 0);
  EXPECT_EQ(rig.paint(vm), "");
  // Over the last rows it has: the size needed and the size it has.
  auto text_of = [&](int row) {
    std::string text;
    for (int c = 1; c <= 20; ++c) text += static_cast<char>(rig.term.cell(row, c).character);
    return text;
  };
  EXPECT_EQ(text_of(18), " Terminal too small ");
  EXPECT_EQ(text_of(19), " needs 80x24        ");
  EXPECT_EQ(text_of(20), " now 60x20          ");
  EXPECT_TRUE(rig.painter.too_small());
}

// Large enough again: everything is repainted from the video memory, the
// notice has gone. 80x24 is large enough (row 25 is not shown).
TEST(Painter, EnlargedTerminalLosesTheNotice) {
  Rig rig(20, 60);
  VideoMemory vm = settings_screen();
  rig.paint(vm);
  for (auto [rows, cols] : {std::pair{24, 80}, std::pair{25, 80}}) {
    rig.term.resize(rows, cols);
    rig.painter.set_terminal_size(rows, cols);
    EXPECT_FALSE(rig.painter.too_small());
    rig.paint(vm);
    EXPECT_TRUE(shows(rig.term, vm)) << rows << "x" << cols;
  }
}

TEST(Painter, BiggerTerminalDrawsTopLeft) {
  Rig rig(30, 100);
  rig.term.feed("old prompt text");
  rig.term.feed("\x1b[28;90Hleftover");
  VideoMemory vm = settings_screen();
  rig.paint(vm);
  EXPECT_TRUE(shows(rig.term, vm));
  for (int c = 81; c <= 100; ++c) EXPECT_EQ(rig.term.cell(1, c).character, U' ');
  EXPECT_EQ(rig.term.cell(28, 90).character, U' ');
  vm.scroll_up(2, 20, 0x07);
  put_text(vm, 1, 70, "0123456789", 0x0E);
  rig.paint(vm);
  EXPECT_TRUE(shows(rig.term, vm));
}

TEST(Painter, ResizeInvalidates) {
  Painter painter;
  VideoMemory vm = settings_screen();
  std::string out;
  painter.paint(vm, out);
  out.clear();
  painter.set_terminal_size(25, 80);
  painter.paint(vm, out);
  EXPECT_EQ(out, "");
  painter.set_terminal_size(30, 90);
  painter.paint(vm, out);
  EXPECT_NE(out.find("\x1b[H\x1b[J"), std::string::npos);
}

}  // namespace
}  // namespace qm

// The cursor: its shape and visibility on each kind of terminal, and what
// the painter leaves when it hands the terminal back.
#include "platform/painting/painter.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "painter_fixtures.h"
#include "readable_bytes.h"
#include "platform/terminal/terminal_questions.h"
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

TEST(Painter, CursorShapeAndVisibility) {
  Rig rig;
  VideoMemory vm = settings_screen();
  show_cursor_at(vm, 10, 31);
  std::string out = rig.paint(vm);
  EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
  EXPECT_NE(out.find("\x1b[3 q"), std::string::npos);
  EXPECT_TRUE(cursor_matches(rig.term, vm));
  vm.cursor_shape = CursorShape::insert;
  EXPECT_EQ(rig.paint(vm), "\x1b[1 q");
  EXPECT_TRUE(cursor_matches(rig.term, vm));
  vm.cursor_visible = false;
  EXPECT_EQ(rig.paint(vm), "\x1b[?25l");
  EXPECT_TRUE(cursor_matches(rig.term, vm));
  vm.cursor_visible = true;
  EXPECT_EQ(rig.paint(vm), "\x1b[?25h");
  EXPECT_TRUE(cursor_matches(rig.term, vm));
  vm.cursor_row = 11;
  vm.cursor_column = 1;
  EXPECT_EQ(rig.paint(vm), "\r\n");
  EXPECT_TRUE(cursor_matches(rig.term, vm));
}

TEST(Painter, HandBackAndEmergencyRestore) {
  VideoMemory vm = settings_screen();
  vm.cursor_row = 9;
  vm.cursor_column = 1;
  EXPECT_EQ(Painter().hand_back(vm), "\x1b[0m\x1b[r\x1b[9H\x1b[?25h");
  vm.cursor_row = 14;
  vm.cursor_column = 5;
  EXPECT_EQ(Painter().hand_back(vm), "\x1b[0m\x1b[r\x1b[14;5H\x1b[?25h");
  EXPECT_EQ(Painter().emergency_restore(), "\x1b[r\x1b[0m\x1b[?25h");

  Rig rig;
  rig.paint(vm);
  vm.scroll_up(2, 20, 0x07);
  rig.paint(vm);
  rig.term.feed(rig.painter.hand_back(vm));
  EXPECT_TRUE(rig.term.cursor_visible());
  EXPECT_EQ(rig.term.cursor_row(), 14);
  EXPECT_EQ(rig.term.cursor_column(), 5);
  EXPECT_TRUE(shows(rig.term, vm));
  // The scroll region is reset: a line feed at the bottom scrolls the screen.
  rig.term.feed("\x1b[25H\n");
  EXPECT_EQ(rig.term.lines_pushed(), 1);
}

// On a light terminal: the cursor's colour is set with the first paint and
// again after the terminal was handed back and taken again, and put back by
// every end, the emergency restore included; the normal end gives the blank
// rows below the lowest row in use back to the terminal's own colours, with
// or without colour erase, and leaves the rows in use as they are. Where the
// background is not light nothing of this is sent.
TEST(Painter, LightTerminalCursorColourAndRowsGivenBack) {
  constexpr std::string_view kSet = "\x1b]12;rgb:aaaa/aaaa/aaaa\x1b\\";
  constexpr std::string_view kBack = "\x1b]12;rgb:0000/0000/0000\x1b\\";
  for (const bool colour_erase : {true, false})
    for (const bool light : {true, false}) {
      SCOPED_TRACE(std::string(colour_erase ? "colour erase" : "no colour erase") +
                   (light ? ", light" : ", not light"));
      TerminalCaps caps;
      caps.back_colour_erase = colour_erase;
      if (light) {
        caps.default_background_light = true;
        caps.cursor_colour = kSet;
        caps.cursor_colour_back = kBack;
      }
      Rig rig(25, 80, caps);
      VideoMemory vm = settings_screen();
      put_text(vm, 17, 1, "the last line", 0x0D);
      show_cursor_at(vm, 18, 1);
      const std::string first = rig.paint(vm);
      EXPECT_EQ(first.find(kSet) != std::string::npos, light) << testing::readable(first);
      put_text(vm, 17, 1, "The last line", 0x0D);
      EXPECT_EQ(rig.paint(vm).find(kSet), std::string::npos);
      rig.painter.keypad_mode_dropped();
      EXPECT_EQ(rig.paint(vm).find(kSet) != std::string::npos, light);

      const std::string end = rig.painter.hand_back(vm);
      EXPECT_EQ(end.find(kBack) != std::string::npos, light) << testing::readable(end);
      EXPECT_EQ(end.find("\x1b[18H\x1b[J") != std::string::npos, light) << testing::readable(end);
      const std::string outside = rig.painter.hand_back(vm, Painter::EndCursor::below_screen);
      EXPECT_EQ(outside.find("\x1b[J"), std::string::npos) << testing::readable(outside);
      EXPECT_EQ(outside.find(kBack) != std::string::npos, light);
      EXPECT_EQ(rig.painter.emergency_restore(vm).find(kBack) != std::string::npos, light);

      rig.term.feed(end);
      EXPECT_TRUE(rig.term.cursor_visible());
      EXPECT_EQ(rig.term.cursor_row(), 18);
      EXPECT_EQ(rig.term.cursor_column(), 1);
      if (!light) {
        EXPECT_TRUE(shows(rig.term, vm, rig.painter));
        continue;
      }
      for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
          const testing::VtermScreen::Cell got = rig.term.cell(row, column);
          const Cell want = vm.at(row, column);
          if (row >= 18) {
            EXPECT_EQ(got.background, -1) << row << "," << column;
          } else {
            EXPECT_EQ(got.character, cp437_to_unicode(want.character)) << row << "," << column;
            EXPECT_EQ(got.background, testing::rendition_of(want.attribute, caps).background)
                << row << "," << column;
          }
        }
    }
}

// The Linux console sets its cursor size with its own sequence; other
// terminals without DECSCUSR get none at all. The hand-back leaves the
// cursor shown; its shape is put back by the terminal's questions.
TEST(Painter, CursorShapeOnEachTerminal) {
  struct Case {
    TerminalCaps caps;
    const char* normal;
    const char* insert;
    const char* at_end;
  } cases[] = {
      {TerminalCaps::xterm(), "\x1b[3 q", "\x1b[1 q", "\x1b[0 q"},
      {eight_colour_caps(), "\x1b[?2c", "\x1b[?4c", "\x1b[?0c"},
      {monochrome_caps(), "", "", ""},
  };
  for (const Case& c : cases) {
    Painter painter(c.caps);
    VideoMemory vm = settings_screen();
    vm.cursor_visible = true;
    std::string out;
    painter.paint(vm, out);
    EXPECT_TRUE(std::string_view(out).ends_with(c.caps.show_cursor + c.normal)) << out;
    vm.cursor_shape = CursorShape::insert;
    out.clear();
    painter.paint(vm, out);
    EXPECT_EQ(out, c.insert);
    std::string end = painter.hand_back(vm);
    EXPECT_TRUE(std::string_view(end).ends_with(c.caps.show_cursor)) << end;
    TerminalQuestions().append_put_back(c.caps, end);
    EXPECT_TRUE(std::string_view(end).ends_with(c.caps.show_cursor + c.at_end));
  }
}

}  // namespace
}  // namespace qm

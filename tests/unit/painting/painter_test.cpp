// The painter's diff of the video memory against what the terminal shows:
// the first paint, what a change sends, bells, repaints; and random screens
// on each kind of terminal, checked cell for cell.
#include "platform/painting/painter.h"

#include <gtest/gtest.h>

#include <random>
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

using testing::bare_caps;
using testing::eight_colour_caps;
using testing::monochrome_caps;
using testing::only_controls_of;
using testing::VtermScreen;
using testing::dark_without_colour_erase_caps;
using testing::emulated_for;
using testing::without_colour_erase_caps;

struct TerminalKind {
  const char* name;
  TerminalCaps caps;
};

const TerminalKind kTerminalKinds[] = {
    {"xterm", TerminalCaps::xterm()},
    {"eight colours", eight_colour_caps()},
    {"no colour erase", without_colour_erase_caps()},
    {"no colour erase, dark", dark_without_colour_erase_caps()},
    {"eight colours, no colour erase, dark", [] {
       TerminalCaps caps = without_colour_erase_caps();
       caps.default_background_black = true;
       return caps;
     }()},
    {"monochrome", monochrome_caps()},
    {"bare", bare_caps()},
};

// Random screens, changes and scrolls: after every paint the terminal shows
// the video memory. Also with every LF turned into CR LF (ONLCR).
void random_run(int rows, int cols, bool onlcr, unsigned seed,
                const TerminalCaps& caps = TerminalCaps::xterm()) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Painter painter(caps);
  painter.set_terminal_size(rows, cols);
  VtermScreen term(rows, cols, emulated_for(caps));
  VideoMemory vm;
  vm.drawn = true;
  static constexpr uint8_t kAttributes[] = {0x07, 0x07, 0x07, 0x1F, 0x0E, 0x0C, 0x03, 0x8F, 0x70};
  for (int step = 0; step < 60; ++step) {
    int changes = pick(0, 3) == 0 ? pick(0, 2000) : pick(0, 30);
    for (int i = 0; i < changes; ++i) {
      uint8_t attribute = pick(0, 4) == 0 ? static_cast<uint8_t>(pick(0, 255))
                                          : kAttributes[pick(0, 8)];
      uint8_t character = pick(0, 2) == 0 ? static_cast<uint8_t>(pick(0, 255))
                                          : static_cast<uint8_t>(pick(0x20, 0x7E));
      vm.at(pick(1, 25), pick(1, 80)) = Cell{character, attribute};
    }
    int scrolls = pick(0, 2) == 0 ? pick(0, 6) : 0;
    for (int i = 0; i < scrolls; ++i) {
      int top = pick(0, 1) ? 2 : pick(1, 25);
      int bottom = pick(0, 1) ? 20 : pick(top, 25);
      if (bottom < top) bottom = top;
      vm.scroll_up(top, bottom, kAttributes[pick(0, 8)]);
      if (pick(0, 1)) put_text(vm, bottom, 1, "scrolled in", kAttributes[pick(0, 8)]);
    }
    vm.cursor_visible = pick(0, 2) != 0;
    vm.cursor_shape = pick(0, 1) ? CursorShape::insert : CursorShape::normal;
    vm.cursor_row = pick(1, 25);
    vm.cursor_column = pick(1, 80);
    if (pick(0, 20) == 0) {
      term.feed("\x1b[31mnoise\x1b[3;7r\x1b[H");
      painter.invalidate();
    }
    std::string out;
    painter.paint(vm, out);
    if (onlcr) {
      std::string translated;
      for (char ch : out) {
        if (ch == '\n') translated += '\r';
        translated += ch;
      }
      out = translated;
    }
    ASSERT_TRUE(only_controls_of(caps, out)) << "step " << step << " seed " << seed;
    term.feed(out);
    ASSERT_TRUE(shows(term, vm, painter)) << "step " << step << " seed " << seed;
    ASSERT_TRUE(cursor_matches(term, vm, caps)) << "step " << step << " seed " << seed;
    std::string again;
    painter.paint(vm, again);
    ASSERT_EQ(again, "") << "step " << step;
  }
}

TEST(Painter, SettingsScreenFirstPaint) {
  Rig rig;
  VideoMemory vm = settings_screen();
  std::string out = rig.paint(vm);
  EXPECT_TRUE(shows(rig.term, vm));
  EXPECT_TRUE(cursor_matches(rig.term, vm));
  EXPECT_LE(out.size(), 450u);
  EXPECT_EQ(rig.term.lines_pushed(), 0);
  // Starts by clearing with the colours of the blanks, scroll region reset.
  EXPECT_EQ(out.rfind("\x1b[?25l\x1b[0;37;40m\x1b[r\x1b[H\x1b[J", 0), 0u) << out;
}

TEST(Painter, TheComparisonSeesADifference) {
  Rig rig;
  VideoMemory vm = settings_screen();
  rig.paint(vm);
  ASSERT_TRUE(shows(rig.term, vm));
  rig.term.feed("\x1b[7;29HZ");
  EXPECT_FALSE(shows(rig.term, vm));
  rig.term.feed("\x1b[7;29H\x1b[91;40;5mC");
  EXPECT_FALSE(shows(rig.term, vm));
  rig.term.feed("\x1b[7;29H\x1b[25;31;40mC");
  EXPECT_FALSE(shows(rig.term, vm));
  rig.term.feed("\x1b[7;29H\x1b[91;40mC");
  EXPECT_TRUE(shows(rig.term, vm));
}

TEST(Painter, SecondPaintWithoutChangeSendsNothing) {
  Rig rig;
  VideoMemory vm = settings_screen();
  rig.paint(vm);
  EXPECT_EQ(rig.paint(vm), "");
  show_cursor_at(vm, 10, 33);
  EXPECT_NE(rig.paint(vm), "");
  EXPECT_TRUE(cursor_matches(rig.term, vm));
  EXPECT_EQ(rig.paint(vm), "");
  EXPECT_EQ(rig.paint(vm), "");
}

TEST(Painter, NothingBeforeTheFirstDrawingButBells) {
  Rig rig;
  rig.term.feed("prompt$ ");
  VideoMemory vm;
  EXPECT_EQ(rig.paint(vm), "");
  vm.ring_bell();
  vm.ring_bell();
  EXPECT_EQ(rig.paint(vm), "\a\a");
  EXPECT_EQ(vm.pending_bells, 0);
  EXPECT_EQ(rig.term.bells(), 2);
  EXPECT_EQ(rig.term.cell(1, 1).character, U'p');
}

TEST(Painter, BellsAfterDrawing) {
  Rig rig;
  VideoMemory vm = settings_screen();
  rig.paint(vm);
  vm.ring_bell();
  EXPECT_EQ(rig.paint(vm), "\a");
  EXPECT_EQ(vm.pending_bells, 0);
  EXPECT_EQ(rig.term.bells(), 1);
}

TEST(Painter, FewChanges) {
  Rig rig;
  VideoMemory vm = settings_screen();
  rig.paint(vm);
  put_text(vm, 10, 1, "Does this look correct? (Y/N):", 0x0B);
  vm.at(5, 40) = Cell{'X', 0x4E};
  vm.at(25, 80) = Cell{0xDB, 0x0A};
  vm.at(2, 1) = Cell{0x00, 0x07};  // 00h shows as the blank it replaces
  show_cursor_at(vm, 10, 32);
  std::string out = rig.paint(vm);
  EXPECT_TRUE(shows(rig.term, vm));
  EXPECT_TRUE(cursor_matches(rig.term, vm));
  EXPECT_LT(out.size(), 110u) << out;
  EXPECT_EQ(rig.term.lines_pushed(), 0);
  EXPECT_EQ(rig.paint(vm), "");
}

// A key costs its character, also where erases leave the terminal's own
// colours: the blank the cursor moves onto is not written again for the
// cursor's colour.
TEST(Painter, TypingOneCharacter) {
  for (const TerminalKind& kind : kTerminalKinds) {
    if (kind.caps.colours == ColourMode::none || !kind.caps.erase_line) continue;
    SCOPED_TRACE(kind.name);
    Rig rig(25, 80, kind.caps);
    VideoMemory vm = settings_screen();
    put_text(vm, 10, 1, "Does this look correct? (Y/N): ", 0x0B);
    show_cursor_at(vm, 10, 32);
    rig.paint(vm);
    vm.at(10, 32) = Cell{'y', 0x0B};
    vm.cursor_column = 33;
    std::string out = rig.paint(vm);
    EXPECT_EQ(out, "y");
    EXPECT_TRUE(shows(rig.term, vm, rig.painter));
    EXPECT_TRUE(cursor_matches(rig.term, vm, kind.caps));
    // Backspace: the blank back and the cursor one left.
    vm.at(10, 32) = Cell{' ', 0x0B};
    vm.cursor_column = 32;
    out = rig.paint(vm);
    EXPECT_EQ(out, "\b \b");
    EXPECT_TRUE(shows(rig.term, vm, rig.painter));
    EXPECT_TRUE(cursor_matches(rig.term, vm, kind.caps));
  }
}

TEST(Painter, EveryByteOnScreen) {
  Rig rig;
  VideoMemory vm;
  vm.fill_rows(1, 25, Cell{0x20, 0x07});
  for (int b = 0; b < 256; ++b) vm.at(3 + b / 64, 9 + b % 64) = Cell{static_cast<uint8_t>(b), 0x1E};
  show_cursor_at(vm, 12, 40);
  rig.paint(vm);
  EXPECT_TRUE(shows(rig.term, vm));
  EXPECT_TRUE(cursor_matches(rig.term, vm));
  EXPECT_EQ(rig.term.bells(), 0);
  EXPECT_EQ(rig.term.lines_pushed(), 0);
  // The same bytes over the whole screen, the last cell included.
  for (int i = 0; i < kScreenRows * kScreenColumns; ++i)
    vm.cells[i] = Cell{static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i % 128)};
  vm.cursor_row = 25;
  vm.cursor_column = 80;
  rig.paint(vm);
  EXPECT_TRUE(shows(rig.term, vm));
  EXPECT_TRUE(cursor_matches(rig.term, vm));
  EXPECT_EQ(rig.term.bells(), 0);
  EXPECT_EQ(rig.term.lines_pushed(), 0);
  EXPECT_EQ(rig.paint(vm), "");
}

TEST(Painter, FullLastRowDoesNotScroll) {
  Rig rig;
  VideoMemory vm;
  vm.fill_rows(1, 25, Cell{'#', 0x1F});
  vm.cursor_visible = false;
  rig.paint(vm);
  EXPECT_TRUE(shows(rig.term, vm));
  EXPECT_EQ(rig.term.lines_pushed(), 0);
  vm.at(25, 80) = Cell{'$', 0x2E};
  vm.at(1, 1) = Cell{'%', 0x2E};
  rig.paint(vm);
  EXPECT_TRUE(shows(rig.term, vm));
  EXPECT_EQ(rig.term.lines_pushed(), 0);
}

TEST(Painter, InvalidateRepaintsEverything) {
  Rig rig;
  VideoMemory vm = settings_screen();
  rig.paint(vm);
  rig.term.feed("\x1b[1;31mgarbage\x1b[5;5Hmore\x1b[?25h\x1b[2;10r");
  rig.painter.invalidate();
  std::string out = rig.paint(vm);
  EXPECT_FALSE(out.empty());
  EXPECT_TRUE(shows(rig.term, vm));
  EXPECT_TRUE(cursor_matches(rig.term, vm));
  // The scroll region left by the garbage was reset: a new row scrolls right.
  vm.scroll_up(2, 20, 0x07);
  rig.paint(vm);
  EXPECT_TRUE(shows(rig.term, vm));
  EXPECT_EQ(rig.paint(vm), "");
}

// The lines the shell left on the screen, down to the cursor's row, are
// pushed into the scrollback before the first clearing (below the cursor
// there is normally nothing).
TEST(Painter, FirstClearingKeepsTheScreenLines) {
  for (int cursor_row : {1, 12, 25}) {
    Rig rig;
    for (int line = 1; line <= 25; ++line)
      rig.term.feed("\x1b[" + std::to_string(line) + "Hline " + std::to_string(line));
    rig.term.feed("\x1b[" + std::to_string(cursor_row) + ";9H");
    rig.painter.keep_screen_lines();
    VideoMemory vm = settings_screen();
    std::string out = rig.paint(vm);
    EXPECT_EQ(rig.term.lines_pushed(), cursor_row);
    EXPECT_TRUE(shows(rig.term, vm));
    EXPECT_EQ(out.find(std::string(25, '\n')), out.find('\n'));
    // Only once: a later repaint does not push the program's own screen.
    rig.painter.invalidate();
    rig.paint(vm);
    EXPECT_EQ(rig.term.lines_pushed(), cursor_row);
  }
}

TEST(Painter, RandomScreens) {
  for (unsigned seed = 1; seed <= 20; ++seed) random_run(25, 80, false, seed);
}

TEST(Painter, RandomScreensWithOnlcr) {
  for (unsigned seed = 21; seed <= 30; ++seed) random_run(25, 80, true, seed);
}

TEST(Painter, RandomScreensOnOtherSizes) {
  random_run(24, 80, false, 41);
  random_run(25, 79, false, 42);
  random_run(10, 30, false, 43);
  random_run(40, 132, false, 44);
  random_run(1, 1, false, 45);
}

// Each kind of terminal, on its own capabilities: the screen is right cell
// for cell (in its rendition), and the bytes use only what it has.
TEST(Painter, RandomScreensOnEveryKindOfTerminal) {
  unsigned seed = 100;
  for (const TerminalKind& kind : kTerminalKinds) {
    SCOPED_TRACE(kind.name);
    for (int i = 0; i < 4; ++i) random_run(25, 80, i == 3, ++seed, kind.caps);
    random_run(20, 60, false, ++seed, kind.caps);
  }
}

}  // namespace
}  // namespace qm

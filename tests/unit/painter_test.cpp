#include "platform/painting/painter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "painter_fixtures.h"
#include "readable_bytes.h"
#include "platform/text/cp437.h"
#include "vterm_screen.h"

namespace qm {
namespace {

using testing::put_text;
using testing::settings_screen;
using testing::show_cursor_at;
using testing::VtermScreen;

// The terminal's indexed colour that shows each PC colour.
constexpr int kShownAs[16] = {
    0,   // black
    4,   // blue
    2,   // green
    6,   // cyan
    1,   // red
    5,   // magenta
    3,   // brown: the terminal's dark yellow
    7,   // light grey
    8,   // dark grey
    12,  // light blue
    10,  // light green
    14,  // light cyan
    9,   // light red
    13,  // light magenta
    11,  // yellow
    15,  // bright white
};
int indexed_colour(int pc) { return kShownAs[pc]; }

// How a terminal with these capabilities shows an attribute: its colours
// (-1 the terminal's default) and attributes.
struct Rendition {
  int foreground, background;
  bool bold, blink, reverse;
  bool operator==(const Rendition&) const = default;
};

Rendition rendition_of(uint8_t attribute, const TerminalCaps& caps) {
  const int fg = attribute & 0x0F, bg = (attribute >> 4) & 0x07;
  const bool blink = (attribute & 0x80) != 0 && !caps.blink.empty();
  const bool bold = fg >= 8 && !caps.bold.empty();
  switch (caps.colours) {
    case ColourMode::sixteen: return {indexed_colour(fg), indexed_colour(bg), false, blink, false};
    case ColourMode::eight: return {indexed_colour(fg & 7), indexed_colour(bg), bold, blink, false};
    case ColourMode::none: break;
  }
  return {-1, -1, bold, blink, bg != 0 && !caps.reverse.empty()};
}

// What of a rendition a glyph without foreground pixels (00h, 20h, FFh)
// shows: its background; in reverse video the foreground colour that takes
// its place, which bold may brighten.
Rendition background_part(Rendition r) {
  constexpr int kNotShown = -3;
  if (r.reverse) return {r.foreground, r.background, r.bold, false, true};
  return {kNotShown, r.background, false, false, false};
}

bool shows_background_only(uint8_t character) {
  return character == 0x00 || character == 0x20 || character == 0xFF;
}

// The emulated terminal shows the video memory cell for cell, in the part of
// it that lies on the terminal, as the painter's terminal renders it, with
// the painter's size notice where it has one. A blank's foreground and
// blink do not show, except under the visible cursor.
::testing::AssertionResult shows(const VtermScreen& term, const VideoMemory& vm,
                                 const Painter& painter = Painter()) {
  int rows = std::min(term.rows(), kScreenRows);
  int cols = std::min(term.columns(), kScreenColumns);
  const int cursor_row = std::clamp(vm.cursor_row, 1, rows);
  const int cursor_col = std::clamp(vm.cursor_column, 1, cols);
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      Cell want = painter.size_notice_at(r, c).value_or(vm.at(r, c));
      VtermScreen::Cell got = term.cell(r, c);
      char32_t glyph = cp437_to_unicode(want.character);
      Rendition expected = rendition_of(want.attribute, painter.caps());
      Rendition seen{got.foreground, got.background, got.bold, got.blink, got.reverse};
      const bool cursor_here = vm.cursor_visible && r == cursor_row && c == cursor_col;
      if (shows_background_only(want.character) && !cursor_here) {
        expected = background_part(expected);
        seen = background_part(seen);
      }
      if (got.character != glyph || got.width != 1 || seen != expected || got.underline) {
        return ::testing::AssertionFailure()
               << "cell (" << r << ", " << c << "): want U+" << std::hex
               << static_cast<uint32_t>(glyph) << std::dec << " fg " << expected.foreground
               << " bg " << expected.background << " bold " << expected.bold << " blink "
               << expected.blink << " reverse " << expected.reverse << ", got U+" << std::hex
               << static_cast<uint32_t>(got.character) << std::dec << " fg " << seen.foreground
               << " bg " << seen.background << " bold " << seen.bold << " blink " << seen.blink
               << " reverse " << seen.reverse << " width " << got.width;
      }
    }
  return ::testing::AssertionSuccess();
}

// The cursor as the video memory has it, as far as the terminal can show
// it: hidden only where it can be hidden, its shape only where DECSCUSR
// sets it.
::testing::AssertionResult cursor_matches(const VtermScreen& term, const VideoMemory& vm,
                                          const TerminalCaps& caps = TerminalCaps::xterm()) {
  if (!vm.cursor_visible) {
    if (term.cursor_visible() && !caps.hide_cursor.empty())
      return ::testing::AssertionFailure() << "cursor shown";
    return ::testing::AssertionSuccess();
  }
  if (caps.shape_control != CursorShapeControl::decscusr) {
    int row = std::clamp(vm.cursor_row, 1, std::min(term.rows(), kScreenRows));
    int col = std::clamp(vm.cursor_column, 1, std::min(term.columns(), kScreenColumns));
    if (!term.cursor_visible() || term.cursor_row() != row || term.cursor_column() != col)
      return ::testing::AssertionFailure()
             << "cursor: want (" << row << ", " << col << "), got (" << term.cursor_row() << ", "
             << term.cursor_column() << ") visible " << term.cursor_visible();
    return ::testing::AssertionSuccess();
  }
  int row = std::clamp(vm.cursor_row, 1, std::min(term.rows(), kScreenRows));
  int col = std::clamp(vm.cursor_column, 1, std::min(term.columns(), kScreenColumns));
  int shape = vm.cursor_shape == CursorShape::insert ? VTERM_PROP_CURSORSHAPE_BLOCK
                                                     : VTERM_PROP_CURSORSHAPE_UNDERLINE;
  if (!term.cursor_visible() || term.cursor_row() != row || term.cursor_column() != col ||
      term.cursor_shape() != shape || !term.cursor_blinking()) {
    return ::testing::AssertionFailure()
           << "cursor: want (" << row << ", " << col << ") shape " << shape << ", got ("
           << term.cursor_row() << ", " << term.cursor_column() << ") visible "
           << term.cursor_visible() << " shape " << term.cursor_shape();
  }
  return ::testing::AssertionSuccess();
}

// A painter and the terminal it paints on.
struct Rig {
  explicit Rig(int rows = 25, int cols = 80, const TerminalCaps& caps = TerminalCaps::xterm())
      : painter(caps), term(rows, cols, {caps.back_colour_erase, !caps.back_colour_erase}) {
    painter.set_terminal_size(rows, cols);
  }
  std::string paint(VideoMemory& vm) {
    std::string out;
    painter.paint(vm, out);
    term.feed(out);
    total += out.size();
    return out;
  }
  Painter painter;
  VtermScreen term;
  std::size_t total = 0;
};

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

TEST(Painter, TypingOneCharacter) {
  Rig rig;
  VideoMemory vm = settings_screen();
  put_text(vm, 10, 1, "Does this look correct? (Y/N): ", 0x0B);
  show_cursor_at(vm, 10, 32);
  rig.paint(vm);
  vm.at(10, 32) = Cell{'y', 0x0B};
  vm.cursor_column = 33;
  std::string out = rig.paint(vm);
  EXPECT_EQ(out, "y");
  EXPECT_TRUE(shows(rig.term, vm));
  EXPECT_TRUE(cursor_matches(rig.term, vm));
  // Backspace: the blank back and the cursor one left.
  vm.at(10, 32) = Cell{' ', 0x0B};
  vm.cursor_column = 32;
  out = rig.paint(vm);
  EXPECT_EQ(out, "\b \b");
  EXPECT_TRUE(shows(rig.term, vm));
  EXPECT_TRUE(cursor_matches(rig.term, vm));
}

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
  EXPECT_EQ(rig.term.lines_pushed(), 0);
  // Again, and with a line written on the new bottom row.
  vm.scroll_up(2, 20, 0x07);
  put_text(vm, 20, 1, "next", 0x07);
  out = rig.paint(vm);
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
  EXPECT_LT(out.size(), 5u * 30u) << out;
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
  EXPECT_EQ(Painter().hand_back(vm), "\x1b[0m\x1b[r\x1b[9H\x1b[?25h\x1b[0 q");
  vm.cursor_row = 14;
  vm.cursor_column = 5;
  EXPECT_EQ(Painter().hand_back(vm), "\x1b[0m\x1b[r\x1b[14;5H\x1b[?25h\x1b[0 q");
  EXPECT_EQ(Painter().emergency_restore(), "\x1b[r\x1b[0m\x1b[?25h\x1b[0 q");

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

// Random screens, changes and scrolls: after every paint the terminal shows
// the video memory. Also with every LF turned into CR LF (ONLCR).
// Capability sets of the kinds of terminal the painter meets, built by hand
// (the terminfo entries they stand for are read in the capabilities' tests).
TerminalCaps eight_colour_caps() {  // the Linux console
  TerminalCaps caps;
  caps.colours = ColourMode::eight;
  for (int i = 8; i < 16; ++i) caps.foreground[i].clear();
  caps.blink_off.clear();
  caps.shape_control = CursorShapeControl::linux_console;
  return caps;
}

TerminalCaps without_colour_erase_caps() {  // GNU screen
  TerminalCaps caps = eight_colour_caps();
  caps.back_colour_erase = false;
  caps.erase_characters = false;
  caps.shape_control = CursorShapeControl::none;
  return caps;
}

TerminalCaps monochrome_caps() {  // a VT220
  TerminalCaps caps;
  caps.colours = ColourMode::none;
  caps.foreground.fill("");
  caps.background.fill("");
  caps.blink_off.clear();
  caps.back_colour_erase = false;
  caps.shape_control = CursorShapeControl::none;
  return caps;
}

// Cursor addressing and a reset, nothing else: no relative moves, no
// region, no erases, no attributes, no cursor controls.
TerminalCaps bare_caps() {
  TerminalCaps caps = monochrome_caps();
  caps.cursor_up = caps.cursor_down = caps.cursor_forward = caps.cursor_back = false;
  caps.backspace_moves_left = caps.line_feed_moves_down = caps.scroll_region = false;
  caps.erase_line = caps.erase_characters = caps.erase_display = false;
  caps.bold.clear();
  caps.blink.clear();
  caps.reverse = "7";
  caps.hide_cursor.clear();
  caps.show_cursor.clear();
  return caps;
}

struct TerminalKind {
  const char* name;
  TerminalCaps caps;
};

const TerminalKind kTerminalKinds[] = {
    {"xterm", TerminalCaps::xterm()},
    {"eight colours", eight_colour_caps()},
    {"no colour erase", without_colour_erase_caps()},
    {"monochrome", monochrome_caps()},
    {"bare", bare_caps()},
};

// Every control the bytes hold is one the capabilities have: a test of the
// painter's side of "only sequences the terminal knows".
::testing::AssertionResult only_controls_of(const TerminalCaps& caps, std::string_view bytes) {
  auto fail = [&](std::size_t at, const char* why) {
    std::string shown;
    for (char c : bytes.substr(at, 16)) shown += c == '\x1b' ? std::string("\\e") : std::string(1, c);
    return ::testing::AssertionFailure() << why << " at " << at << ": " << shown;
  };
  std::vector<std::string> parameters;
  for (const std::string* p : {&caps.reset, &caps.bold, &caps.blink, &caps.reverse, &caps.blink_off})
    parameters.push_back(*p);
  for (const std::string& p : caps.foreground) parameters.push_back(p);
  for (const std::string& p : caps.background) parameters.push_back(p);
  auto known_parameter = [&](std::string_view p) {
    return !p.empty() && std::find(parameters.begin(), parameters.end(), p) != parameters.end();
  };
  for (std::size_t at = 0; at < bytes.size();) {
    const char c = bytes[at];
    if (c == '\b' && !caps.backspace_moves_left) return fail(at, "BS");
    if (c == '\n' && !caps.line_feed_moves_down && caps.scroll_forward != "\n")
      return fail(at, "LF");
    if (c != '\x1b') {
      ++at;
      continue;
    }
    if (bytes.substr(at, kCursorStyleRequest.size()) == kCursorStyleRequest) {
      if (caps.shape_control != CursorShapeControl::decscusr) return fail(at, "DECRQSS");
      at += kCursorStyleRequest.size();
      continue;
    }
    if (at + 1 >= bytes.size() || bytes[at + 1] != '[') return fail(at, "escape");
    std::size_t end = at + 2;
    while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
    if (end >= bytes.size()) return fail(at, "unfinished");
    std::string_view body = bytes.substr(at + 2, end - at - 2);
    std::string_view whole = bytes.substr(at, end - at + 1);
    bool allowed = false;
    switch (bytes[end]) {
      case 'H': allowed = caps.addressable; break;
      case 'A': allowed = caps.cursor_up; break;
      case 'B': allowed = caps.cursor_down; break;
      case 'C': allowed = caps.cursor_forward; break;
      case 'D': allowed = caps.cursor_back; break;
      case 'r': allowed = caps.scroll_region; break;
      case 'J': allowed = caps.erase_display && body.empty(); break;
      case 'K': allowed = caps.erase_line; break;
      case 'X': allowed = caps.erase_characters; break;
      case 'q': allowed = caps.shape_control == CursorShapeControl::decscusr; break;
      case 'c': allowed = caps.shape_control == CursorShapeControl::linux_console; break;
      case 'l': allowed = whole == caps.hide_cursor; break;
      case 'h': allowed = whole == caps.show_cursor; break;
      case 'm': {
        allowed = true;
        std::size_t from = 0;
        if (body.empty()) allowed = caps.has_sgr();
        while (allowed && from < body.size()) {
          std::size_t to = body.find(';', from);
          if (to == std::string_view::npos) to = body.size();
          // 38;5;n and the like stay together: try the longest known run.
          std::size_t best = 0;
          for (std::size_t stop = to; stop <= body.size();) {
            if (known_parameter(body.substr(from, stop - from))) best = stop;
            if (stop == body.size()) break;
            std::size_t next = body.find(';', stop + 1);
            stop = next == std::string_view::npos ? body.size() : next;
          }
          allowed = best != 0;
          from = best + 1;
        }
        break;
      }
      default: break;
    }
    if (!allowed) return fail(at, "control");
    at = end + 1;
  }
  return ::testing::AssertionSuccess();
}

void random_run(int rows, int cols, bool onlcr, unsigned seed,
                const TerminalCaps& caps = TerminalCaps::xterm()) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Painter painter(caps);
  painter.set_terminal_size(rows, cols);
  // Without colour erase the terminal's own background is light, so that a
  // cell left in it shows wrong.
  VtermScreen term(rows, cols, {caps.back_colour_erase, !caps.back_colour_erase});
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

// The first paint asks for the cursor style before it sets one; the end
// puts back the style the terminal reported, or its default.
TEST(Painter, CursorStyleIsAskedOnceAndPutBack) {
  Painter painter;
  painter.ask_cursor_style();
  VideoMemory vm = settings_screen();
  vm.cursor_visible = true;
  std::string out;
  painter.paint(vm, out);
  EXPECT_EQ(out.find(kCursorStyleRequest), 0u);
  EXPECT_TRUE(painter.cursor_style_awaited());
  EXPECT_EQ(painter.hand_back(vm).substr(painter.hand_back(vm).size() - 5), "\x1b[0 q");
  painter.set_original_cursor_style(6);
  EXPECT_FALSE(painter.cursor_style_awaited());
  EXPECT_EQ(painter.hand_back(vm).substr(painter.hand_back(vm).size() - 5), "\x1b[6 q");
  painter.invalidate();
  out.clear();
  painter.paint(vm, out);
  EXPECT_EQ(out.find(kCursorStyleRequest), std::string::npos);

  // Not asked, or no settable style: no request.
  for (const TerminalCaps& caps : {TerminalCaps::xterm(), eight_colour_caps()}) {
    Painter quiet(caps);
    if (caps.shape_control != CursorShapeControl::decscusr) quiet.ask_cursor_style();
    out.clear();
    quiet.paint(vm, out);
    EXPECT_EQ(out.find("\x1bP"), std::string::npos);
    EXPECT_FALSE(quiet.cursor_style_awaited());
  }
}

// The Linux console sets its cursor size with its own sequence; other
// terminals without DECSCUSR get none at all.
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
    EXPECT_TRUE(std::string_view(painter.hand_back(vm)).ends_with(c.caps.show_cursor + c.at_end));
  }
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

// ---------------------------------------------------------------------------
// What a blank shows, erases and the cheaper moves, as exact bytes.

std::string row_of(std::string_view text, std::size_t width = kScreenColumns) {
  std::string row(text);
  row.resize(width, ' ');
  return row;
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

// A row whose tail becomes blank: one erase to the end of the row where
// erased cells take the colour the blanks need (colour erase, or the
// terminal's default colours where those are what they need), else blanks.
TEST(Painter, BlankTailOfARow) {
  struct Case {
    const char* name;
    TerminalCaps caps;
    uint8_t blank;
    bool erased;
    std::size_t most_bytes;  // a move of 8 bytes, a colour change, the erase
  } cases[] = {
      {"colour erase", TerminalCaps::xterm(), 0x07, true, 8 + 3},
      {"colour erase, blue", TerminalCaps::xterm(), 0x17, true, 8 + 5 + 3},
      {"no colour erase", without_colour_erase_caps(), 0x07, false, 8 + 8 + 70},
      {"no colour erase, default colours", monochrome_caps(), 0x07, true, 8 + 3 + 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(25, 80, c.caps);
    VideoMemory vm = settings_screen();
    put_text(vm, 12, 1, row_of("a row of text that reaches the end", 80), 0x07);
    put_text(vm, 12, 60, "more text up to the last column", 0x07);
    rig.paint(vm);
    put_text(vm, 12, 11, std::string(70, ' '), c.blank);
    std::string out = rig.paint(vm);
    EXPECT_TRUE(shows(rig.term, vm, rig.painter));
    EXPECT_EQ(std::string_view(out).ends_with("\x1b[K"), c.erased) << testing::readable(out);
    // The blanks that had text on them: columns 11 to 34 and 60 to 80.
    EXPECT_EQ(std::count(out.begin(), out.end(), ' ') >= 24 + 21, !c.erased)
        << testing::readable(out);
    EXPECT_LE(out.size(), c.most_bytes) << testing::readable(out);
  }
}

// Blanks in the middle of a row: a number of cells erased; the rest of the
// screen blank: one erase for it all.
TEST(Painter, ErasesOfCellsAndOfTheRestOfTheScreen) {
  Rig rig;
  VideoMemory vm = settings_screen();
  for (int r = 12; r <= 25; ++r) put_text(vm, r, 1, row_of("line " + std::to_string(r)), 0x0E);
  put_text(vm, 12, 1, std::string(80, '='), 0x0E);
  rig.paint(vm);

  put_text(vm, 12, 21, std::string(30, ' '), 0x0E);
  EXPECT_EQ(rig.paint(vm), "\x1b[12;21H\x1b[30X");
  EXPECT_TRUE(shows(rig.term, vm));

  for (int r = 13; r <= 25; ++r) put_text(vm, r, 1, std::string(80, ' '), 0x0B);
  EXPECT_EQ(rig.paint(vm), "\r\n\x1b[J");  // from (12, 21), where the erase left it
  EXPECT_TRUE(shows(rig.term, vm));
  EXPECT_EQ(rig.paint(vm), "");
}

// After the last column: a carriage return and line feed to the next row,
// or the next glyph wrapping there by itself; never across the scroll
// region's bottom, and only where the terminal's wrap is deferred.
TEST(Painter, MovesAfterTheLastColumn) {
  Rig rig;
  VideoMemory vm = settings_screen();
  show_cursor_at(vm, 10, 80);
  rig.paint(vm);

  vm.at(10, 80) = Cell{'K', 0x07};
  vm.cursor_row = 11;
  vm.cursor_column = 1;
  EXPECT_EQ(rig.paint(vm), "\x1b[37mK\r\n");
  EXPECT_TRUE(cursor_matches(rig.term, vm));

  vm.cursor_row = 10;
  vm.cursor_column = 80;
  rig.paint(vm);
  vm.at(10, 80) = Cell{'L', 0x07};
  vm.at(11, 1) = Cell{'M', 0x07};
  vm.cursor_row = 11;
  vm.cursor_column = 2;
  EXPECT_EQ(rig.paint(vm), "LM");
  EXPECT_TRUE(shows(rig.term, vm));
  EXPECT_TRUE(cursor_matches(rig.term, vm));

  // The bottom of the scroll region: the wrap would scroll it.
  vm.scroll_up(2, 20, 0x07);
  rig.paint(vm);
  vm.at(20, 80) = Cell{'N', 0x07};
  vm.at(21, 1) = Cell{'O', 0x07};
  vm.cursor_row = 21;
  vm.cursor_column = 2;
  std::string out = rig.paint(vm);
  EXPECT_NE(out.find("\x1b[21H"), std::string::npos) << out;
  EXPECT_TRUE(shows(rig.term, vm));

  // Without a deferred wrap: an absolute move.
  TerminalCaps caps;
  caps.deferred_wrap = false;
  Rig plain(25, 80, caps);
  vm = settings_screen();
  plain.paint(vm);
  vm.at(10, 80) = Cell{'P', 0x07};
  vm.at(11, 1) = Cell{'Q', 0x07};
  out = plain.paint(vm);
  EXPECT_EQ(out, "\x1b[10;80H\x1b[37mP\x1b[11HQ");
  EXPECT_TRUE(shows(plain.term, vm, plain.painter));
}

// Moves weighed by their bytes: line feeds down from column 1, backspaces
// back, and the cells in between written again where they already show
// what they must.
TEST(Painter, CheapestMoves) {
  Rig rig;
  VideoMemory vm = settings_screen();
  show_cursor_at(vm, 12, 1);
  rig.paint(vm);
  vm.at(14, 1) = Cell{'x', 0x07};  // two rows down from column 1
  vm.cursor_row = 14;
  vm.cursor_column = 2;
  EXPECT_EQ(rig.paint(vm), "\n\n\x1b[37mx");
  vm.at(14, 5) = Cell{'y', 0x07};  // over three blanks of another foreground
  vm.at(14, 2) = Cell{0x20, 0x0C};
  vm.at(14, 3) = Cell{0x20, 0x0D};
  vm.cursor_column = 6;
  EXPECT_EQ(rig.paint(vm), "   y");
  vm.cursor_column = 4;
  EXPECT_EQ(rig.paint(vm), "\b\b");
  vm.cursor_column = 1;
  EXPECT_EQ(rig.paint(vm), "\r");
  EXPECT_TRUE(shows(rig.term, vm));
  EXPECT_TRUE(cursor_matches(rig.term, vm));
}

}  // namespace
}  // namespace qm

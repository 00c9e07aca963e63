// Erases and cursor moves as exact bytes: the cheapest move, blank tails,
// erased cells and the rest of the screen, the moves after the last column.
#include "platform/painting/painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "painter_fixtures.h"
#include "readable_bytes.h"
#include "unit/painter_checks.h"

namespace qm {
namespace {

using testing::cursor_matches;
using testing::put_text;
using testing::Rig;
using testing::settings_screen;
using testing::show_cursor_at;
using testing::shows;

using testing::monochrome_caps;
using testing::without_colour_erase_caps;

std::string row_of(std::string_view text, std::size_t width = kScreenColumns) {
  std::string row(text);
  row.resize(width, ' ');
  return row;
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

// A run of one glyph is the glyph and a repeat of it where the terminal
// has one: black blanks where no erase gives them, a row of one letter;
// without it, each cell in turn. The terminal shows the same either way.
TEST(Painter, RunsOfOneGlyphAsTheGlyphAndARepeat) {
  struct Case {
    const char* name;
    bool repeat;
    std::size_t most_bytes;
  } cases[] = {{"repeat", true, 560}, {"no repeat", false, 2200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalCaps caps = without_colour_erase_caps();
    caps.default_background_black = false;
    caps.repeat = c.repeat;
    Rig rig(25, 80, caps);
    VideoMemory vm = settings_screen();
    put_text(vm, 12, 1, std::string(80, '='), 0x0E);
    put_text(vm, 13, 5, std::string(20, 'p'), 0x0F);
    const std::string out = rig.paint(vm);
    EXPECT_TRUE(shows(rig.term, vm, rig.painter));
    EXPECT_TRUE(testing::only_controls_of(caps, out)) << testing::readable(out);
    EXPECT_EQ(out.find("=\x1b[79b") != std::string::npos, c.repeat) << testing::readable(out);
    EXPECT_EQ(out.find("p\x1b[19b") != std::string::npos, c.repeat) << testing::readable(out);
    EXPECT_LE(out.size(), c.most_bytes) << testing::readable(out);
    // Two cells of a glyph cost less one by one; a run up to the column
    // before the last leaves the cursor there, and the last column is
    // written next.
    put_text(vm, 14, 1, "xx", 0x07);
    put_text(vm, 15, 31, std::string(49, 'k'), 0x0F);
    const std::string two = rig.paint(vm);
    EXPECT_TRUE(shows(rig.term, vm, rig.painter));
    EXPECT_NE(two.find("xx"), std::string::npos) << testing::readable(two);
    put_text(vm, 15, 80, "K", 0x0F);
    const std::string last = rig.paint(vm);
    EXPECT_TRUE(shows(rig.term, vm, rig.painter)) << testing::readable(last);
  }
}

// Without colour erase the erased cells take the terminal's own colours in
// any rendition whose blanks show them: in monochrome, bold text erased
// needs no reset first, nor bold again for the text typed next.
TEST(Painter, MonochromeErasesInTheCurrentRenditionWhereItsBlanksShowTheSame) {
  Rig rig(25, 80, monochrome_caps());
  VideoMemory vm = settings_screen();
  vm.cursor_visible = true;
  rig.paint(vm);
  put_text(vm, 10, 31, std::string(40, 'e'), 0x0F);
  vm.cursor_row = 10;
  vm.cursor_column = 71;
  rig.paint(vm);
  put_text(vm, 10, 31, std::string(40, ' '), 0x0F);
  vm.cursor_column = 31;
  const std::string erase = rig.paint(vm);
  EXPECT_TRUE(shows(rig.term, vm, rig.painter));
  EXPECT_EQ(erase, "\x1b[40D\x1b[K") << testing::readable(erase);
  put_text(vm, 10, 31, "p", 0x0F);
  vm.cursor_column = 32;
  const std::string typed = rig.paint(vm);
  EXPECT_TRUE(shows(rig.term, vm, rig.painter));
  EXPECT_EQ(typed, "p") << testing::readable(typed);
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

// The text screen on a headless video memory.
#include <gtest/gtest.h>

#include <string>

#include "console/errors.h"
#include "console/text_screen.h"
#include "fake_platform.h"

namespace qm {
namespace {

using testing::FakePlatform;

// Gives each test a fresh fake platform and a screen that draws into its video memory. Tests act
// through the screen and then compare cells, cursor and redirected output in the fake, or change
// the fake directly to set up a state the screen did not make. Rows and columns count from 1.
class TextScreenTest : public ::testing::Test {
 protected:
  // Has to stand before the screen, which is built on it: members are constructed in the order of
  // declaration.
  FakePlatform fake;
  TextScreen screen{fake};

  void SetUp() override { screen.clear_window(); }
  std::string row(int r, int first = 1, int last = 80) { return fake.row_text(r, first, last); }
  void expect_cursor(int r, int c) {
    EXPECT_EQ(screen.cursor_row(), r);
    EXPECT_EQ(screen.cursor_column(), c);
  }
  // Writes the cells directly, row 25 included, without moving the cursor. The filler then shows
  // which cells a later call really changed.
  void fill_screen_with(char c) {
    for (auto& cell : fake.memory.cells) cell = Cell{static_cast<uint8_t>(c), 0x07};
  }
  // Gives the number of the error raised by the call, or 0 if there was none.
  int raised(auto&& f) { return testing::error_raised_by(f); }
};

TEST_F(TextScreenTest, TitleLineFillsRowOneWithoutAnEmptyRowAfterIt) {
  screen.move_cursor(1, 1);
  screen.set_colors(kBrightWhite, kBlue, kRed);
  // The text ends in column 80 with the wrap still pending. The line end must use up that wrap;
  // doing both would leave row 2 empty and the cursor on row 3.
  screen.write_line(std::string(80, 'T'));
  EXPECT_EQ(row(1), std::string(80, 'T'));
  // The background goes into the high four bits and the foreground into the low four: blue 1 and
  // bright white 15 give 0x1F.
  EXPECT_EQ(fake.memory.at(1, 80).attribute, 0x1F);
  expect_cursor(2, 1);
  fake.memory.at(2, 5).character = 'x';
  screen.write_line("");
  EXPECT_EQ(fake.memory.at(2, 5).character, 'x');  // an empty line changes no cell
  expect_cursor(3, 1);
}

TEST_F(TextScreenTest, WritingColumn80LeavesTheWrapPending) {
  screen.move_cursor(3, 79);
  screen.write_text("ab");
  // Column 81 is how the screen reports a pending wrap. The move to row 4 happens only when the
  // next character is written.
  expect_cursor(3, 81);
  // The video memory holds the pending wrap; its cursor shows in column 80.
  EXPECT_EQ(fake.memory.cursor_row, 3);
  EXPECT_EQ(fake.memory.cursor_column, 80);
  EXPECT_TRUE(fake.memory.cursor_wrap_pending);
  screen.write_text("c");
  EXPECT_EQ(fake.memory.at(4, 1).character, 'c');
  expect_cursor(4, 2);
  EXPECT_FALSE(fake.memory.cursor_wrap_pending);
}

TEST_F(TextScreenTest, ConsoleOutputGoesOnFromTheShownCursorNotAPendingWrap) {
  screen.move_cursor(3, 80);
  screen.write_text("a");
  screen.write_to_console("b");
  // The "b" replaces the "a" in column 80, as console output knows nothing of the screen's pending
  // wrap.
  EXPECT_EQ(fake.memory.at(3, 80).character, 'b');
  EXPECT_EQ(fake.memory.at(4, 1).character, ' ');
  screen.move_cursor(5, 80);
  screen.write_text("a");
  screen.take_console_cursor();  // a command that wrote nothing
  expect_cursor(5, 80);
}

// From column 29, 52 characters end exactly in column 80 and stay on the row. With 53 the last
// would fall in column 81, so the whole text moves to row 6 instead of being split, and row 5
// stays blank.
TEST_F(TextScreenTest, FitRuleAtColumn29) {
  struct Case { size_t length; int text_row; int text_column; int end_row; };
  for (Case c : {Case{52, 5, 29, 6}, Case{53, 6, 1, 7}}) {
    screen.clear_window();
    screen.move_cursor(5, 29);
    screen.write_line(std::string(c.length, 'v'));
    EXPECT_EQ(fake.memory.at(c.text_row, c.text_column).character, 'v') << c.length;
    EXPECT_EQ(fake.memory.at(5, 29).character, c.length == 52 ? 'v' : ' ') << c.length;
    expect_cursor(c.end_row, 1);
  }
}

TEST_F(TextScreenTest, LongTextWrapsOntoTheNextRow) {
  screen.move_cursor(1, 1);
  screen.write_text(std::string(100, 'z'));
  EXPECT_EQ(row(1), std::string(80, 'z'));
  EXPECT_EQ(row(2, 1, 21), std::string(20, 'z') + " ");
  expect_cursor(2, 21);
}

// Zones start every 14 columns: 1, 15, 29, 43, 57. Ten characters from column 29 stop at 38 and
// step to 43. Fourteen end right before 43, and the step then goes on to 57 so that texts stay
// apart. Twenty-eight reach 57, and as the next start, 71, leaves less than a full zone, the
// cursor goes to a new row.
TEST_F(TextScreenTest, ZoneStep) {
  struct Case { size_t length; int column_after; int row_after; };
  const Case cases[] = {{0, 43, 5}, {10, 43, 5}, {14, 57, 5}, {27, 57, 5}, {28, 1, 6}, {40, 1, 6}};
  for (const Case& c : cases) {
    screen.clear_window();
    fill_screen_with('#');
    screen.move_cursor(5, 29);
    screen.write_zoned(std::string(c.length, 'v'));
    EXPECT_EQ(screen.cursor_column(), c.column_after) << c.length;
    EXPECT_EQ(screen.cursor_row(), c.row_after) << c.length;
    if (c.row_after == 5) {
      // The stepped-over columns must hold blanks, not the old filler: 14 characters stepping to
      // column 57 leave 57 - 29 - 14 = 14 of them.
      std::string blanks(static_cast<size_t>(c.column_after - 29) - c.length, ' ');
      EXPECT_EQ(row(5, 29, c.column_after - 1), std::string(c.length, 'v') + blanks);
    }
  }
}

TEST_F(TextScreenTest, ScrollingTheWindowMovesOnlyItsRows) {
  // Marks row 1 with A up to row 25 with Y, so a moved row can be told by its letter.
  for (int r = 1; r <= 25; ++r) fake.memory.at(r, 1).character = static_cast<uint8_t>('A' + r - 1);
  screen.set_text_window(2, 20);
  screen.set_colors(kLightCyan, kBlack, kRed);
  screen.move_cursor(20, 1);
  // Drops earlier scrolls from the record, so the count below covers this one line end.
  fake.memory.scrolls.clear();
  screen.write_line("new");
  EXPECT_EQ(row(19, 1, 3), "new");
  EXPECT_EQ(fake.memory.at(2, 1).character, 'C');
  EXPECT_EQ(row(20), std::string(80, ' '));
  // The row scrolled in takes the current colours: light cyan 11 on black gives 0x0B.
  EXPECT_EQ(fake.memory.at(20, 1).attribute, 0x0B);
  EXPECT_EQ(fake.memory.at(1, 1).character, 'A');
  EXPECT_EQ(fake.memory.at(21, 1).character, 'U');
  EXPECT_EQ(fake.memory.at(25, 1).character, 'Y');
  expect_cursor(20, 1);
  ASSERT_EQ(fake.memory.scrolls.size(), 1u);
  EXPECT_EQ(fake.memory.scrolls[0].top, 2);
  EXPECT_EQ(fake.memory.scrolls[0].bottom, 20);
}

// Row 25 lies outside the window and has no row after it, so leaving it by a line end or by a wrap
// leads to the window's last row.
TEST_F(TextScreenTest, Row25LineEndScrollsTheWindow) {
  screen.set_text_window(2, 20);
  screen.move_cursor(25, 1);
  screen.write_line("x");
  EXPECT_EQ(fake.memory.at(25, 1).character, 'x');
  expect_cursor(20, 1);
  screen.move_cursor(25, 79);
  // write_text does not move a text that is too long for its row, as write_line does. It fills
  // columns 79 and 80 and wraps the "c".
  screen.write_text("abc");
  EXPECT_EQ(fake.memory.at(25, 80).character, 'b');
  EXPECT_EQ(fake.memory.at(20, 1).character, 'c');
  expect_cursor(20, 2);
}

// The rows allowed are those of the window, and row 25 while the function-key line is off; columns
// run from 1 to 80. A refused move raises error 5 and leaves the cursor where it was.
TEST_F(TextScreenTest, MoveCursorChecks) {
  screen.set_text_window(2, 20);
  struct Case { int row, column, error; };
  const Case cases[] = {{1, 1, 5}, {21, 1, 5}, {20, 80, 0}, {5, 81, 5}, {0, 1, 5}, {25, 1, 0},
                        {2, 0, 5}, {-1, 1, 5}};
  for (const Case& c : cases) {
    screen.move_cursor(3, 3);
    EXPECT_EQ(raised([&] { screen.move_cursor(c.row, c.column); }), c.error)
        << c.row << "," << c.column;
    if (c.error != 0) expect_cursor(3, 3);
  }
  screen.toggle_function_key_line();
  EXPECT_EQ(raised([&] { screen.move_cursor(25, 1); }), 5);
}

TEST_F(TextScreenTest, ClearWindowKeepsRowsOutsideTheWindow) {
  fill_screen_with('#');
  screen.set_text_window(2, 20);
  EXPECT_EQ(fake.memory.at(2, 1).character, '#');  // setting the window clears nothing
  expect_cursor(2, 1);
  screen.clear_window();
  EXPECT_EQ(row(1), std::string(80, '#'));
  for (int r = 2; r <= 20; ++r) EXPECT_EQ(row(r), std::string(80, ' ')) << r;
  for (int r = 21; r <= 24; ++r) EXPECT_EQ(row(r), std::string(80, '#')) << r;
  // Row 25 is cleared along with the window although it lies outside it, unlike rows 21 to 24.
  EXPECT_EQ(row(25), std::string(80, ' '));
  expect_cursor(2, 1);
}

// The top must be at least 1 and not below the bottom, and the bottom at most 25, or 24 while the
// function-key line holds row 25. A refused call keeps the old window.
TEST_F(TextScreenTest, SetTextWindowChecks) {
  struct Case { int top, bottom, error; };
  for (Case c : {Case{0, 20, 5}, Case{21, 20, 5}, Case{1, 26, 5}, Case{1, 25, 0}, Case{2, 20, 0}}) {
    screen.set_text_window(3, 10);
    EXPECT_EQ(raised([&] { screen.set_text_window(c.top, c.bottom); }), c.error);
    if (c.error != 0) {
      EXPECT_EQ(screen.window_top(), 3);
      EXPECT_EQ(screen.window_bottom(), 10);
    }
  }
  screen.set_text_window(1, 24);
  screen.toggle_function_key_line();
  EXPECT_EQ(raised([&] { screen.set_text_window(1, 25); }), 5);
}

// Foregrounds run from 0 to 31, backgrounds and borders from 0 to 15. A foreground of 16 or more
// sets the top bit, so 31 on 0 gives 0x80 + 15 = 0x8F. Just three bits of the background are kept,
// so 9 counts as 1 and gives 0x17 with foreground 7.
TEST_F(TextScreenTest, ColoursAndTheirChecks) {
  struct Case { int fg, bg, border, error, attribute; };
  const Case cases[] = {{15, 1, 4, 0, 0x1F}, {11, 0, 4, 0, 0x0B}, {13, 1, 4, 0, 0x1D},
                        {31, 0, 0, 0, 0x8F}, {7, 9, 0, 0, 0x17},  {32, 0, 4, 5, -1},
                        {7, 16, 4, 5, -1},   {7, 0, 16, 5, -1},   {-1, 0, 4, 5, -1},
                        {7, 0, -1, 5, -1}};
  for (const Case& c : cases) {
    screen.set_colors(kYellow, kBlack, kRed);
    EXPECT_EQ(raised([&] { screen.set_colors(c.fg, c.bg, c.border); }), c.error);
    // After a refusal the attribute must still be the 0x0E of yellow on black set just before, so
    // one bad value leaves all three colours unchanged.
    EXPECT_EQ(screen.text_attribute(), c.error ? 0x0E : c.attribute) << c.fg << "," << c.bg;
    if (c.error) {
      EXPECT_EQ(screen.colors().foreground, 14);
    }
  }
}

// Tab stops lie every eight columns, at 1, 9, 17 and so on. A tab standing on a stop moves to the
// next one, so column 9 leads to 17.
TEST_F(TextScreenTest, ControlBytes) {
  struct Case { int start_column; std::string text; int end_column; };
  const Case cases[] = {{1, "\t", 9}, {8, "\t", 9}, {9, "\t", 17}, {5, "\x08", 6}};
  for (const Case& c : cases) {
    screen.move_cursor(3, c.start_column);
    screen.write_text(c.text);
    EXPECT_EQ(screen.cursor_column(), c.end_column) << c.start_column;
  }
  EXPECT_EQ(fake.memory.at(3, 5).character, 0x08);  // 08h is a glyph
  screen.move_cursor(3, 80);
  // The "x" in column 80 leaves a wrap pending. The tab carries it out first and then counts from
  // column 1 of row 4, ending in column 9.
  screen.write_text("x\t");
  expect_cursor(4, 9);
}

TEST_F(TextScreenTest, BellBeforeATextRingsOnceAndTakesNoCell) {
  screen.move_cursor(13, 1);
  screen.write_line("\aAll Done!");
  EXPECT_EQ(fake.memory.pending_bells, 1);
  EXPECT_EQ(row(13, 1, 9), "All Done!");
  expect_cursor(14, 1);
}

TEST_F(TextScreenTest, ALineOverItsRowBlanksTheRestOfTheRowOnTheScreenOnly) {
  fill_screen_with('x');
  screen.move_cursor(13, 1);
  screen.write_line_over_row("\aAll Done!");
  // The bell takes no column, so the text is 9 characters long and 71 blanks fill the row.
  EXPECT_EQ(row(13), "All Done!" + std::string(71, ' '));
  EXPECT_EQ(row(14, 1, 1), "x");
  expect_cursor(14, 1);

  screen.set_output_redirected(true);
  screen.write_line_over_row("\aCopy failed for 7 of 7 files.");
  // Redirected output keeps the bell byte and the line end but gets no padding blanks.
  EXPECT_EQ(fake.standard_output, "\aCopy failed for 7 of 7 files.\r\n");
}

TEST_F(TextScreenTest, BlankingTheRestOfARowLeavesTheCursorAndRedirectedOutputAlone) {
  fill_screen_with('x');
  screen.move_cursor(12, 5);
  screen.blank_rest_of_row();
  EXPECT_EQ(row(12), "xxxx" + std::string(76, ' '));
  EXPECT_EQ(row(13, 1, 1), "x");
  expect_cursor(12, 5);

  screen.move_cursor(12, 80);
  screen.write_text("y");  // the wrap is pending: nothing is left to blank
  screen.blank_rest_of_row();
  EXPECT_EQ(row(12, 80, 80), "y");

  screen.set_output_redirected(true);
  screen.blank_rest_of_row();
  EXPECT_EQ(fake.standard_output, "");
}

// 0x1C and 0x1D step right and left and wrap between rows, 0x1E and 0x1F step up and down, and
// 0x0B goes to the window's first cell. A step that would leave the window does nothing, and
// neither does a step down from row 25.
TEST_F(TextScreenTest, CursorMovementCodesStayInsideTheWindow) {
  screen.set_text_window(2, 20);
  struct Case { int row, column; uint8_t code; int end_row, end_column; };
  const Case cases[] = {{5, 80, 0x1C, 6, 1},  {20, 80, 0x1C, 20, 80}, {5, 1, 0x1D, 4, 80},
                        {2, 1, 0x1D, 2, 1},   {5, 3, 0x1E, 4, 3},     {2, 3, 0x1E, 2, 3},
                        {20, 3, 0x1F, 20, 3}, {25, 3, 0x1F, 25, 3},   {7, 9, 0x0B, 2, 1}};
  for (const Case& c : cases) {
    screen.move_cursor(c.row, c.column);
    screen.write_text(std::string(1, static_cast<char>(c.code)));
    expect_cursor(c.end_row, c.end_column);
  }
}

TEST_F(TextScreenTest, FunctionKeyLine) {
  screen.set_colors(kYellow, kBlue, kRed);
  screen.move_cursor(5, 5);
  screen.toggle_function_key_line();
  std::string expected(80, ' ');
  // Each of the ten keys has a field of eight columns with its number at the front, so key 3
  // stands at index 16. Key 10 needs two characters and is set apart below.
  for (int k = 1; k <= 9; ++k) expected[static_cast<size_t>((k - 1) * 8)] = static_cast<char>('0' + k);
  expected[72] = '1';
  expected[73] = '0';
  EXPECT_EQ(row(25), expected);
  EXPECT_EQ(fake.memory.at(25, 80).attribute, 0x1E);
  expect_cursor(5, 5);
  screen.clear_window();  // draws the line again instead of blanking row 25
  EXPECT_EQ(row(25), expected);
  screen.toggle_function_key_line();
  EXPECT_EQ(row(25), std::string(80, ' '));
}

TEST_F(TextScreenTest, CursorIsHiddenAfterEveryWriteAndShownOnRequest) {
  screen.move_cursor(4, 4);
  screen.show_cursor(CursorShape::insert);
  EXPECT_TRUE(fake.memory.cursor_visible);
  EXPECT_EQ(fake.memory.cursor_shape, CursorShape::insert);
  EXPECT_EQ(fake.memory.cursor_row, 4);
  screen.write_text("a");
  EXPECT_FALSE(fake.memory.cursor_visible);
  EXPECT_EQ(fake.memory.cursor_column, 5);
}

TEST_F(TextScreenTest, TakeConsoleCursorEndsTheLineBelowTheWindow) {
  screen.set_text_window(2, 20);
  // A cursor inside the window is taken as it is. Below the window the line is ended first: row 22
  // leads to row 23, and row 25 back to the window's last row, 20.
  struct Case { int row, column, end_row, end_column; };
  for (Case c : {Case{14, 1, 14, 1}, Case{22, 7, 23, 1}, Case{25, 4, 20, 1}}) {
    fake.memory.cursor_row = c.row;
    fake.memory.cursor_column = c.column;
    fake.memory.cursor_visible = true;
    screen.take_console_cursor();
    expect_cursor(c.end_row, c.end_column);
    EXPECT_FALSE(fake.memory.cursor_visible);
  }
}

TEST_F(TextScreenTest, RedirectedOutputGoesToStandardOutput) {
  screen.set_output_redirected(true);
  fill_screen_with('#');
  screen.write_line("ab\tc");
  // The explicit length keeps the zero byte in the string, where a plain literal would end. In the
  // output that byte is dropped and the line feed becomes a full line end.
  screen.write_text(std::string("x\0y\n", 4));
  screen.write_zoned("");
  EXPECT_EQ(fake.standard_output, "ab\tc\r\nxy\r\n              ");
  // The empty zoned text wrote 14 blanks from column 1, so the next column is 15, counted without
  // a screen cursor.
  EXPECT_EQ(screen.output_column(), 15);
  EXPECT_EQ(fake.memory.at(1, 1).character, '#');  // nothing on the screen
  screen.set_text_window(0, 99);                   // does nothing at all, no check
  EXPECT_EQ(screen.window_top(), 1);
  EXPECT_EQ(raised([&] { screen.move_cursor(0, 1); }), 5);  // still checked on the screen
  // Clearing still acts on the video memory while the output is redirected.
  screen.clear_window();
  EXPECT_EQ(fake.memory.at(1, 1).character, ' ');
}

TEST_F(TextScreenTest, RedirectedTabColumnAndFitRule) {
  screen.set_output_redirected(true);
  screen.write_text("abc\t");
  // The tab goes out as one byte, but the column is counted as on the screen: from 4 to the stop
  // at 9. The 70 characters that follow then bring it to 79.
  EXPECT_EQ(screen.output_column(), 9);
  screen.write_text(std::string(70, 'x'));
  fake.standard_output.clear();
  screen.write_line("12345");  // 79 + 5 > 80: a line end first
  EXPECT_EQ(fake.standard_output, "\r\n12345\r\n");
}

}  // namespace
}  // namespace qm

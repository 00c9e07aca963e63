/*
 * Checks how a child program's terminal output is drawn into PC video memory as character and
 * attribute cells. Bytes pass through an emulator that understands UTF-8 and escape sequences, and
 * the result lands in the same VideoMemory the program uses. The cursor kept there goes both ways:
 * it is read when a write starts and updated when it ends. The pen, the scroll region, a pending
 * wrap and an unfinished sequence last from one write to the next. Tests therefore place the
 * cursor, write bytes, then inspect cells, cursor, scroll records, bells and answers.
 */
#include "platform/emulated_console/console_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

class ConsoleOutputTest : public ::testing::Test {
 protected:
  VideoMemory video;
  // The output works on the video member, so video must be declared first and outlive it.
  ConsoleOutput output{video};

  // Moves the cursor in the video memory, as the program itself would, and leaves it to write to
  // notice the new place. Nothing is reset in the output, so a pen or scroll region set by an
  // earlier call still applies.
  void write_at(int row, int column, std::string_view bytes) {
    video.cursor_row = row;
    video.cursor_column = column;
    output.write(bytes);
  }
  // Reads characters without their attributes, counting rows and columns from 1. The range must
  // end within the row: column + length may be at most 81.
  std::string text(int row, int column, int length) const {
    std::string result;
    for (int c = column; c < column + length; ++c) result += static_cast<char>(video.at(row, c).character);
    return result;
  }
  void expect_cursor(int row, int column) const {
    EXPECT_EQ(video.cursor_row, row);
    EXPECT_EQ(video.cursor_column, column);
  }
};

TEST(ConsoleOutputSetUp, LeavesTheVideoMemoryAlone) {
  VideoMemory video;
  // The marks are in opposite corners and the output is built after them, so clearing the screen
  // or homing the cursor during construction would show.
  video.at(1, 1) = Cell{'A', 0x1F};
  video.at(25, 80) = Cell{'Z', 0x4E};
  video.cursor_row = 7;
  video.cursor_column = 9;
  ConsoleOutput output{video};
  EXPECT_EQ(video.at(1, 1), (Cell{'A', 0x1F}));
  EXPECT_EQ(video.at(25, 80), (Cell{'Z', 0x4E}));
  EXPECT_FALSE(video.drawn);
  EXPECT_EQ(video.cursor_row, 7);
  EXPECT_EQ(video.cursor_column, 9);
}

TEST_F(ConsoleOutputTest, PlainTextGoesAtTheCursorInLightGrey) {
  video.at(5, 9) = Cell{'<', 0x1F};
  write_at(5, 10, "abc");
  // The five cells start one column before the text and end one after it, so a write that spilled
  // to either side would fail.
  EXPECT_EQ(text(5, 9, 5), "<abc ");
  EXPECT_EQ(video.at(5, 9).attribute, 0x1F);
  for (int column = 10; column <= 12; ++column) EXPECT_EQ(video.at(5, column).attribute, 0x07);
  expect_cursor(5, 13);
  EXPECT_TRUE(video.drawn);
}

TEST_F(ConsoleOutputTest, CarriageReturnLineFeedStartsTheNextRow) {
  write_at(5, 10, "ab\r\ncd");
  EXPECT_EQ(text(5, 10, 2), "ab");
  EXPECT_EQ(text(6, 1, 2), "cd");
  expect_cursor(6, 3);
}

TEST_F(ConsoleOutputTest, TextWrapsAfterColumn80) {
  write_at(3, 79, "xyz");
  EXPECT_EQ(text(3, 79, 2), "xy");
  EXPECT_EQ(text(4, 1, 1), "z");
  expect_cursor(4, 2);
}

TEST_F(ConsoleOutputTest, PendingWrapSurvivesBetweenWritesWhileTheCursorStays) {
  write_at(3, 1, std::string(80, 'w'));
  // After 80 characters the cursor is at column 80, not on the next row. The wrap happens when
  // another character comes, and the position alone cannot tell this from a cursor that was simply
  // put there.
  expect_cursor(3, 80);
  output.write("z");  // the child's next batch
  EXPECT_EQ(video.at(3, 80).character, 'w');
  EXPECT_EQ(text(4, 1, 1), "z");
  expect_cursor(4, 2);
}

TEST_F(ConsoleOutputTest, CursorMovedByTheProgramBetweenWritesIsFollowed) {
  write_at(3, 1, std::string(80, 'w'));
  // Moving the cursor drops the wrap left pending by the full row. Otherwise the q would go to the
  // start of a new row, and row 4 would no longer be blank.
  write_at(10, 5, "q");
  EXPECT_EQ(text(10, 5, 1), "q");
  EXPECT_EQ(video.at(4, 1).character, 0x20);
  expect_cursor(10, 6);
}

TEST_F(ConsoleOutputTest, LineFeedOnTheLastRowScrollsTheWholeScreen) {
  video.at(1, 1) = Cell{'L', 0x07};
  video.at(2, 1) = Cell{'M', 0x1E};
  video.at(25, 4) = Cell{'B', 0x07};
  write_at(25, 1, "\r\n");
  // The scroll is recorded as well as carried out, with the rows it covered and the attribute used
  // for the new blank row.
  ASSERT_EQ(video.scrolls.size(), 1u);
  EXPECT_EQ(video.scrolls[0].top, 1);
  EXPECT_EQ(video.scrolls[0].bottom, 25);
  EXPECT_EQ(video.scrolls[0].blank_attribute, 0x07);
  // Cells move with their attributes: row 2 arrives in row 1 still as 0x1E, and B goes from row 25
  // to row 24.
  EXPECT_EQ(video.at(1, 1), (Cell{'M', 0x1E}));
  EXPECT_EQ(video.at(24, 4).character, 'B');
  EXPECT_EQ(video.at(25, 4), (Cell{0x20, 0x07}));
  expect_cursor(25, 1);
}

TEST_F(ConsoleOutputTest, TextWrappingPastTheLastRowScrolls) {
  write_at(25, 79, "abc");
  // a and b fill columns 79 and 80 of the last row, and c needs a new one. That is one scroll,
  // after which ab stands in row 24.
  EXPECT_EQ(video.scrolls.size(), 1u);
  EXPECT_EQ(text(24, 79, 2), "ab");
  EXPECT_EQ(text(25, 1, 1), "c");
  expect_cursor(25, 2);
}

TEST_F(ConsoleOutputTest, EraseDisplayBlanksEveryCellAndKeepsTheCursor) {
  video.fill_rows(1, 25, Cell{'#', 0x4F});
  write_at(12, 30, "\x1b[2J");
  for (const Cell& cell : video.cells) ASSERT_EQ(cell, (Cell{0x20, 0x07}));
  expect_cursor(12, 30);
}

TEST_F(ConsoleOutputTest, EraseTakesThePensBackground) {
  write_at(12, 30, "\x1b[33;44m\x1b[2J");
  // The blank takes blue, 1, from the pen as its background but keeps the plain foreground 7. Text
  // drawn with the same pen would be 0x16.
  EXPECT_EQ(video.at(1, 1), (Cell{0x20, 0x17}));
  EXPECT_EQ(video.at(25, 80), (Cell{0x20, 0x17}));
}

TEST_F(ConsoleOutputTest, EraseLineBlanksFromTheCursorToTheRowsEnd) {
  video.fill_rows(7, 8, Cell{'#', 0x4F});
  write_at(7, 1, "hello");
  // The erased cells get 0x07, the pen's background, and not the 0x4F that the row was filled
  // with. Row 8 keeps its fill, which shows that the erase ends with the row.
  write_at(7, 3, "\x1b[K");
  EXPECT_EQ(text(7, 1, 5), "he   ");
  EXPECT_EQ(video.at(7, 80), (Cell{0x20, 0x07}));
  EXPECT_EQ(video.at(8, 1), (Cell{'#', 0x4F}));
  expect_cursor(7, 3);
}

struct PenCase {
  const char* sequence;
  uint8_t attribute;
};

class ConsoleOutputPenTest : public ConsoleOutputTest,
                             public ::testing::WithParamInterface<PenCase> {};

TEST_P(ConsoleOutputPenTest, SelectGraphicRenditionGivesThePcAttribute) {
  // The sequence and the X go in one write, and each case has a fresh fixture, so no pen carries
  // over from another row.
  write_at(1, 1, std::string(GetParam().sequence) + "X");
  EXPECT_EQ(video.at(1, 1).character, 'X');
  EXPECT_EQ(video.at(1, 1).attribute, GetParam().attribute) << GetParam().sequence;
}

// The high digit is the background and the low one the foreground, in PC colour order: escape 31
// is 4 and 34 is 1, so 32;45 gives 0x52. Bold adds 8 to the foreground. The top bit is blink,
// which leaves three bits for the background: 5;33;41 is 0x80 + 0x40 + 0x06 = 0xC6, and a bright
// background such as 104 falls back to 1. For the same reason bold blue reversed is 0x10. Indexed
// and RGB colours are reduced to these sixteen.
INSTANTIATE_TEST_SUITE_P(
    Colours, ConsoleOutputPenTest,
    ::testing::Values(PenCase{"", 0x07}, PenCase{"\x1b[31m", 0x04}, PenCase{"\x1b[34m", 0x01},
                      PenCase{"\x1b[33m", 0x06}, PenCase{"\x1b[36m", 0x03},
                      PenCase{"\x1b[32;45m", 0x52}, PenCase{"\x1b[91m", 0x0C},
                      PenCase{"\x1b[94m", 0x09}, PenCase{"\x1b[1;31m", 0x0C},
                      PenCase{"\x1b[1m", 0x0F}, PenCase{"\x1b[1;93m", 0x0E},
                      PenCase{"\x1b[37;44m", 0x17}, PenCase{"\x1b[7m", 0x70},
                      PenCase{"\x1b[1;7;34m", 0x10}, PenCase{"\x1b[5m", 0x87},
                      PenCase{"\x1b[5;33;41m", 0xC6}, PenCase{"\x1b[31;104m", 0x14},
                      PenCase{"\x1b[31;1m\x1b[0m", 0x07}, PenCase{"\x1b[31m\x1b[39m", 0x07},
                      PenCase{"\x1b[38;5;196m", 0x04}, PenCase{"\x1b[38;5;12m", 0x09},
                      PenCase{"\x1b[38;2;255;255;255m", 0x0F},
                      PenCase{"\x1b[48;2;0;0;170m", 0x17}, PenCase{"\x1b[4;3m", 0x07}));

TEST_F(ConsoleOutputTest, CursorPositioningIsReportedBack) {
  write_at(12, 40, "\x1b[5;6H");
  expect_cursor(5, 6);
  // Relative moves count from the cursor in the video memory: 12 - 2 = 10 and 40 - 3 = 37. The
  // next case asks for a place off the screen and is held at 25, 80.
  write_at(12, 40, "\x1b[2A\x1b[3D");
  expect_cursor(10, 37);
  write_at(12, 40, "\x1b[99;99H");
  expect_cursor(25, 80);
}

struct GlyphCase {
  const char* utf8;
  uint8_t byte;
};

class ConsoleOutputGlyphTest : public ConsoleOutputTest,
                               public ::testing::WithParamInterface<GlyphCase> {};

TEST_P(ConsoleOutputGlyphTest, UnicodeGlyphsBecomeTheirPcCharacter) {
  write_at(2, 2, GetParam().utf8);
  EXPECT_EQ(video.at(2, 2).character, GetParam().byte);
  // However many bytes the character took in UTF-8, the cursor moves by one cell.
  expect_cursor(2, 3);
}

INSTANTIATE_TEST_SUITE_P(Glyphs, ConsoleOutputGlyphTest,
                         ::testing::Values(GlyphCase{"\xC3\xA9", 0x82},       // é
                                           GlyphCase{"\xE2\x96\x92", 0xB1},   // ▒
                                           GlyphCase{"\xE2\x95\x94", 0xC9},   // ╔
                                           GlyphCase{"\xE2\x82\xAC", '?'},    // € has none
                                           GlyphCase{"\xFF", 0xFF}));         // not UTF-8: a PC byte

// A DOS-style program writes PC characters, a Linux one UTF-8: each byte
// that is not part of valid UTF-8 is its PC character.
TEST_F(ConsoleOutputTest, BytesThatAreNotUtf8AreTheirPcCharacters) {
  struct Case {
    const char* name;
    std::string_view bytes;
    std::string_view cells;
  };
  // The cells are what must appear, as PC bytes. \xDB\x81 is valid UTF-8, so it is one character,
  // which has no PC form and becomes a single question mark. In an invalid sequence no byte is
  // lost: \xE2\x96! gives three cells, and so do the three bytes of the surrogate. The last row
  // shows that write treats the end of its text as final and does not wait for more bytes.
  const Case cases[] = {
      {"PC bytes", "\xB0\x82 \x81\xDB ", "\xB0\x82 \x81\xDB "},
      {"UTF-8", "\xE2\x96\x91\xC3\xA9 \xC3\xBC\xE2\x96\x88 ", "\xB0\x82 \x81\xDB "},
      {"PC bytes that happen to be UTF-8 are UTF-8", "\xDB\x81", "? "},
      {"both on one line", "\xC3\xA9=\x82", "\x82=\x82"},
      {"a lead byte before a blank", "\xC9 ", "\xC9 "},
      {"a three-byte lead cut short", "\xE2\x96!", "\xE2\x96!"},
      {"an overlong form", "\xC0\xAF", "\xC0\xAF"},
      {"a surrogate", "\xED\xA0\x80", "\xED\xA0\x80"},
      {"the end of the text", "ab\xE2", "ab\xE2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Blanking the row keeps a longer earlier case from leaving characters behind a shorter one.
    video.fill_rows(3, 3, Cell{0x20, 0x07});
    write_at(3, 1, c.bytes);
    EXPECT_EQ(text(3, 1, static_cast<int>(c.cells.size())), c.cells);
  }
}

TEST_F(ConsoleOutputTest, AStreamKeepsACharacterCutBetweenItsPieces) {
  video.cursor_row = 4;
  video.cursor_column = 1;
  // Unlike write, write_stream holds an unfinished character back: the two bytes show nothing
  // until \x91 completes them as one glyph, 0xB0.
  output.write_stream("a\xE2\x96");
  EXPECT_EQ(text(4, 1, 2), "a ");
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape.
  output.write_stream("\x91" "b\xC3");
  EXPECT_EQ(text(4, 1, 3), "a\xB0" "b");
  // The stream ends with the character unfinished: it was a PC byte.
  output.end_stream();
  EXPECT_EQ(text(4, 1, 4), "a\xB0" "b\xC3");
  expect_cursor(4, 5);
}

TEST_F(ConsoleOutputTest, WideGlyphTakesOneCellAndBlanksTheSecond) {
  video.at(2, 3) = Cell{'#', 0x4F};
  // The glyph is two columns wide in a terminal. Its second cell is blanked, removing the # that
  // was there, so the ! lands in column 4 and later text keeps its columns.
  write_at(2, 2, "\xE4\xB8\xAD!");  // 中 then !
  EXPECT_EQ(video.at(2, 2).character, '?');
  EXPECT_EQ(video.at(2, 3), (Cell{0x20, 0x07}));
  EXPECT_EQ(video.at(2, 4).character, '!');
}

TEST_F(ConsoleOutputTest, BreakTextLeavesTheCursorRightAfterIt) {
  write_at(10, 33, "*Break*");
  EXPECT_EQ(text(10, 33, 7), "*Break*");
  expect_cursor(10, 40);
}

TEST_F(ConsoleOutputTest, BellRingsWithoutDrawing) {
  write_at(4, 4, "\a");
  EXPECT_EQ(video.pending_bells, 1);
  // A bell changes no cell, so it must not mark the screen as drawn.
  EXPECT_FALSE(video.drawn);
  expect_cursor(4, 4);
}

// Bells from the output ring once until the next paint takes the pending
// bell, however many arrive and in however many writes; the BEL that ends
// a string (a title) is no bell at all.
TEST_F(ConsoleOutputTest, BellsRingOnceUntilThePaint) {
  struct Case {
    const char* name;
    int pending_before;  // rung elsewhere since the last paint
    std::vector<std::string> writes;
    int pending_after;
  };
  // The count stays at 1 in the third row, where the program's own bell is already pending, and
  // does not grow to 2 or 3.
  const Case cases[] = {
      {"two hundred in one write", 0, {std::string(200, '\a')}, 1},
      {"one in each of three writes", 0, {"\a", "x\a", "\a"}, 1},
      {"after a bell of the program's own", 1, {"\a\a"}, 1},
      {"string terminator", 0, {"\x1b]0;title\a"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    video.pending_bells = c.pending_before;
    for (const std::string& bytes : c.writes) write_at(3, 1, bytes);
    EXPECT_EQ(video.pending_bells, c.pending_after);
    video.pending_bells = 0;  // the paint
  }
  // Clearing the count in the video memory is enough to let the next bell ring, so the output must
  // not remember by itself that it has rung.
  write_at(3, 1, "\a");
  EXPECT_EQ(video.pending_bells, 1) << "a bell after the paint rings again";
}

TEST_F(ConsoleOutputTest, LineFeedAtTheBottomOfAScrollRegionScrollsOnlyTheRegion) {
  video.at(5, 1) = Cell{'5', 0x07};
  video.at(6, 1) = Cell{'6', 0x07};
  video.at(11, 1) = Cell{'E', 0x07};
  // The region is set in one write and used in the next, so it has to outlast the cursor being
  // moved from outside.
  write_at(1, 1, "\x1b[5;10r");
  write_at(10, 1, "\n");
  ASSERT_EQ(video.scrolls.size(), 1u);
  EXPECT_EQ(video.scrolls[0].top, 5);
  EXPECT_EQ(video.scrolls[0].bottom, 10);
  EXPECT_EQ(video.at(5, 1).character, '6');
  EXPECT_EQ(video.at(11, 1).character, 'E');
}

TEST_F(ConsoleOutputTest, ReverseIndexAtTheRegionTopMovesRowsDown) {
  video.at(5, 1) = Cell{'5', 0x1E};
  video.at(10, 1) = Cell{'X', 0x07};
  video.at(11, 1) = Cell{'E', 0x07};
  write_at(1, 1, "\x1b[5;10r");
  write_at(5, 1, "\x1bM");
  // Rows moved down leave no scroll record, unlike the line feed case above, so the moved cells
  // are the only sign of it here.
  EXPECT_TRUE(video.scrolls.empty());
  EXPECT_EQ(video.at(5, 1), (Cell{0x20, 0x07}));
  EXPECT_EQ(video.at(6, 1), (Cell{'5', 0x1E}));
  EXPECT_EQ(video.at(11, 1).character, 'E');
}

TEST_F(ConsoleOutputTest, DeleteCharacterShiftsTheRestOfTheRowLeft) {
  write_at(3, 1, "abcd");
  write_at(3, 2, "\x1b[P");
  EXPECT_EQ(text(3, 1, 5), "acd  ");
  // The shift opens a gap at the end of the row, which is filled with a blank in the pen's
  // colours.
  EXPECT_EQ(video.at(3, 80), (Cell{0x20, 0x07}));
}

// What a child writes must never stop the program or reach past the screen,
// whatever comes before a repeat or however long a sequence is.
TEST_F(ConsoleOutputTest, ARepeatOrALongSequenceNeverStopsTheOutput) {
  struct Case {
    const char* name;
    std::string_view bytes;
    std::string_view cells;  // row 5 from column 1
    int cursor_row, cursor_column;
  };
  // The cases hold string_views, so these two strings need names and must live as long as the
  // table. A temporary in a row would leave its view dangling.
  const std::string many_separators = "\x1b[" + std::string(40, ';') + "31mA";
  const std::string full_row(kScreenColumns, 'x');
  // A repeat needs a glyph drawn before it. Controls, a line break, a lone combining mark and the
  // text of a title leave nothing to repeat, while a character set switch does not get in the way.
  // In ab\x1b[3b! the b is drawn once and repeated three times, giving abbbb. The huge count stops
  // at column 80 without wrapping.
  const Case cases[] = {
      {"a repeat first", "\x1b[b", "  ", 5, 1},
      {"a repeat after a control", "\x1f\x1b[b", "  ", 5, 1},
      {"a repeat after another control", "\x01\x1b[5b", "  ", 5, 1},
      {"a repeat after CR LF", "\r\n\x1b[b", "  ", 6, 1},
      {"a repeat after a lone combining mark", "\xcc\x81\x1b[b", "? ", 5, 1},
      {"a repeat after a text in a title", "\x1b]0;x\x07\x1b[3b", "  ", 5, 1},
      {"a repeat of a glyph", "ab\x1b[3b!", "abbbb!", 5, 7},
      {"a repeat after a glyph and a character set", "a\x1b(B\x1b[b", "aa ", 5, 3},
      {"a repeat fills at most the row", "x\x1b[99999999999b", full_row, 5, 80},
      {"forty parameters", many_separators, "A ", 5, 2},
      {"C1 controls in UTF-8", "\xc2\x85\xc2\x9b" "x", "x ", 5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole screen is blanked because the CR LF case checks the cursor on row 6, and a wrong
    // repeat could draw outside row 5.
    video.fill_rows(1, kScreenRows, Cell{0x20, 0x07});
    write_at(5, 1, c.bytes);
    EXPECT_EQ(text(5, 1, static_cast<int>(c.cells.size())), c.cells);
    expect_cursor(c.cursor_row, c.cursor_column);
  }
}

TEST_F(ConsoleOutputTest, StatusQueriesAreAnsweredForTheCallerToPassOn) {
  write_at(3, 4, "\x1b[6n");
  // The answer gives the row and column from which the query was written. Taking it empties the
  // store, so a second call gives nothing.
  EXPECT_EQ(output.take_answers(), "\x1b[3;4R");
  EXPECT_EQ(output.take_answers(), "");
  write_at(3, 4, "\x1b[6n");
  write_at(3, 4, "x");
  EXPECT_EQ(output.take_answers(), "");  // nobody took it before the next write
}

// A status request for a setting the emulator does not know goes
// unanswered and shows nothing, whole or in pieces; one it knows is
// answered.
TEST_F(ConsoleOutputTest, AStatusRequestForAnUnknownSettingIsDropped) {
  // The two requests end differently, one with ESC and a backslash, the other with BEL. ok has to
  // start at column 4, which shows that neither request left a character on the screen.
  write_at(3, 4, "\x1bP$q \x1b\\\x1bP$qx\x07ok");
  EXPECT_EQ(output.take_answers(), "");
  EXPECT_EQ(text(3, 4, 2), "ok");
  // The request is left open at the end of this write and finished by the stream below, so its
  // state has to survive between the two calls.
  write_at(4, 1, "\x1bP$q");
  output.write_stream("zz\x1b\\");
  EXPECT_EQ(output.take_answers(), "");
  // The setting m is one the emulator knows. Only the start of the reply is compared, which leaves
  // the reported value open.
  write_at(5, 1, "\x1bP$qm\x1b\\");
  EXPECT_EQ(output.take_answers().substr(0, 5), "\x1bP1$r");
}

}  // namespace
}  // namespace qm

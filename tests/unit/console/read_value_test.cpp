// read_value and edit_line on the scripted platform: what the screen shows
// while and after a line is typed, the redirected streams, and the ways an
// entry can end other than Enter.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/errors.h"
#include "console/line_input.h"
#include "fake_platform.h"

namespace qm {
namespace {

// The hardware cursor as it stood when a key was asked for.
struct CursorAtWait {
  int row;
  int column;
  bool visible;
  CursorShape shape;
};

class RecordingPlatform : public testing::FakePlatform {
 public:
  std::vector<CursorAtWait> waits;
  // Called before each key is handed out, with the number of keys read so far.
  std::function<void(std::size_t)> before_key;

  std::optional<Key> read_key() override {
    waits.push_back({memory.cursor_row, memory.cursor_column, memory.cursor_visible,
                     memory.cursor_shape});
    if (before_key) before_key(waits.size() - 1);
    return FakePlatform::read_key();
  }
};

constexpr std::string_view kQuestion = "Does this look correct? (Y/N):";

class ReadValue : public ::testing::Test {
 protected:
  ReadValue() {
    fake.keys_waiting_override = 0;  // one key at a time unless a test pastes
    console.screen.set_colors(kLightCyan, kBlack, kRed);
  }

  void type(std::string_view text) {
    for (unsigned char c : text) press(Key::character(c));
  }
  void press(Key key) {
    fake.keys.push_back(key);
    ++queued_;
  }
  void press_enter() { press(Key::character(13)); }

  std::string row(int r, int first = 1, int last = kScreenColumns) const {
    return fake.row_text(r, first, last);
  }
  const Cell& cell(int r, int c) const { return fake.memory.at(r, c); }
  int cursor_row() const { return console.screen.cursor_row(); }
  int cursor_column() const { return console.screen.cursor_column(); }

  // Names the point reached in the keys queued so far: the wait for the next
  // key shows the cursor as those keys left it.
  void mark(const std::string& name) { marks_[name] = queued_; }
  CursorAtWait waiting_after(const std::string& name) const {
    std::size_t at = marks_.at(name);
    if (at >= fake.waits.size()) {
      ADD_FAILURE() << "no key was asked for after " << name;
      return {};
    }
    return fake.waits[at];
  }
  // Runs `change` just before the key after the named point is handed out.
  void when_waiting_after(const std::string& name, std::function<void()> change) {
    fake.before_key = [at = marks_.at(name), change](std::size_t read) {
      if (read == at) change();
    };
  }
  std::size_t keys_queued() const { return queued_; }

  RecordingPlatform fake;
  Console console{fake};

 private:
  std::size_t queued_ = 0;
  std::map<std::string, std::size_t> marks_;
};

TEST_F(ReadValue, TypingStartsRightAfterThePrompt) {
  console.screen.move_cursor(10, 1);
  mark("the prompt");
  type("y");
  press_enter();
  EXPECT_EQ(read_value(console, kQuestion), "y");
  EXPECT_EQ(row(10, 1, 31), std::string(kQuestion) + "y");
  EXPECT_EQ(cell(10, 31).attribute, 0x0B);
  EXPECT_EQ(waiting_after("the prompt").row, 10);
  EXPECT_EQ(waiting_after("the prompt").column, 31);
  EXPECT_TRUE(waiting_after("the prompt").visible);
  EXPECT_EQ(cursor_row(), 11);
  EXPECT_EQ(cursor_column(), 1);
  EXPECT_FALSE(fake.memory.cursor_visible);
}

TEST_F(ReadValue, EnterOnAnEmptyEntryGivesTheEmptyValue) {
  console.screen.move_cursor(10, 1);
  press_enter();
  EXPECT_EQ(read_value(console, ""), "");
  EXPECT_EQ(cursor_row(), 11);
  EXPECT_EQ(cursor_column(), 1);
}

TEST_F(ReadValue, BlanksAroundTheAnswerNeverReachTheValue) {
  console.screen.move_cursor(10, 1);
  type("  y  ");
  press_enter();
  EXPECT_EQ(read_value(console, kQuestion), "y");
}

TEST_F(ReadValue, ScreenFollowsBackspaceInsertAndOverwrite) {
  console.screen.move_cursor(10, 1);
  fake.memory.fill_rows(10, 10, Cell{'#', 0x07});
  type("abcd");
  press(Key::character(8));                    // abc, d's cell blanked
  press(Key::named_key(KeyName::left));
  press(Key::named_key(KeyName::left));        // cursor on b
  mark("the cursor on b");
  press(Key::named_key(KeyName::insert));
  mark("Insert");
  type("X");                                   // aXbc
  mark("the X");
  press(Key::named_key(KeyName::home));        // insert mode off again
  mark("Home");
  type("Z");                                   // ZXbc
  press(Key::named_key(KeyName::del));         // Zbc, the cell after it blanked
  press_enter();
  EXPECT_EQ(read_value(console, ""), "Zbc");
  EXPECT_EQ(row(10, 1, 5), "Zbc #");
  EXPECT_EQ(cell(10, 4).attribute, 0x0B);
  // One wait for each key. The shape at each wait: normal until Insert,
  // insert for the X, normal again after Home.
  ASSERT_EQ(fake.waits.size(), keys_queued());
  EXPECT_EQ(waiting_after("the cursor on b").shape, CursorShape::normal);
  EXPECT_EQ(waiting_after("Insert").shape, CursorShape::insert);
  EXPECT_EQ(waiting_after("the X").shape, CursorShape::insert);
  EXPECT_EQ(waiting_after("Home").shape, CursorShape::normal);
  EXPECT_EQ(waiting_after("Insert").column, 2);
}

TEST_F(ReadValue, InsertModeDoesNotCarryOverToTheNextEntry) {
  console.screen.move_cursor(10, 1);
  press(Key::character(18));
  type("a");
  press_enter();
  mark("the first entry");
  type("b");
  press_enter();
  EXPECT_EQ(read_value(console, ""), "a");
  EXPECT_EQ(read_value(console, ""), "b");
  EXPECT_EQ(waiting_after("the first entry").shape, CursorShape::normal);
}

TEST_F(ReadValue, TypingAtTheEndWritesOnlyTheNewCharacter) {
  console.screen.move_cursor(10, 1);
  type("abcd");
  mark("abcd");
  type("e");
  press_enter();
  // Before the e arrives, mark the cells of a to d: a full redisplay would
  // write over the marks.
  when_waiting_after("abcd", [this] {
    for (int c = 1; c <= 4; ++c) fake.memory.at(10, c).character = '#';
  });
  EXPECT_EQ(read_value(console, ""), "abcde");
  EXPECT_EQ(row(10, 1, 5), "####e");
}

TEST_F(ReadValue, BackspaceRedisplaysFromTheFirstChangedPosition) {
  console.screen.move_cursor(10, 1);
  type("abcde");
  press(Key::named_key(KeyName::left));
  press(Key::named_key(KeyName::left));
  mark("the cursor on d");
  press(Key::character(8));  // deletes c
  press_enter();
  when_waiting_after("the cursor on d", [this] { fake.memory.at(10, 1).character = '#'; });
  EXPECT_EQ(read_value(console, ""), "abde");
  EXPECT_EQ(row(10, 1, 5), "#bde ");
}

TEST_F(ReadValue, EscBlanksTheEntryAndReturnsToItsFirstCell) {
  console.screen.move_cursor(5, 29);
  type("hello");
  press(Key::character(27));
  press_enter();
  EXPECT_EQ(read_value(console, ""), "");
  EXPECT_EQ(row(5, 29, 33), "     ");
  EXPECT_EQ(cell(5, 33).attribute, 0x0B);
  EXPECT_EQ(fake.waits.back().row, 5);
  EXPECT_EQ(fake.waits.back().column, 29);
}

// --- entries that reach column 80 ------------------------------------------

// Keys pressed in turn, and then, where wait_row is set, where the cursor
// must stand when the next key is asked for.
struct Press {
  std::vector<Key> keys = {};
  int wait_row = 0;
  int wait_column = 0;
};

Press typed(std::string_view text) {
  Press press;
  for (unsigned char c : text) press.keys.push_back(Key::character(c));
  return press;
}
Press pressed(KeyName name) { return {{Key::named_key(name)}}; }
Press waits_at(int row, int column) { return {{}, row, column}; }
Press enter() { return typed("\r"); }

struct CellIs {
  int row, column;
  uint8_t character;
  int attribute = -1;  // -1: not checked
};
struct RowIs {
  int row, first;
  std::string text;
};

struct LongEntryCase {
  const char* name = "";
  int row = 1, column = 1;  // where the prompt starts
  std::string_view prompt = "";
  std::vector<CellIs> before = {};  // cells on the screen before
  std::vector<Press> presses = {};
  std::string value = "";
  std::vector<RowIs> rows = {};
  std::vector<CellIs> cells = {};
  int end_row = 0, end_column = 0;  // where the cursor ends; 0: not checked
};

void PrintTo(const LongEntryCase& c, std::ostream* os) { *os << c.name; }

class LongEntries : public ReadValue, public ::testing::WithParamInterface<LongEntryCase> {};

TEST_P(LongEntries, WrapAndScrollAtColumn80) {
  const LongEntryCase& c = GetParam();
  console.screen.move_cursor(c.row, c.column);
  for (const CellIs& cell : c.before)
    fake.memory.at(cell.row, cell.column) = Cell{cell.character, 0x07};
  std::vector<std::pair<std::string, const Press*>> waits;
  for (const Press& p : c.presses) {
    for (const Key& key : p.keys) press(key);
    if (p.wait_row == 0) continue;
    waits.emplace_back("press " + std::to_string(waits.size()), &p);
    mark(waits.back().first);
  }
  EXPECT_EQ(read_value(console, c.prompt), c.value);
  for (const auto& [name, p] : waits) {
    SCOPED_TRACE(name);
    EXPECT_EQ(waiting_after(name).row, p->wait_row);
    EXPECT_EQ(waiting_after(name).column, p->wait_column);
  }
  for (const RowIs& r : c.rows)
    EXPECT_EQ(row(r.row, r.first, r.first + static_cast<int>(r.text.size()) - 1), r.text);
  for (const CellIs& want : c.cells) {
    SCOPED_TRACE(::testing::PrintToString(std::pair{want.row, want.column}));
    EXPECT_EQ(cell(want.row, want.column).character, want.character);
    if (want.attribute >= 0) {
      EXPECT_EQ(cell(want.row, want.column).attribute, want.attribute);
    }
  }
  if (c.end_row != 0) {
    EXPECT_EQ(cursor_row(), c.end_row);
  }
  if (c.end_column != 0) {
    EXPECT_EQ(cursor_column(), c.end_column);
  }
}

const std::string k52(52, 'q');

const LongEntryCase kLongEntries[] = {
    // The wait after the 52nd character from column 29: column 1 of row 6,
    // blanked in the current colours.
    {.name = "FiftyTwoCharactersFromColumn29MoveTheCursorToTheNextRow",
     .row = 5, .column = 29,
     .before = {{6, 1, 'T'}, {6, 2, 'e'}},
     .presses = {typed(k52), waits_at(6, 1), typed("r"), enter()},
     .value = k52 + "r",
     .rows = {{5, 29, k52}},
     .cells = {{6, 1, 'r', 0x0B}, {6, 2, 'e'}}},
    // The cursor already stood on row 6: the line end goes on to row 7.
    {.name = "TheCellAfterColumn80IsBlankedInTheCurrentColours",
     .row = 5, .column = 29,
     .before = {{6, 1, 'T'}},
     .presses = {typed(k52), enter()},
     .value = k52,
     .cells = {{6, 1, ' ', 0x0B}},
     .end_row = 7, .end_column = 1},
    {.name = "EnterInsideALongEntryEndsTheLineBelowTheCursorsRow",
     .row = 5, .column = 29,
     .presses = {typed(std::string(60, 'q')), pressed(KeyName::home), enter()},
     .value = std::string(60, 'q'),
     .end_row = 6, .end_column = 1},
    // Index 53 on row 6, then 52 and 51, which is column 80 of row 5.
    {.name = "MovingLeftFromColumn1GoesToColumn80OfTheRowAbove",
     .row = 5, .column = 29,
     .presses = {typed(std::string(54, 'q')), pressed(KeyName::left), waits_at(6, 2),
                 pressed(KeyName::left), waits_at(6, 1), pressed(KeyName::left), waits_at(5, 80),
                 pressed(KeyName::right), waits_at(6, 1), enter()},
     .value = std::string(54, 'q')},
    // The z fills column 80 of row 24: the window scrolls at once, and the
    // entry moves up a row; Enter from the bottom row scrolls once more.
    {.name = "AnEntryAtTheWindowsBottomScrollsWithTheWindow",
     .row = 24, .column = 29,
     .before = {{23, 1, 'L'}},
     .presses = {typed(std::string(51, 'q')), typed("z"), waits_at(24, 1), pressed(KeyName::home),
                 waits_at(23, 29), pressed(KeyName::end), waits_at(24, 1), enter()},
     .value = std::string(51, 'q') + "z",
     .rows = {{22, 29, std::string(51, 'q') + "z"}},
     .cells = {{21, 1, 'L'}},
     .end_row = 24, .end_column = 1},
    // 52 characters, the last in column 80, the cursor on index 2: the move
    // to the end blanked column 1 below the entry, which scrolled it up a
    // row; the line end is made from index 2, now on row 23.
    {.name = "EnterScrollsAnEntryEndingAtTheBottomRowsColumn80",
     .row = 24, .column = 29,
     .presses = {typed(std::string(50, 'q')), pressed(KeyName::home), pressed(KeyName::insert),
                 typed("ab"), enter()},
     .value = "ab" + std::string(50, 'q'),
     .rows = {{23, 29, "ab" + std::string(50, 'q')}},
     .cells = {{24, 1, ' ', 0x0B}},
     .end_row = 24, .end_column = 1},
    {.name = "APromptEndingAtColumn80StartsTheEntryOnTheNextRow",
     .row = 10, .column = 71,
     .prompt = "0123456789",
     .before = {{11, 1, '#'}},
     .presses = {waits_at(11, 1), enter()},
     .value = "",
     .cells = {{11, 1, ' ', 0x0B}},
     .end_row = 12},
};
INSTANTIATE_TEST_SUITE_P(ReadValue, LongEntries, ::testing::ValuesIn(kLongEntries),
                         [](const ::testing::TestParamInfo<LongEntryCase>& test) {
                           return std::string(test.param.name);
                         });

// An entry that began in the window (rows 1 to 24) and comes to fill the
// last column of its last row through an edit scrolls the window, as on
// every other row: row 25 below it is never written.
struct BottomRowEntry {
  const char* name;
  int column;  // where the entry begins on row 24
  std::vector<Key> keys;
  std::string value;
  int row_at_end;  // the window scrolls once as the entry grows, and once
                   // more when Enter is pressed on the bottom row
};

TEST_F(ReadValue, AnEntryOnTheWindowsLastRowNeverSpillsOntoRow25) {
  const Key home = Key::named_key(KeyName::home), end = Key::named_key(KeyName::end);
  const Key insert = Key::named_key(KeyName::insert), right = Key::named_key(KeyName::right);
  auto typed = [](std::string_view text) {
    std::vector<Key> keys;
    for (unsigned char c : text) keys.push_back(Key::character(c));
    return keys;
  };
  auto then = [](std::vector<Key> keys, std::vector<Key> more) {
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
  };
  const std::vector<Key> x_in_front = {home, insert, Key::character('X')};
  const BottomRowEntry cases[] = {
      {"EndAfterInsert", 75, then(then(typed("abcde"), x_in_front), {end}), "Xabcde", 22},
      {"CtrlRightToTheEnd", 71, then(then(typed("abcdefghi"), x_in_front), {Key::named_key(KeyName::right, mod_ctrl)}),
       "Xabcdefghi", 22},
      {"RightOverColumn80", 71,
       then(then(typed("abcdefghi"), x_in_front), std::vector<Key>(9, right)), "Xabcdefghi", 22},
      // The move to the end at Enter; the line ends below the cursor's row.
      {"EnterInside", 71, then(typed("abcdefghi"), x_in_front), "Xabcdefghi", 23},
  };
  for (const BottomRowEntry& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPlatform platform;
    platform.keys_waiting_override = 0;
    Console here{platform};
    here.screen.set_colors(kLightCyan, kBlack, kRed);
    const std::string kept = "row 25 as it was";
    for (std::size_t i = 0; i < kept.size(); ++i) platform.memory.at(25, static_cast<int>(i) + 1) = Cell{static_cast<uint8_t>(kept[i]), 0x1E};
    here.screen.move_cursor(24, c.column);
    for (const Key& key : c.keys) platform.keys.push_back(key);
    platform.keys.push_back(Key::character(13));
    EXPECT_EQ(read_value(here, ""), c.value);
    EXPECT_EQ(platform.row_text(25, 1, static_cast<int>(kept.size())), kept);
    for (int column = 1; column <= kScreenColumns; ++column)
      EXPECT_EQ(platform.memory.at(25, column).attribute, column <= static_cast<int>(kept.size()) ? 0x1E : 0x07)
          << "row 25 written at column " << column;
    EXPECT_EQ(platform.row_text(c.row_at_end, c.column, kScreenColumns), c.value);
    EXPECT_EQ(platform.row_text(c.row_at_end + 1, 1, 1), " ");
    EXPECT_EQ(here.screen.cursor_row(), 24);
    EXPECT_EQ(here.screen.cursor_column(), 1);
  }
}

TEST_F(ReadValue, ARejectedLineAsksAgainWithRedoFromStart) {
  console.screen.move_cursor(5, 29);
  fake.memory.fill_rows(6, 6, Cell{'-', 0x07});
  type("a,");
  press_enter();
  mark("the rejected line");
  type("b");
  press_enter();
  EXPECT_EQ(read_value(console, ""), "b");
  EXPECT_EQ(row(6), std::string(80, '-'));
  EXPECT_EQ(row(7, 1, 15), "Redo from start");
  EXPECT_EQ(cell(7, 1).attribute, 0x0B);
  EXPECT_EQ(cell(8, 1).character, 'b');
  EXPECT_EQ(waiting_after("the rejected line").row, 8);
  EXPECT_EQ(waiting_after("the rejected line").column, 1);
  EXPECT_EQ(cursor_row(), 9);
}

TEST_F(ReadValue, TheRepeatedQuestionWritesItsPromptAgain) {
  console.screen.move_cursor(10, 1);
  type("Y,N");
  press_enter();
  type("\"y\"x");
  press_enter();
  type("n");
  press_enter();
  EXPECT_EQ(read_value(console, kQuestion), "n");
  EXPECT_EQ(row(12, 1, 15), "Redo from start");
  EXPECT_EQ(row(13, 1, 30), kQuestion);
  EXPECT_EQ(row(15, 1, 15), "Redo from start");
  EXPECT_EQ(row(16, 1, 31), std::string(kQuestion) + "n");
}

TEST_F(ReadValue, CtrlTDrawsAndBlanksTheFunctionKeyLine) {
  console.screen.move_cursor(10, 1);
  type("ab");
  press(Key::character(20));
  mark("the first Ctrl-T");
  when_waiting_after("the first Ctrl-T", [this] {
    EXPECT_EQ(fake.row_text(25, 1, 2), "1 ");
    EXPECT_EQ(fake.row_text(25, 73, 74), "10");
  });
  press(Key::character(20));
  type("c");
  press_enter();
  EXPECT_EQ(read_value(console, ""), "abc");
  EXPECT_FALSE(console.screen.function_key_line());
  EXPECT_EQ(row(25), std::string(80, ' '));
  EXPECT_EQ(row(10, 1, 3), "abc");
  EXPECT_EQ(fake.memory.pending_bells, 0);
}

TEST_F(ReadValue, KeysWithoutAUseRingOrStaySilent) {
  console.screen.move_cursor(10, 1);
  type("a");
  press(Key::named_key(KeyName::up));         // bell
  press(Key::function_key(1));                // silent
  press(Key::alt_key('x'));                   // bell
  press(Key::named_key(KeyName::up, mod_ctrl));  // silent
  press(Key::character(7));                   // bell
  press_enter();
  EXPECT_EQ(read_value(console, ""), "a");
  EXPECT_EQ(fake.memory.pending_bells, 3);
}

// Keys that come in one burst are shown once, when the burst is all in:
// the cursor stands where it was for every wait until then.
TEST_F(ReadValue, ABurstOfKeysIsShownOnceItIsAllIn) {
  console.screen.move_cursor(10, 1);
  fake.keys_waiting_override = 1;
  std::string pasted;
  for (int i = 0; i < 60; ++i) pasted += static_cast<char>('a' + i % 26);
  type(pasted);
  press_enter();
  EXPECT_EQ(read_value(console, kQuestion), pasted);
  EXPECT_EQ(row(10, 31, 80), pasted.substr(0, 50));
  EXPECT_EQ(row(11, 1, 11), pasted.substr(50) + " ");
  for (const CursorAtWait& wait : fake.waits) EXPECT_EQ(wait.column, 31);
}

TEST_F(ReadValue, TypedAheadCharactersAreAppliedBeforeAnEditingKey) {
  console.screen.move_cursor(10, 1);
  fake.keys_waiting_override = 1;
  type("abc");
  press(Key::character(8));
  type("d");
  press_enter();
  EXPECT_EQ(read_value(console, ""), "abd");
}

TEST_F(ReadValue, TheBreakWritesBreakRightAfterTheEntry) {
  console.screen.move_cursor(10, 1);
  type("ab");
  press(Key::named_key(KeyName::home));
  press(Key::character(3));
  EXPECT_THROW(read_value(console, kQuestion), ProgramExit);
  EXPECT_EQ(row(10, 1, 39), std::string(kQuestion) + "ab*Break*");
  EXPECT_EQ(console.end_reason, 0x800D);
}

TEST_F(ReadValue, TypedAheadCharactersAreShownBeforeTheBreak) {
  console.screen.move_cursor(10, 1);
  fake.keys_waiting_override = 1;
  type("ab");
  press(Key::character(3));
  EXPECT_THROW(read_value(console, ""), ProgramExit);
  EXPECT_EQ(row(10, 1, 9), "ab*Break*");
}

TEST_F(ReadValue, AGoneTerminalEndsTheProgramQuietly) {
  console.screen.move_cursor(10, 1);
  type("ab");  // and then no more keys
  EXPECT_THROW(read_value(console, ""), ProgramExit);
  EXPECT_EQ(console.end_reason, 0);
  EXPECT_EQ(row(11).find("Hit any key"), std::string::npos);
}

// --- redirected streams -----------------------------------------------------

class RedirectedInput : public ReadValue {
 protected:
  RedirectedInput() { console.input_redirected = true; }
  void feed(std::string_view bytes) {
    for (unsigned char b : bytes) fake.input_bytes.push_back(b);
  }
};

TEST_F(RedirectedInput, EachByteActsAsItsCode) {
  console.screen.move_cursor(10, 1);
  struct Case {
    std::string bytes;
    std::string value;
  } cases[] = {
      {"yes\r", "yes"},
      {"y\r\n", "y"},
      {std::string("a\0b\r", 4), "a\xfe" "b"},
      {"\xe0\xf0\xfd\r", "\xe0\xf0\xfd"},
      {"ab\ncd\r", "abcd"},
      {"junk\x1bok\r", "ok"},
      {"a\tb\r", "a" + std::string(7, ' ') + "b"},
      {"abc\x08\x08x\r", "ax"},
  };
  for (const Case& c : cases) {
    feed(c.bytes);
    EXPECT_EQ(read_value(console, ""), c.value) << c.bytes;
    fake.input_bytes.clear();
  }
  EXPECT_TRUE(fake.keys.empty());
}

TEST_F(RedirectedInput, EchoesOnTheScreen) {
  console.screen.move_cursor(10, 1);
  feed("hello\r");
  EXPECT_EQ(read_value(console, kQuestion), "hello");
  EXPECT_EQ(row(10, 1, 35), std::string(kQuestion) + "hello");
  EXPECT_EQ(cursor_row(), 11);
}

TEST_F(RedirectedInput, AFileLineLongerThan255Keeps255AndRingsOnce) {
  console.screen.move_cursor(2, 1);
  feed(std::string(300, 'w') + "\r");
  EXPECT_EQ(read_value(console, ""), std::string(255, 'w'));
  EXPECT_EQ(fake.memory.pending_bells, 1);
}

TEST_F(RedirectedInput, EndOfInputRaisesError62AtTheEndOfTheEntry) {
  console.screen.move_cursor(10, 1);
  feed("ab");
  fake.input_bytes.push_back(0x1d);  // cursor back onto the b
  try {
    read_value(console, "");
    ADD_FAILURE() << "no error raised";
  } catch (const ProgramError& error) {
    EXPECT_EQ(error.number, error::input_past_end);
  }
  EXPECT_EQ(row(10, 1, 2), "ab");
  EXPECT_EQ(cursor_row(), 10);
  EXPECT_EQ(cursor_column(), 3);
}

class RedirectedOutput : public ReadValue {
 protected:
  RedirectedOutput() {
    fake.stdout_console = false;
    console.screen.set_output_redirected(true);
  }
};

TEST_F(RedirectedOutput, TheEchoStaysOnTheScreenAndTheLineGoesToTheOutput) {
  console.screen.move_cursor(10, 1);
  type("ab");
  press_enter();
  EXPECT_EQ(read_value(console, "Q:"), "ab");
  EXPECT_EQ(fake.standard_output, "Q:ab\r\n");
  EXPECT_EQ(row(10, 1, 2), "ab");
  EXPECT_EQ(cursor_row(), 11);  // the screen's own line end
  EXPECT_TRUE(console.screen.output_redirected());
  EXPECT_EQ(console.screen.output_column(), 1);
}

// A line terminal (TERM=dumb) sees the entry as it is typed: the bytes
// it gets after each key, and at Enter only the line end.
TEST_F(RedirectedOutput, ALineTerminalGetsTheEchoKeyByKey) {
  fake.on_line_terminal = true;
  console.screen.move_cursor(10, 1);
  const Key backspace = Key::character(8), home = Key::named_key(KeyName::home);
  const Key left = Key::named_key(KeyName::left), end = Key::named_key(KeyName::end);
  struct Step {
    Key key;
    const char* bytes;  // what the key sends
  };
  const Step steps[] = {
      {Key::character('a'), "a"},
      {Key::character('b'), "b"},
      {Key::character('c'), "c"},
      {backspace, "\b \b"},
      {Key::character('c'), "c"},
      {home, "\b\b\b"},
      {Key::character('X'), "\rQ:Xbc\b\b"},
      {Key::named_key(KeyName::right, mod_ctrl), "bc"},
      {left, "\b"},
      {Key::named_key(KeyName::up), "\a"},
      {backspace, "\rQ:Xc \b\b"},
      {end, "c"},
      {Key::character(13), "\r\n"},
  };
  std::vector<std::string> sent_before_key;
  fake.before_key = [&](std::size_t) { sent_before_key.push_back(fake.standard_output); };
  for (const Step& step : steps) press(step.key);
  EXPECT_EQ(read_value(console, "Q:"), "Xc");
  sent_before_key.push_back(fake.standard_output);
  ASSERT_EQ(sent_before_key.size(), std::size(steps) + 1);
  EXPECT_EQ(sent_before_key[0], "Q:");
  for (std::size_t i = 0; i < std::size(steps); ++i)
    EXPECT_EQ(sent_before_key[i + 1].substr(sent_before_key[i].size()), steps[i].bytes) << "key " << i;
  EXPECT_EQ(console.screen.output_column(), 1);
}

TEST_F(RedirectedOutput, EnterInsideTheEntryWritesTheRestFirst) {
  console.screen.move_cursor(10, 1);
  type("abcd");
  press(Key::named_key(KeyName::left));
  press(Key::named_key(KeyName::left));
  press_enter();
  EXPECT_EQ(read_value(console, ""), "abcd");
  EXPECT_EQ(fake.standard_output, "cdabcd\r\n");
}

TEST_F(RedirectedOutput, ARejectedLineSendsRedoFromStartToTheOutput) {
  console.screen.move_cursor(10, 1);
  type("a,b");
  press_enter();
  type("c");
  press_enter();
  EXPECT_EQ(read_value(console, "?"), "c");
  EXPECT_EQ(fake.standard_output, "?a,b\r\n\r\nRedo from start\r\n?c\r\n");
}

TEST_F(RedirectedOutput, WithInputRedirectedTooNothingIsEchoed) {
  console.input_redirected = true;
  console.screen.move_cursor(10, 1);
  for (unsigned char b : std::string("xy\r")) fake.input_bytes.push_back(b);
  EXPECT_EQ(read_value(console, ""), "xy");
  EXPECT_EQ(fake.standard_output, "xy\r\n");
  EXPECT_EQ(row(10, 1, 2), "  ");
  EXPECT_EQ(cursor_row(), 10);
}

TEST_F(RedirectedOutput, TheScreenStaysRedirectedAfterABreak) {
  console.screen.move_cursor(10, 1);
  type("a");
  press(Key::character(3));
  EXPECT_THROW(read_value(console, ""), ProgramExit);
  EXPECT_TRUE(console.screen.output_redirected());
  EXPECT_NE(fake.standard_output.find("*Break*"), std::string::npos);
}

}  // namespace
}  // namespace qm

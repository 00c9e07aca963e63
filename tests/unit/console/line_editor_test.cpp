// The pure line editor: keys to actions, each action's effect on the entry,
// the length limit, the type-ahead group, parsing and comparison.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "console/line_echo.h"
#include "console/line_editor.h"

namespace qm {
namespace {

// Builds an editor in the middle of an entry by writing its public fields directly. The cursor
// isn't checked here, so a caller must keep it between 0 and the text's length. The type-ahead
// group and the refusal flag keep their defaults; a test that needs them sets them afterwards.
LineEditor editor_with(std::string text, std::size_t cursor, bool insert = false) {
  LineEditor editor;
  editor.text = std::move(text);
  editor.cursor = cursor;
  editor.insert_mode = insert;
  return editor;
}

// --- keys -------------------------------------------------------------------

// What a key does to the entry "ab cde fg" with the cursor on the "e" and
// insert mode on, as the operator sees it: the text, the cursor, the insert
// mode, the bell, and whether the entry goes on.
constexpr std::string_view kEntry = "ab cde fg";
// Indexes count from 0: "ab " takes 0 to 2, "cde" 3 to 5, the blank 6, "fg" 7 and 8, and the end
// of the entry is 9. The cursors 3, 7 and 9 expected in the key table come from this, so changing
// kEntry means working them out again.
constexpr std::size_t kOnTheE = 5;

// The expected state after one key. The helpers below fill it from the starting entry, so that a
// table row states only what the key changes.
struct Seen {
  std::string text;
  std::size_t cursor;
  bool insert;
  bool bell;
  EntryOutcome outcome;
};

using Outcome = EntryOutcome;
// An ignored key leaves insert mode on. That tells it apart from a move, which turns it off even
// where the text stays the same.
Seen nothing() { return {std::string(kEntry), kOnTheE, true, false, Outcome::goes_on}; }
Seen rings() { return {std::string(kEntry), kOnTheE, true, true, Outcome::goes_on}; }
// For keys that hand control back to the caller, the Ctrl-T toggle included: the entry is left as
// it was and only the outcome differs.
Seen ends(EntryOutcome outcome) { return {std::string(kEntry), kOnTheE, true, false, outcome}; }
// Moves and erases leave insert mode.
Seen moves_to(std::size_t cursor) {
  return {std::string(kEntry), cursor, false, false, Outcome::goes_on};
}
// Insert mode stays on by default, as after typing, Tab, Backspace and Delete. The erases, and the
// keys that switch the mode off, pass false.
Seen edits(std::string text, std::size_t cursor, bool insert = true) {
  return {std::move(text), cursor, insert, false, Outcome::goes_on};
}

struct KeyCase {
  const char* name;
  Key key;
  Seen seen;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter. Without
// it a failing case would show up as the raw bytes of the struct instead of the key's name.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeysOnAnEntry : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeysOnAnEntry, ShowTheirEffect) {
  const KeyCase& c = GetParam();
  LineEditor editor = editor_with(std::string(kEntry), kOnTheE, true);
  // The key goes the way of a real one: code or name to action, then the step. The last argument
  // says that nothing more is waiting, so a typed character is put into the text within this step
  // instead of staying in the group, and the checks on the text can see it.
  EntryStep step = editor.step(action_for_key(c.key), typed_character(c.key), false);
  EXPECT_EQ(editor.text, c.seen.text);
  EXPECT_EQ(editor.cursor, c.seen.cursor);
  EXPECT_EQ(editor.insert_mode, c.seen.insert);
  // A step carries two changes, one for settling the group and one for the key itself. The
  // operator hears a bell from either, so the two are joined here.
  EXPECT_EQ(step.key_change.bell || step.group_change.bell, c.seen.bell);
  EXPECT_EQ(step.outcome, c.seen.outcome);
}

using Action = EditAction;
// Each row starts afresh from kEntry with insert mode on. Tab shows the arithmetic: from 5 the
// next stop is 8, so three blanks go in before the "e" and the cursor lands on 8. Literals such as
// "ab cd\x01" "e fg" are split because a hex escape takes in every hex digit that follows, and the
// "e" would become part of the code.
const KeyCase kKeyCases[] = {
    {"Enter", Key::character(13), ends(Outcome::ends)},
    {"Backspace", Key::character(8), edits("ab ce fg", 4)},
    {"Tab", Key::character(9), edits("ab cd   e fg", 8)},
    {"Ctrl-R", Key::character(18), edits(std::string(kEntry), kOnTheE, false)},
    {"Ctrl-]", Key::character(29), moves_to(4)},
    {"Ctrl-Backslash", Key::character(28), moves_to(6)},
    {"Ctrl-K", Key::character(11), moves_to(0)},
    {"Ctrl-N", Key::character(14), moves_to(9)},
    {"Ctrl-B", Key::character(2), moves_to(3)},
    {"Ctrl-F", Key::character(6), moves_to(7)},
    {"Ctrl-E", Key::character(5), edits("ab cd", kOnTheE, false)},
    {"Esc", Key::character(27), edits("", 0, false)},
    {"Ctrl-U", Key::character(21), edits("", 0, false)},
    {"Ctrl-J", Key::character(10), edits(std::string(kEntry), kOnTheE, false)},
    {"Ctrl-T", Key::character(20), ends(Outcome::toggles_function_key_line)},
    {"Ctrl-C", Key::character(3), ends(Outcome::breaks)},
    {"Ctrl-G", Key::character(7), rings()},
    {"Ctrl-L", Key::character(12), rings()},
    {"Ctrl-^", Key::character(30), rings()},
    {"Ctrl-_", Key::character(31), rings()},
    {"Ctrl-2", Key::character(0), rings()},
    {"Ctrl-A", Key::character(1), edits("ab cd\x01" "e fg", 6)},
    {"Ctrl-Z", Key::character(26), edits("ab cd\x1a" "e fg", 6)},
    {"letter", Key::character('y'), edits("ab cdye fg", 6)},
    {"DEL glyph", Key::character(127), edits("ab cd\x7f" "e fg", 6)},
    {"code 255", Key::character(255), edits("ab cd\xff" "e fg", 6)},
    {"code 224", Key::character(224), nothing()},
    {"code 240", Key::character(240), nothing()},
    {"code 253", Key::character(253), nothing()},
    {"Left", Key::named_key(KeyName::left), moves_to(4)},
    {"Right", Key::named_key(KeyName::right), moves_to(6)},
    {"Home", Key::named_key(KeyName::home), moves_to(0)},
    {"End", Key::named_key(KeyName::end), moves_to(9)},
    {"Insert", Key::named_key(KeyName::insert), edits(std::string(kEntry), kOnTheE, false)},
    {"Delete", Key::named_key(KeyName::del), edits("ab cd fg", kOnTheE)},
    {"Shift-Left", Key::named_key(KeyName::left, mod_shift), moves_to(4)},
    {"Ctrl-Left", Key::named_key(KeyName::left, mod_ctrl), moves_to(3)},
    {"Ctrl-Right", Key::named_key(KeyName::right, mod_ctrl), moves_to(7)},
    {"Ctrl-End", Key::named_key(KeyName::end, mod_ctrl), edits("ab cd", kOnTheE, false)},
    {"Ctrl-Home", Key::named_key(KeyName::home, mod_ctrl), rings()},
    {"Up", Key::named_key(KeyName::up), rings()},
    {"Down", Key::named_key(KeyName::down), rings()},
    {"PgUp", Key::named_key(KeyName::page_up), rings()},
    {"PgDn", Key::named_key(KeyName::page_down), rings()},
    {"Ctrl-PgUp", Key::named_key(KeyName::page_up, mod_ctrl), rings()},
    {"Ctrl-PgDn", Key::named_key(KeyName::page_down, mod_ctrl), rings()},
    {"Shift-Tab", Key::named_key(KeyName::shift_tab), rings()},
    {"Ctrl-Up", Key::named_key(KeyName::up, mod_ctrl), nothing()},
    {"Alt-Left", Key::named_key(KeyName::left, mod_alt), nothing()},
    {"Ctrl-Delete", Key::named_key(KeyName::del, mod_ctrl), nothing()},
    {"unknown sequence", Key::named_key(KeyName::other), nothing()},
    {"F1", Key::function_key(1), nothing()},
    {"F12", Key::function_key(12), nothing()},
    {"Shift-F1", Key::function_key(1, mod_shift), rings()},
    {"Ctrl-F5", Key::function_key(5, mod_ctrl), rings()},
    {"Alt-F12", Key::function_key(12, mod_alt), rings()},
    {"Alt-a", Key::alt_key('a'), rings()},
    {"Alt-Z", Key::alt_key('Z'), rings()},
    {"Alt-7", Key::alt_key('7'), rings()},
    {"Alt--", Key::alt_key('-'), rings()},
    {"Alt-=", Key::alt_key('='), rings()},
    {"Alt-Backspace", Key::alt_key(8), nothing()},
    {"Alt-.", Key::alt_key('.'), nothing()},
};
// TEST_P only defines the pattern; this line binds it to the table, and without it no row would
// run.
INSTANTIATE_TEST_SUITE_P(LineEditor, KeysOnAnEntry, ::testing::ValuesIn(kKeyCases));

// Goes through all 256 codes: 21 edit, 3 are ignored, and the other 232 must type themselves.
// Among those are the control codes with no editing role, such as 1 and 26.
TEST(LineEditorKeys, KeyboardStoresExactlyTheTypingCodes) {
  std::set<int> editing = {0, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 18, 20, 21,
                           27, 28, 29, 30, 31};
  std::set<int> untypable = {224, 240, 253};
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int code = 0; code < 256; ++code) {
    bool types = action_for_code(static_cast<uint8_t>(code), KeySource::keyboard) ==
                 EditAction::type_character;
    EXPECT_EQ(types, !editing.count(code) && !untypable.count(code)) << code;
  }
}

// The same code can mean different things by source. A zero from the keyboard is an editing code
// that rings, while from redirected input it is typed as 254; 224, 240 and 253 are ignored from
// the keyboard but are ordinary characters in redirected input.
TEST(LineEditorKeys, RedirectedInputTypesZeroAs254AndTheKeyboardMarkers) {
  EXPECT_EQ(action_for_code(0, KeySource::redirected_input), EditAction::type_character);
  EXPECT_EQ(typed_character(0, KeySource::redirected_input), 254);
  EXPECT_EQ(typed_character(0, KeySource::keyboard), 0);
  for (int code : {224, 240, 253})
    EXPECT_EQ(action_for_code(static_cast<uint8_t>(code), KeySource::redirected_input),
              EditAction::type_character);
  // Redirected input still obeys the editing codes: 13 ends the entry, 27 erases it and 3 breaks
  // it off.
  EXPECT_EQ(action_for_code(13, KeySource::redirected_input), EditAction::enter);
  EXPECT_EQ(action_for_code(27, KeySource::redirected_input), EditAction::erase_all);
  EXPECT_EQ(action_for_code(3, KeySource::redirected_input), EditAction::break_entry);
}

// --- actions ----------------------------------------------------------------

struct ActionCase {
  const char* name;
  const char* text;
  std::size_t cursor;
  bool insert;
  EditAction action;
  const char* want_text;
  std::size_t want_cursor;
  bool want_insert;
  // Whether the text changed has no field of its own; the test derives it from text and want_text.
  bool want_bell;
};

class Actions : public ::testing::TestWithParam<ActionCase> {};

TEST_P(Actions, ChangeTextCursorAndInsertMode) {
  const ActionCase& c = GetParam();
  LineEditor editor = editor_with(c.text, c.cursor, c.insert);
  // Calls the action directly, without the step around it, so neither the group nor the refusal of
  // a burst plays a part in these cases.
  EditChange change = editor.apply(c.action);
  EXPECT_EQ(editor.text, c.want_text) << c.name;
  EXPECT_EQ(editor.cursor, c.want_cursor) << c.name;
  EXPECT_EQ(editor.insert_mode, c.want_insert) << c.name;
  EXPECT_EQ(change.bell, c.want_bell) << c.name;
  // An action that leaves the text alone must also report no change, as Delete at the end does.
  // The std::string is needed because comparing two const char pointers would compare addresses,
  // not characters.
  EXPECT_EQ(change.text_changed, std::string(c.text) != c.want_text) << c.name;
}

// Tab stops lie at multiples of 8, and a tab on a stop goes on to the next: from 3 it adds five
// blanks, from 8 it adds eight. When overwriting, the blanks replace what they cross, so
// "abcdefghij" from 2 keeps only "ab" and "ij"; in insert mode they push "cd" along. Two edges are
// easy to break: Backspace at 0 deletes the character under the cursor, and Right at the end types
// a blank.
const ActionCase kActionCases[] = {
    {"backspace inside", "abc", 2, true, Action::backspace, "ac", 1, true, false},
    {"backspace at end", "abc", 3, false, Action::backspace, "ab", 2, false, false},
    {"backspace at 0 deletes under cursor", "abc", 0, false, Action::backspace, "bc", 0, false,
     false},
    {"backspace on empty entry", "", 0, false, Action::backspace, "", 0, false, false},
    {"delete inside", "abc", 1, true, Action::delete_character, "ac", 1, true, false},
    {"delete at end", "abc", 3, false, Action::delete_character, "abc", 3, false, false},
    {"insert on", "abc", 1, false, Action::toggle_insert, "abc", 1, true, false},
    {"insert off", "abc", 1, true, Action::toggle_insert, "abc", 1, false, false},
    {"tab at 3", "abc", 3, false, Action::tab, "abc     ", 8, false, false},
    {"tab at 8", "abcdefgh", 8, false, Action::tab, "abcdefgh        ", 16, false, false},
    {"tab overwrites", "abcdefghij", 2, false, Action::tab, "ab      ij", 8, false, false},
    {"tab inserts", "abcd", 2, true, Action::tab, "ab      cd", 8, true, false},
    {"left", "abc", 2, true, Action::left, "abc", 1, false, false},
    {"left at 0", "abc", 0, false, Action::left, "abc", 0, false, false},
    {"right", "abc", 1, true, Action::right, "abc", 2, false, false},
    {"right at end types a blank", "abc", 3, true, Action::right, "abc ", 4, false, false},
    {"home", "abc", 2, true, Action::home, "abc", 0, false, false},
    {"end", "abc", 1, true, Action::end, "abc", 3, false, false},
    {"word left", "ab cd", 5, true, Action::word_left, "ab cd", 3, false, false},
    {"word right", "ab cd", 0, true, Action::word_right, "ab cd", 3, false, false},
    {"word right to end", "ab  ", 0, false, Action::word_right, "ab  ", 4, false, false},
    {"erase to end", "abcdef", 2, true, Action::erase_to_end, "ab", 2, false, false},
    {"erase to end at end", "ab", 2, false, Action::erase_to_end, "ab", 2, false, false},
    {"esc", "abc", 2, true, Action::erase_all, "", 0, false, false},
    {"esc on empty entry", "", 0, false, Action::erase_all, "", 0, false, false},
    {"ctrl-j", "abc", 1, true, Action::insert_off, "abc", 1, false, false},
    {"bell", "abc", 1, true, Action::bell, "abc", 1, true, true},
    {"ignored", "abc", 1, true, Action::ignore, "abc", 1, true, false},
};
INSTANTIATE_TEST_SUITE_P(LineEditor, Actions, ::testing::ValuesIn(kActionCases));

// first_changed is where the text begins to differ, old_length the length before the edit.
// Backspace from 4 in "abcdef" removes index 3, so it reports 3 and 6 although five characters are
// left.
TEST(LineEditorActions, ReportTheFirstChangedIndexAndTheOldLength) {
  LineEditor editor = editor_with("abcdef", 4);
  EditChange change = editor.backspace();
  EXPECT_EQ(change.first_changed, 3u);
  EXPECT_EQ(change.old_length, 6u);
  editor = editor_with("abcdef", 1);
  change = editor.erase_to_end();
  EXPECT_EQ(change.first_changed, 1u);
  EXPECT_EQ(change.old_length, 6u);
  // Typing at the end changes nothing that was there before: the first changed index equals the
  // old length, 6.
  editor = editor_with("abcdef", 6);
  change = editor.type("g");
  EXPECT_EQ(change.first_changed, 6u);
  EXPECT_EQ(change.old_length, 6u);
}

// --- typing -----------------------------------------------------------------

struct TypeCase {
  const char* name;
  const char* text;
  std::size_t cursor;
  bool insert;
  const char* typed;
  const char* want_text;
  std::size_t want_cursor;
};

class Typing : public ::testing::TestWithParam<TypeCase> {};

// The first changed index must be the cursor from before the typing, not the one it leaves. Every
// row has to alter the text and stay within the limit, since a change without a bell is expected
// throughout.
TEST_P(Typing, PutsCharactersAtTheCursor) {
  const TypeCase& c = GetParam();
  LineEditor editor = editor_with(c.text, c.cursor, c.insert);
  EditChange change = editor.type(c.typed);
  EXPECT_EQ(editor.text, c.want_text) << c.name;
  EXPECT_EQ(editor.cursor, c.want_cursor) << c.name;
  EXPECT_TRUE(change.text_changed) << c.name;
  EXPECT_EQ(change.first_changed, c.cursor) << c.name;
  EXPECT_FALSE(change.bell) << c.name;
}

// Overwriting replaces as far as there is text and then lengthens it: "XYZ" at 3 in "abcd"
// replaces the "d" and adds two characters. Insert mode keeps the rest, so "XY" at 1 gives
// "aXYbcd".
const TypeCase kTypeCases[] = {
    {"into an empty entry", "", 0, false, "y", "y", 1},
    {"overwrite inside", "abcd", 1, false, "XY", "aXYd", 3},
    {"overwrite past the end", "abcd", 3, false, "XYZ", "abcXYZ", 6},
    {"insert inside", "abcd", 1, true, "XY", "aXYbcd", 3},
    {"insert at end", "ab", 2, true, "c", "abc", 3},
    {"control codes are stored", "", 0, false, "\x01\x1a", "\x01\x1a", 2},
};
INSTANTIATE_TEST_SUITE_P(LineEditor, Typing, ::testing::ValuesIn(kTypeCases));

// --- the 255-character limit ------------------------------------------------

TEST(LineEditorLimit, RefusesWhatWouldPassIt) {
  const std::string full(255, 'x');
  // Each of these would make the entry 256 characters long: the tab at 250 because its next stop
  // is 256, Right at the end because it types a blank there, and the insertion at 10 because it
  // pushes a full entry along.
  struct Case {
    const char* name;
    std::string text;
    std::size_t cursor;
    bool insert;
    EditAction action;  // type_character: one more character
  } cases[] = {
      {"one more character", full, 255, false, Action::type_character},
      {"one more character, insert mode", full, 10, true, Action::type_character},
      {"tab at 250", std::string(250, 'x'), 250, false, Action::tab},
      {"right at the end", full, 255, false, Action::right},
  };
  for (Case& c : cases) {
    LineEditor editor = editor_with(c.text, c.cursor, c.insert);
    // apply is given no character to type, so that case goes through type instead.
    EditChange change =
        c.action == Action::type_character ? editor.type("z") : editor.apply(c.action);
    // A refusal rings and leaves text and cursor exactly as they were; nothing is cut to fit.
    EXPECT_TRUE(change.bell) << c.name;
    EXPECT_FALSE(change.text_changed) << c.name;
    EXPECT_EQ(editor.text, c.text) << c.name;
    EXPECT_EQ(editor.cursor, c.cursor) << c.name;
  }
}

TEST(LineEditorLimit, AcceptsExactly255AndOverwritingInsideAFullEntry) {
  LineEditor editor = editor_with(std::string(254, 'x'), 254);
  EXPECT_FALSE(editor.type("y").bell);
  EXPECT_EQ(editor.length(), 255u);
  // With the cursor moved back inside, the three characters replace indexes 10 to 12 and the
  // length stays 255. The limit is on the resulting length, not on typing while the entry is full.
  editor.cursor = 10;
  EditChange change = editor.type("abc");
  EXPECT_FALSE(change.bell);
  EXPECT_EQ(editor.text.substr(10, 3), "abc");
  EXPECT_EQ(editor.length(), 255u);
  // A tab from 247 reaches the stop at 248; from 248 on the next stop, 256,
  // lies past the limit.
  editor = editor_with(std::string(247, 'x'), 247);
  EXPECT_FALSE(editor.tab().bell);
  EXPECT_EQ(editor.length(), 248u);
  EXPECT_TRUE(editor.tab().bell);
  EXPECT_EQ(editor.length(), 248u);
}

// 250 and 6 make 256, one too many. The five characters that would fit are dropped too, and the
// group is emptied, so a later settling doesn't try them again.
TEST(LineEditorLimit, AGroupThatDoesNotFitIsRefusedWhole) {
  LineEditor editor = editor_with(std::string(250, 'x'), 250);
  editor.group = "abcdef";
  EditChange change = editor.apply_group();
  EXPECT_TRUE(change.bell);
  EXPECT_EQ(editor.text, std::string(250, 'x'));
  EXPECT_TRUE(editor.group.empty());
}

// --- the type-ahead group ---------------------------------------------------

TEST(LineEditorGroup, CollectsSixteenThenAppliesBeforeTheSeventeenth) {
  // Characters wait in the group, outside the text, until it holds sixteen. The next one first
  // moves those sixteen into the text, then starts a new group.
  LineEditor editor;
  for (int i = 0; i < 16; ++i) EXPECT_FALSE(editor.collect('a').text_changed);
  EXPECT_EQ(editor.group.size(), 16u);
  EXPECT_TRUE(editor.text.empty());
  // The change reported here is that of the sixteen characters going in at index 0; the "b" itself
  // is still waiting.
  EditChange change = editor.collect('b');
  EXPECT_TRUE(change.text_changed);
  EXPECT_EQ(change.first_changed, 0u);
  EXPECT_EQ(editor.text, std::string(16, 'a'));
  EXPECT_EQ(editor.group, "b");
  editor.apply_group();
  EXPECT_EQ(editor.text, std::string(16, 'a') + "b");
  EXPECT_EQ(editor.cursor, 17u);
}

// 255 is fifteen groups of 16 and 15 more, so the room left must be reckoned with the waiting
// group included. Otherwise a sixteenth full group would be collected, refused whole, and leave
// just 240 characters. The last one kept has index 254, and 254 % 26 is 20, a "u".
TEST(LineEditorGroup, APasteOf300Keeps255WithOneBell) {
  LineEditor editor;
  int bells = 0;
  for (int i = 0; i < 300; ++i)
    bells += editor.collect(static_cast<uint8_t>('a' + i % 26)).bell ? 1 : 0;
  bells += editor.apply_group().bell ? 1 : 0;
  EXPECT_EQ(editor.length(), 255u);
  EXPECT_EQ(bells, 1);
  EXPECT_EQ(editor.text[254], static_cast<char>('a' + 254 % 26));
}

TEST(LineEditorGroup, AFreshBurstAtAFullEntryRingsAgain) {
  LineEditor editor = editor_with(std::string(255, 'x'), 255);
  EXPECT_TRUE(editor.collect('a').bell);
  EXPECT_FALSE(editor.collect('b').bell);  // same burst: refused silently
  // Ends the refused burst, so that the next refusal is heard again. Within a step this happens
  // when nothing more is waiting or an editing key arrives.
  editor.end_burst();
  EXPECT_TRUE(editor.collect('c').bell);
  EXPECT_EQ(editor.length(), 255u);
}

// The cursor is at 0 and insert mode is off, so collecting must judge the length the entry would
// have, not whether it is full already.
TEST(LineEditorGroup, OverwritingInsideAFullEntryIsNotRefused) {
  LineEditor editor = editor_with(std::string(255, 'x'), 0);
  for (char c : std::string("hello")) EXPECT_FALSE(editor.collect(static_cast<uint8_t>(c)).bell);
  editor.apply_group();
  EXPECT_EQ(editor.text.substr(0, 6), "hellox");
  EXPECT_EQ(editor.length(), 255u);
}

// --- the step rule for one key ---------------------------------------------

struct StepCase {
  const char* name;
  std::string text;
  std::size_t cursor;
  std::string group;
  // True while the rest of a burst is being refused, after its one bell.
  bool refusing;
  EditAction action;
  uint8_t character;
  // Whether more input is waiting behind this key. It decides if a typed character stays in the
  // group or is settled at once.
  bool more_waiting;
  // What the key leaves.
  std::string want_text;
  std::size_t want_cursor;
  std::string want_group;
  bool want_refusing;
  // What it reports: the group settled first (and the entry it left), the
  // key's own change, and how the entry goes on.
  bool want_group_settled_first;
  // This and the cursor below are compared only when the group is settled first; the other rows
  // leave them empty and 0.
  std::string want_text_after_group;
  std::size_t want_cursor_after_group;
  bool want_text_changed;
  bool want_bell;
  // Expected for keys that edit, move or ring, but not for typed characters, ignored keys or keys
  // that hand control back.
  bool want_show_key_change_at_once;
  EntryOutcome want_outcome;
};

class Steps : public ::testing::TestWithParam<StepCase> {};

TEST_P(Steps, SettleActAndReportHowTheEntryGoesOn) {
  const StepCase& c = GetParam();
  LineEditor editor = editor_with(c.text, c.cursor);
  editor.group = c.group;
  editor.refusing_burst = c.refusing;
  EntryStep step = editor.step(c.action, c.character, c.more_waiting);
  EXPECT_EQ(editor.text, c.want_text) << c.name;
  EXPECT_EQ(editor.cursor, c.want_cursor) << c.name;
  EXPECT_EQ(editor.group, c.want_group) << c.name;
  EXPECT_EQ(editor.refusing_burst, c.want_refusing) << c.name;
  EXPECT_EQ(step.group_settled_first, c.want_group_settled_first) << c.name;
  // The step keeps the entry as it stood between settling the group and acting on the key, since
  // the final text no longer shows it. Settling counts as done even with an empty group, but then
  // it must report no change of text.
  if (c.want_group_settled_first) {
    EXPECT_EQ(step.text_after_group, c.want_text_after_group) << c.name;
    EXPECT_EQ(step.cursor_after_group, c.want_cursor_after_group) << c.name;
    EXPECT_EQ(step.group_change.text_changed, !c.group.empty()) << c.name;
  }
  EXPECT_EQ(step.key_change.text_changed, c.want_text_changed) << c.name;
  EXPECT_EQ(step.key_change.bell || step.group_change.bell, c.want_bell) << c.name;
  EXPECT_EQ(step.show_key_change_at_once, c.want_show_key_change_at_once) << c.name;
  EXPECT_EQ(step.outcome, c.want_outcome) << c.name;
}

// This string and the next must stay above the table. Objects in one source file are initialised
// in order, and the table copies both while it is being built.
const std::string kFull(255, 'x');
const std::string kSixteen(16, 'g');
// The group goes in by the usual typing rules before an editing key acts. Enter with "ab", cursor
// 1 and group "XY" overwrites the "b" and gives "aXY"; Backspace with "ab" and "cd" first makes
// "abcd", then "abc". A typed character reports its effect as the key's own change, even when that
// is the earlier sixteen going in. The three rows on a full entry follow one burst: bell, silence,
// then the flag cleared when nothing waits.
const StepCase kStepCases[] = {
    {"typed with more waiting joins the group", "ab", 2, "c", false, Action::type_character, 'd',
     true, "ab", 2, "cd", false, false, "", 0, false, false, false, Outcome::goes_on},
    {"typed with nothing waiting settles the group", "ab", 2, "c", false, Action::type_character,
     'd', false, "abcd", 4, "", false, false, "", 0, true, false, false, Outcome::goes_on},
    {"a seventeenth character applies the sixteen first", "", 0, kSixteen, false,
     Action::type_character, 'h', true, kSixteen, 16, "h", false, false, "", 0, true, false, false,
     Outcome::goes_on},
    {"typed at a full entry is refused with the bell", kFull, 255, "", false,
     Action::type_character, 'y', true, kFull, 255, "", true, false, "", 0, false, true, false,
     Outcome::goes_on},
    {"the rest of a refused burst is refused silently", kFull, 255, "", true,
     Action::type_character, 'y', true, kFull, 255, "", true, false, "", 0, false, false, false,
     Outcome::goes_on},
    {"a burst ends when nothing waits", kFull, 255, "", true, Action::type_character, 'y', false,
     kFull, 255, "", false, false, "", 0, false, false, false, Outcome::goes_on},
    {"enter settles the group and ends", "ab", 1, "XY", false, Action::enter, 13, true, "aXY", 3,
     "", false, true, "aXY", 3, false, false, false, Outcome::ends},
    {"ctrl-c settles the group and breaks", "ab", 2, "c", false, Action::break_entry, 3, true,
     "abc", 3, "", false, true, "abc", 3, false, false, false, Outcome::breaks},
    {"ctrl-t settles the group and toggles the line", "ab", 2, "c", false,
     Action::toggle_function_key_line, 20, false, "abc", 3, "", false, true, "abc", 3, false, false,
     false, Outcome::toggles_function_key_line},
    {"an ignored key still settles the group", "ab", 2, "c", true, Action::ignore, 0, true, "abc",
     3, "", false, true, "abc", 3, false, false, false, Outcome::goes_on},
    {"backspace acts on the settled entry", "ab", 2, "cd", false, Action::backspace, 8, true, "abc",
     3, "", false, true, "abcd", 4, true, false, true, Outcome::goes_on},
    {"left after the group", "ab", 2, "c", false, Action::left, 0, false, "abc", 2, "", false, true,
     "abc", 3, false, false, true, Outcome::goes_on},
    {"an editing key ends a refused burst", kFull, 255, "", true, Action::home, 11, true, kFull, 0,
     "", false, true, kFull, 255, false, false, true, Outcome::goes_on},
    {"the bell key rings and is shown", "ab", 1, "", false, Action::bell, 7, false, "ab", 1, "",
     false, true, "ab", 1, false, true, true, Outcome::goes_on},
};
INSTANTIATE_TEST_SUITE_P(LineEditor, Steps, ::testing::ValuesIn(kStepCases));

// --- word movement ----------------------------------------------------------

TEST(LineEditorWords, CtrlLeftAndCtrlRightInAPath) {
  // The words of the path start at 0, 3 and 8, and its length is 11. The last value in each loop
  // is repeated to show that a further move at either end stays put.
  LineEditor editor = editor_with("C:\\VBBS\\TXT", 11);
  for (std::size_t want : {8u, 3u, 0u, 0u}) {
    editor.word_left();
    EXPECT_EQ(editor.cursor, want);
  }
  for (std::size_t want : {3u, 8u, 11u, 11u}) {
    editor.word_right();
    EXPECT_EQ(editor.cursor, want);
  }
}

// Between two letters, every byte either holds the word together (Ctrl-Right
// and Ctrl-Left cross all three) or parts it (they stop on the second
// letter): only the ASCII letters and digits hold it together.
TEST(LineEditorWords, OnlyLettersAndDigitsHoldAWordTogether) {
  constexpr std::string_view kWordCharacters =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  for (int c = 0; c < 256; ++c) {
    // The view leaves out the literal's terminating zero, so byte 0 counts as a separator like the
    // other non-word bytes.
    bool holds = kWordCharacters.find(static_cast<char>(c)) != std::string_view::npos;
    std::string text = std::string("a") + static_cast<char>(c) + "b";
    LineEditor editor = editor_with(text, 0);
    editor.word_right();
    // When the byte holds the word together, the next stop is the end at 3; otherwise it is the
    // "b" at 2. Going left from 3 gives 0 or 2 in the same way.
    EXPECT_EQ(editor.cursor, holds ? 3u : 2u) << "Ctrl-Right over byte " << c;
    editor = editor_with(text, 3);
    editor.word_left();
    EXPECT_EQ(editor.cursor, holds ? 0u : 2u) << "Ctrl-Left over byte " << c;
  }
}

// --- parse_value ------------------------------------------------------------

struct ParseCase {
  const char* name;
  std::string line;
  bool accepted;
  std::string value;
};

class Parsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parsing, TakesOneValueFromTheLine) {
  const ParseCase& c = GetParam();
  std::optional<std::string> value = parse_value(c.line);
  // Stops the case on a mismatch, so that the value below is never read from an empty optional. An
  // accepted empty line is a value of no characters, which is not the same as a refused line.
  ASSERT_EQ(value.has_value(), c.accepted) << c.name;
  if (c.accepted) {
    EXPECT_EQ(*value, c.value) << c.name;
  }
}

// Blanks, tabs and line feeds are skipped in front, but only blanks are dropped at the end. A
// quote counts only as the first character of the value; it then keeps blanks and commas up to the
// closing quote or the end of the line. After a closing quote only blanks may follow, and a comma
// outside quotes refuses the line.
const ParseCase kParseCases[] = {
    {"plain", "y", true, "y"},
    {"empty", "", true, ""},
    {"blanks only", "     ", true, ""},
    {"blanks around", "  y  ", true, "y"},
    {"leading tab and line feed", "\t\ny", true, "y"},
    {"trailing tab kept", "y\t", true, "y\t"},
    {"inner blanks kept", "a b  c ", true, "a b  c"},
    {"case kept", "YeS", true, "YeS"},
    {"quoted keeps blanks", "\" y \"", true, " y "},
    {"quoted comma kept", "\"a,b\"", true, "a,b"},
    {"quoted then blanks", "  \"y\"   ", true, "y"},
    {"unclosed quote runs to the end", "\"ab  ", true, "ab  "},
    {"empty quotes", "\"\"", true, ""},
    {"text after the closing quote", "\"y\"x", false, ""},
    {"comma after the closing quote", "\"y\" ,", false, ""},
    {"comma with text after", "Y,N", false, ""},
    {"comma at the end", "a,", false, ""},
    {"comma alone", ",", false, ""},
    {"quote inside is ordinary", "a\"b", true, "a\"b"},
    {"high characters", "\xe0\xfe", true, "\xe0\xfe"},
};
INSTANTIATE_TEST_SUITE_P(LineEditor, Parsing, ::testing::ValuesIn(kParseCases));

// --- compare_text -----------------------------------------------------------

TEST(CompareText, EqualOnlyForTheSameBytes) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"Y", "Y", 0},     {"y", "y", 0},     {"", "", 0},
      {"y", "Y", 1},     {"Y", "y", -1},    {"yes", "y", 1},
      {"y", "yes", -1},  {"Y", "Y ", -1},   {"", "a", -1},
      {"\xff", "a", 1},  {"a", "\x80", -1}, {"ab", "b", -1},
  };
  for (const Case& c : cases) {
    int result = compare_text(c.a, c.b);
    // Reduces the result to -1, 0 or 1, because only its sign is checked, not its size.
    int sign = (result > 0) - (result < 0);
    EXPECT_EQ(sign, c.sign) << '"' << c.a << "\" vs \"" << c.b << '"';
  }
}

// The echo on a line terminal, one state after another: typing at the
// end goes out as typed, a cursor move as backspaces or the characters
// passed over, Backspace at the end as BS blank BS, and every other change
// as the whole line again from CR.
TEST(LineEcho, BringsTheLineToTheEntryFromWhatItShows) {
  // The bytes in each row depend on what the row before left on the line, so rows can't be moved
  // or added without working out the next one again.
  struct Step {
    const char* text;
    std::size_t cursor;
    const char* bytes;
  };
  // On a redraw the text is written from the prompt on, followed by blanks over any leftover
  // characters and then backspaces to the cursor. Going from "Xb" to "b" with the cursor at 0
  // writes "b", one blank, and two backspaces: one over the blank, one over the "b".
  const Step steps[] = {
      {"a", 1, "a"},
      {"ab", 2, "b"},
      {"abc", 3, "c"},
      {"abc", 0, "\b\b\b"},                 // Home
      {"Xbc", 1, "\rQ:Xbc\b\b"},            // X over the a
      {"Xbc", 3, "bc"},                     // End
      {"Xb", 2, "\b \b"},                   // Backspace at the end
      {"Xb", 2, ""},                        // nothing changed
      {"b", 0, "\rQ:b \b\b"},               // Backspace at index 1
      {"", 0, "\rQ: \b"},                   // Esc: a blank over what was there
      {"ab  cd", 6, "ab  cd"},              // a paste at the end
      {"ab  cd", 4, "\b\b"},                // Ctrl-Left
      {"ab  Zcd", 5, "\rQ:ab  Zcd\b\b"},    // inserted inside
  };
  // One echo serves all the steps, because it works out its bytes from the text and cursor it
  // remembers from the last update.
  LineEcho echo;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.text);
    EXPECT_EQ(echo.update(step.text, step.cursor, "Q:"), step.bytes);
    EXPECT_EQ(echo.shown(), step.text);
    EXPECT_EQ(echo.cursor(), step.cursor);
  }
}

}  // namespace
}  // namespace qm

#include "console/line_editor.h"

#include <algorithm>
#include <array>

#include "platform/text/control_codes.h"

namespace qm {

// ---------------------------------------------------------------------------
// Keys to actions.

namespace {

using Action = EditAction;

// Codes 0-31: the Ctrl keys. 32-255 all type (see action_for_code).
// Code 0 is what a terminal sends for Ctrl-2, which rings the bell.
constexpr std::array<EditAction, 32> kControlCodeActions{{
    Action::bell,            // 0  Ctrl-2
    Action::type_character,  // 1  Ctrl-A
    Action::word_left,       // 2  Ctrl-B
    Action::break_entry,     // 3  Ctrl-C
    Action::type_character,  // 4  Ctrl-D
    Action::erase_to_end,    // 5  Ctrl-E
    Action::word_right,      // 6  Ctrl-F
    Action::bell,            // 7  Ctrl-G
    Action::backspace,       // 8  Backspace, Ctrl-H
    Action::tab,             // 9  Tab, Ctrl-I
    Action::insert_off,      // 10 Ctrl-Enter, Ctrl-J
    Action::home,            // 11 Ctrl-K
    Action::bell,            // 12 Ctrl-L
    Action::enter,           // 13 Enter, Ctrl-M
    Action::end,             // 14 Ctrl-N
    Action::type_character,  // 15 Ctrl-O
    Action::type_character,  // 16 Ctrl-P
    Action::type_character,  // 17 Ctrl-Q
    Action::toggle_insert,   // 18 Ctrl-R
    Action::type_character,  // 19 Ctrl-S
    Action::toggle_function_key_line,  // 20 Ctrl-T
    Action::erase_all,       // 21 Ctrl-U
    Action::type_character,  // 22 Ctrl-V
    Action::type_character,  // 23 Ctrl-W
    Action::type_character,  // 24 Ctrl-X
    Action::type_character,  // 25 Ctrl-Y
    Action::type_character,  // 26 Ctrl-Z
    Action::erase_all,       // 27 Esc
    Action::right,           // 28 Ctrl-Backslash
    Action::left,            // 29 Ctrl-]
    Action::bell,            // 30 Ctrl-^
    Action::bell,            // 31 Ctrl-_
}};

constexpr uint8_t kRedirectedZeroCharacter = 254;

// An extended key by its modifiers. Shift alone leaves the editing keys as
// they are, as the PC keyboard's grey keys do.
struct NamedKeyRule {
  KeyName name;
  EditAction plain;
  EditAction shift;
  EditAction ctrl;
  EditAction other;  // Alt, or several modifiers
};

constexpr std::array<NamedKeyRule, 13> kNamedKeyRules{{
    {KeyName::left, Action::left, Action::left, Action::word_left, Action::ignore},
    {KeyName::right, Action::right, Action::right, Action::word_right, Action::ignore},
    {KeyName::home, Action::home, Action::home, Action::bell, Action::ignore},
    {KeyName::end, Action::end, Action::end, Action::erase_to_end, Action::ignore},
    {KeyName::up, Action::bell, Action::bell, Action::ignore, Action::ignore},
    {KeyName::down, Action::bell, Action::bell, Action::ignore, Action::ignore},
    {KeyName::page_up, Action::bell, Action::bell, Action::bell, Action::ignore},
    {KeyName::page_down, Action::bell, Action::bell, Action::bell, Action::ignore},
    {KeyName::insert, Action::toggle_insert, Action::toggle_insert, Action::ignore, Action::ignore},
    {KeyName::del, Action::delete_character, Action::delete_character, Action::ignore,
     Action::ignore},
    {KeyName::function, Action::ignore, Action::bell, Action::bell, Action::bell},
    {KeyName::shift_tab, Action::bell, Action::bell, Action::ignore, Action::ignore},
    {KeyName::other, Action::ignore, Action::ignore, Action::ignore, Action::ignore},
}};

EditAction action_for_named_key(const Key& key) {
  for (const NamedKeyRule& rule : kNamedKeyRules) {
    if (rule.name != key.name) continue;
    switch (key.modifiers) {
      case mod_none: return rule.plain;
      case mod_shift: return rule.shift;
      case mod_ctrl: return rule.ctrl;
      default: return rule.other;
    }
  }
  return Action::ignore;
}

bool is_letter_or_digit(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Alt with a letter, a digit, - or = has a key report of its own on the PC
// keyboard and rings the bell; every other Alt combination is ignored.
EditAction action_for_alt_key(uint8_t code) {
  return is_letter_or_digit(code) || code == '-' || code == '=' ? Action::bell : Action::ignore;
}

// A control code's glyph that arrived as a character (a pasted ♥ is code 3)
// types where the code is stored as a character; it never acts as the Ctrl
// key of that code, and is refused with the bell instead.
EditAction action_for_glyph(uint8_t code) {
  const EditAction action = action_for_code(code, KeySource::keyboard);
  return action == Action::type_character ? action : Action::bell;
}

}  // namespace

bool is_word_character(uint8_t c) { return is_letter_or_digit(c); }

EditAction action_for_code(uint8_t code, KeySource source) {
  if (code < kControlCodeActions.size()) {
    if (code == 0 && source == KeySource::redirected_input) return Action::type_character;
    return kControlCodeActions[code];
  }
  if (source == KeySource::keyboard && is_untypable_code(code))
    return Action::ignore;
  return Action::type_character;
}

EditAction action_for_key(const Key& key) {
  switch (key.kind) {
    case Key::Kind::code: return action_for_code(key.code, KeySource::keyboard);
    case Key::Kind::named: return action_for_named_key(key);
    case Key::Kind::alt: return action_for_alt_key(key.code);
    case Key::Kind::glyph: return action_for_glyph(key.code);
    // Refused like any key that cannot type: with the bell.
    case Key::Kind::unshowable: return EditAction::bell;
  }
  return Action::ignore;
}

uint8_t typed_character(uint8_t code, KeySource source) {
  return code == 0 && source == KeySource::redirected_input ? kRedirectedZeroCharacter : code;
}

uint8_t typed_character(const Key& key) {
  const bool types = key.kind == Key::Kind::code || key.kind == Key::Kind::glyph;
  return types ? typed_character(key.code, KeySource::keyboard) : 0;
}

// ---------------------------------------------------------------------------
// The entry's state.

namespace {

EditChange text_change(std::size_t first_changed, std::size_t old_length) {
  return EditChange{true, first_changed, old_length, false};
}

EditChange bell_only() {
  EditChange change;
  change.bell = true;
  return change;
}

}  // namespace

EditChange merge_changes(const EditChange& first, const EditChange& second) {
  EditChange merged;
  merged.bell = first.bell || second.bell;
  if (first.text_changed && second.text_changed) {
    merged.text_changed = true;
    merged.first_changed = std::min(first.first_changed, second.first_changed);
    merged.old_length = first.old_length;
  } else if (first.text_changed) {
    merged.text_changed = true;
    merged.first_changed = first.first_changed;
    merged.old_length = first.old_length;
  } else if (second.text_changed) {
    merged.text_changed = true;
    merged.first_changed = second.first_changed;
    merged.old_length = second.old_length;
  }
  return merged;
}

bool LineEditor::fits(std::size_t count) const {
  std::size_t new_length = insert_mode ? length() + count : std::max(length(), cursor + count);
  return new_length <= kMaxEntryLength;
}

EditChange LineEditor::type(std::string_view characters) {
  if (characters.empty()) return {};
  if (!fits(characters.size())) return bell_only();
  std::size_t old_length = length();
  std::size_t at = cursor;
  if (insert_mode) {
    text.insert(at, characters);
  } else {
    if (at + characters.size() > text.size()) text.resize(at + characters.size());
    text.replace(at, characters.size(), characters);
  }
  cursor = at + characters.size();
  return text_change(at, old_length);
}

EditChange LineEditor::apply(EditAction action) {
  switch (action) {
    case Action::backspace: return backspace();
    case Action::delete_character: return delete_character();
    case Action::toggle_insert: insert_mode = !insert_mode; return {};
    case Action::tab: return tab();
    case Action::left: return left();
    case Action::right: return right();
    case Action::home: return home();
    case Action::end: return end();
    case Action::word_left: return word_left();
    case Action::word_right: return word_right();
    case Action::erase_to_end: return erase_to_end();
    case Action::erase_all: return erase_all();
    case Action::insert_off: insert_mode = false; return {};
    case Action::bell: return bell_only();
    case Action::ignore:
    case Action::type_character:
    case Action::enter:
    case Action::toggle_function_key_line:
    case Action::break_entry: return {};
  }
  return {};
}

EditChange LineEditor::backspace() {
  if (text.empty()) return {};
  std::size_t old_length = length();
  if (cursor > 0) --cursor;
  text.erase(cursor, 1);
  return text_change(cursor, old_length);
}

EditChange LineEditor::delete_character() {
  if (cursor >= length()) return {};
  std::size_t old_length = length();
  text.erase(cursor, 1);
  return text_change(cursor, old_length);
}

EditChange LineEditor::tab() {
  std::size_t blanks = kTabWidth - cursor % kTabWidth;
  return type(std::string(blanks, ' '));
}

EditChange LineEditor::left() {
  insert_mode = false;
  if (cursor > 0) --cursor;
  return {};
}

EditChange LineEditor::right() {
  insert_mode = false;
  if (cursor < length()) {
    ++cursor;
    return {};
  }
  return type(" ");
}

EditChange LineEditor::home() {
  insert_mode = false;
  cursor = 0;
  return {};
}

EditChange LineEditor::end() {
  insert_mode = false;
  cursor = length();
  return {};
}

EditChange LineEditor::word_left() {
  insert_mode = false;
  auto word = [this](std::size_t i) { return is_word_character(static_cast<uint8_t>(text[i])); };
  std::size_t i = cursor;
  while (i > 0 && !word(i - 1)) --i;
  while (i > 0 && word(i - 1)) --i;
  cursor = i;
  return {};
}

EditChange LineEditor::word_right() {
  insert_mode = false;
  auto word = [this](std::size_t i) { return is_word_character(static_cast<uint8_t>(text[i])); };
  std::size_t i = cursor;
  while (i < length() && word(i)) ++i;
  while (i < length() && !word(i)) ++i;
  cursor = i;
  return {};
}

EditChange LineEditor::erase_to_end() {
  insert_mode = false;
  if (cursor >= length()) return {};
  std::size_t old_length = length();
  text.resize(cursor);
  return text_change(cursor, old_length);
}

EditChange LineEditor::erase_all() {
  insert_mode = false;
  cursor = 0;
  if (text.empty()) return {};
  std::size_t old_length = length();
  text.clear();
  return text_change(0, old_length);
}

// The limit is checked for the group as a whole, so a group never types
// part of itself. A group is closed early, as soon as the next character
// would take it over the limit: what was collected up to there fits and is
// typed, and the character that does not fit is refused with one bell. The
// rest of the same burst (the characters still waiting, as in a paste) is
// refused with it without further bells: pasting 300 characters at an empty
// field keeps the first 255 and rings once, where groups of 16 cut blindly
// would keep 240 and ring for each of the refused groups.
EditChange LineEditor::collect(uint8_t character) {
  if (refusing_burst) return {};
  EditChange change;
  if (group.size() >= kTypeAheadLimit) change = apply_group();
  if (!fits(group.size() + 1)) {
    change = merge_changes(change, apply_group());
    if (!fits(1)) {
      refusing_burst = true;
      change.bell = true;
      return change;
    }
  }
  group.push_back(static_cast<char>(character));
  return change;
}

EditChange LineEditor::apply_group() {
  if (group.empty()) return {};
  EditChange change = type(group);
  group.clear();
  return change;
}

EditChange LineEditor::settle() {
  EditChange change = apply_group();
  end_burst();
  return change;
}

EntryStep LineEditor::step(EditAction action, uint8_t character, bool more_waiting) {
  EntryStep result;
  if (action == Action::type_character) {
    result.key_change = collect(character);
    if (!more_waiting) result.key_change = merge_changes(result.key_change, settle());
    return result;
  }
  result.group_settled_first = true;
  result.group_change = settle();
  result.text_after_group = text;
  result.cursor_after_group = cursor;
  switch (action) {
    case Action::enter: result.outcome = EntryOutcome::ends; break;
    case Action::break_entry: result.outcome = EntryOutcome::breaks; break;
    case Action::toggle_function_key_line:
      result.outcome = EntryOutcome::toggles_function_key_line;
      break;
    case Action::ignore: break;
    default:
      result.key_change = apply(action);
      result.show_key_change_at_once = true;
      break;
  }
  return result;
}

// ---------------------------------------------------------------------------
// Parsing and comparison.

std::optional<std::string> parse_value(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n')) ++i;
  std::string_view rest = line.substr(i);
  if (rest.empty()) return std::string();
  if (rest.front() == '"') {
    std::size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) return std::string(rest.substr(1));
    std::size_t after = rest.find_first_not_of(' ', close + 1);
    if (after != std::string_view::npos) return std::nullopt;
    return std::string(rest.substr(1, close - 1));
  }
  if (rest.find(',') != std::string_view::npos) return std::nullopt;
  std::size_t last = rest.find_last_not_of(' ');
  return std::string(rest.substr(0, last == std::string_view::npos ? 0 : last + 1));
}

int compare_text(std::string_view a, std::string_view b) {
  std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace qm

// The pure core of line input: one entry's state and its editing
// operations, the key -> action table, the parsing of a typed line into one
// value and the exact text comparison. No I/O: line_input puts it on the
// screen.
//
// Every operation reports what changed so that the display can redisplay
// from the first changed position only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal/keys.h"

namespace qm {

constexpr std::size_t kMaxEntryLength = 255;
constexpr std::size_t kTypeAheadLimit = 16;

// What a key does to an entry.
enum class EditAction : uint8_t {
  ignore,                    // no effect, no sound
  bell,                      // the bell only
  type_character,            // the key's code is typed
  enter,                     // ends the entry
  backspace,
  delete_character,
  toggle_insert,
  tab,
  left,
  right,
  home,
  end,
  word_left,
  word_right,
  erase_to_end,
  erase_all,
  insert_off,                // Ctrl-J: the entry stays, insert mode goes off
  toggle_function_key_line,  // Ctrl-T
  break_entry,               // Ctrl-C, Ctrl-Break
};

// Where a code came from: the keyboard cannot type the untypable codes
// (is_untypable_code), while redirected input types them, and a zero byte
// there stands for the character 254.
enum class KeySource : uint8_t { keyboard, redirected_input };

EditAction action_for_code(uint8_t code, KeySource source);
EditAction action_for_key(const Key& key);
// The character a typing code stores (0 from redirected input is 254).
uint8_t typed_character(uint8_t code, KeySource source);
// The character a key from the keyboard types where its action is
// type_character (a code, or a glyph that types); 0 for any other key.
uint8_t typed_character(const Key& key);

bool is_word_character(uint8_t c);

// What one operation did to the entry. When text_changed, the characters
// from first_changed on are new (or gone, if the entry got shorter than
// old_length).
struct EditChange {
  bool text_changed = false;
  std::size_t first_changed = 0;
  std::size_t old_length = 0;
  bool bell = false;
};

// How an entry goes on after a key.
enum class EntryOutcome : uint8_t {
  goes_on,
  ends,                       // Enter
  breaks,                     // Ctrl-C, Ctrl-Break
  toggles_function_key_line,  // Ctrl-T: the entry goes on
};

// What one key did to the entry, in the order the screen shows it.
struct EntryStep {
  // Every key but a typed character first settles the type-ahead group;
  // the screen shows the entry as the group left it before the key acts.
  bool group_settled_first = false;
  EditChange group_change;
  std::string text_after_group;
  std::size_t cursor_after_group = 0;
  // The key's own change: for a typed character, joining the group and,
  // with no further key waiting, the group it then settles. An editing key
  // or the bell has its change shown at once; whatever else is due is shown
  // before the next key is waited for.
  EditChange key_change;
  bool show_key_change_at_once = false;
  EntryOutcome outcome = EntryOutcome::goes_on;
};

struct LineEditor {
  std::string text;
  std::size_t cursor = 0;
  bool insert_mode = false;
  // Characters read while further keys were waiting, applied together.
  std::string group;
  // Set once a group was refused for the length limit: the rest of the
  // same burst of waiting characters is refused with it, silently.
  bool refusing_burst = false;

  std::size_t length() const { return text.size(); }
  // Whether typing `count` characters at the cursor keeps the entry within
  // the limit (overwriting inside the entry never meets it).
  bool fits(std::size_t count) const;

  // Types the characters at the cursor, all or (over the limit) none.
  EditChange type(std::string_view characters);

  // Acts on every action that touches the entry or the insert mode, and
  // reports the bell for `bell`; enter, break_entry,
  // toggle_function_key_line, type_character and ignore change nothing here
  // (step and the caller handle them).
  EditChange apply(EditAction action);

  EditChange backspace();
  EditChange delete_character();
  EditChange tab();
  EditChange left();
  EditChange right();
  EditChange home();
  EditChange end();
  EditChange word_left();
  EditChange word_right();
  EditChange erase_to_end();
  EditChange erase_all();

  // The type-ahead group. collect() takes one typed character into it
  // (step settles the group once no key waits): it applies the group first
  // when it already holds 16, or when the character would take the group
  // over the limit; a character that does not fit even then is refused with
  // one bell, and so is the rest of the burst (silently), until end_burst().
  EditChange collect(uint8_t character);
  EditChange apply_group();
  void end_burst() { refusing_burst = false; }
  // Applies the group and ends the burst: what was typed ahead is due.
  EditChange settle();

  // The rule for one key: its action, the character it types and whether
  // further keys already wait. A typed character joins the group, which is
  // settled as soon as no key waits after it; any other key settles the
  // group first and then acts.
  EntryStep step(EditAction action, uint8_t character, bool more_waiting);
};

// Merges two successive changes into one covering both, for one redisplay.
EditChange merge_changes(const EditChange& first, const EditChange& second);

// The value of a typed line, or nullopt when the line is rejected (a comma
// outside double quotes, or anything but blanks after a closing quote).
std::optional<std::string> parse_value(std::string_view line);

// Exact comparison by unsigned bytes; a text that begins another comes first.
// Negative, zero (equal) or positive.
int compare_text(std::string_view a, std::string_view b);

}  // namespace qm

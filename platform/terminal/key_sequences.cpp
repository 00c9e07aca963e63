#include "platform/terminal/key_sequences.h"

#include <algorithm>

#include "platform/terminal/terminfo.h"
#include "platform/text/utf8.h"

namespace qm {

namespace {

struct EntryKeyName {
  const char* capability;
  Key key;
};

// The standard names and, for the Ctrl forms, the extended ones ncurses
// gives xterm-like entries.
const EntryKeyName kEntryKeyNames[] = {
    {"kich1", Key::named_key(KeyName::insert)},
    {"kdch1", Key::named_key(KeyName::del)},
    {"khome", Key::named_key(KeyName::home)},
    {"kend", Key::named_key(KeyName::end)},
    {"kcuu1", Key::named_key(KeyName::up)},
    {"kcud1", Key::named_key(KeyName::down)},
    {"kcuf1", Key::named_key(KeyName::right)},
    {"kcub1", Key::named_key(KeyName::left)},
    {"kIC5", Key::named_key(KeyName::insert, mod_ctrl)},
    {"kDC5", Key::named_key(KeyName::del, mod_ctrl)},
    {"kHOM5", Key::named_key(KeyName::home, mod_ctrl)},
    {"kEND5", Key::named_key(KeyName::end, mod_ctrl)},
    {"kUP5", Key::named_key(KeyName::up, mod_ctrl)},
    {"kDN5", Key::named_key(KeyName::down, mod_ctrl)},
    {"kRIT5", Key::named_key(KeyName::right, mod_ctrl)},
    {"kLFT5", Key::named_key(KeyName::left, mod_ctrl)},
};

bool is_escape_sequence(std::string_view bytes) {
  return bytes.size() >= 3 && bytes[0] == '\x1b' && (bytes[1] == '[' || bytes[1] == 'O');
}

// ---------------------------------------------------------------------------
// The sequences, as xterm, VT220-style terminals, rxvt and the Linux console
// send them.

struct SequenceKey {
  char final_byte;
  KeyName name;
  uint8_t function_number;  // for KeyName::function
  uint8_t modifiers;        // implied by the form itself (rxvt)
};

// Esc [ <final> and Esc [ 1 ; <mod> <final>, and Esc O <final> and Esc O
// <mod> <final>: the same letters in both forms.
constexpr SequenceKey kLetterKeys[] = {
    {'A', KeyName::up, 0, mod_none},
    {'B', KeyName::down, 0, mod_none},
    {'C', KeyName::right, 0, mod_none},
    {'D', KeyName::left, 0, mod_none},
    {'H', KeyName::home, 0, mod_none},
    {'F', KeyName::end, 0, mod_none},
    {'P', KeyName::function, 1, mod_none},  // modified F1-F4: Esc [ 1 ; 5 P
    {'Q', KeyName::function, 2, mod_none},
    {'R', KeyName::function, 3, mod_none},  // in the CSI form only with a modifier, see below
    {'S', KeyName::function, 4, mod_none},
};

// The letters of one form only: Shift-Tab, and rxvt's arrows, whose Shift
// form is Esc [ and Ctrl form Esc O with a lower-case letter.
constexpr SequenceKey kCsiOnlyLetterKeys[] = {
    {'Z', KeyName::shift_tab, 0, mod_none}, {'a', KeyName::up, 0, mod_shift},
    {'b', KeyName::down, 0, mod_shift},     {'c', KeyName::right, 0, mod_shift},
    {'d', KeyName::left, 0, mod_shift},
};
constexpr SequenceKey kSs3OnlyLetterKeys[] = {
    {'a', KeyName::up, 0, mod_ctrl},
    {'b', KeyName::down, 0, mod_ctrl},
    {'c', KeyName::right, 0, mod_ctrl},
    {'d', KeyName::left, 0, mod_ctrl},
};

// The numeric keypad in application mode sends Esc O <final>: it types.
struct KeypadKey {
  char final_byte;
  uint8_t code;
};
constexpr KeypadKey kSs3KeypadKeys[] = {
    {'M', 13},  {'X', '='}, {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'},
    {'n', '.'}, {'o', '/'}, {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'},
    {'t', '4'}, {'u', '5'}, {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'},
};

// Esc [ <number> ~ and Esc [ <number> ; <mod> ~.
struct NumberedKey {
  int number;
  KeyName name;
  uint8_t function_number;
};
constexpr NumberedKey kNumberedKeys[] = {
    {1, KeyName::home, 0},       {2, KeyName::insert, 0},     {3, KeyName::del, 0},
    {4, KeyName::end, 0},        {5, KeyName::page_up, 0},    {6, KeyName::page_down, 0},
    {7, KeyName::home, 0},       {8, KeyName::end, 0},        {11, KeyName::function, 1},
    {12, KeyName::function, 2},  {13, KeyName::function, 3},  {14, KeyName::function, 4},
    {15, KeyName::function, 5},  {17, KeyName::function, 6},  {18, KeyName::function, 7},
    {19, KeyName::function, 8},  {20, KeyName::function, 9},  {21, KeyName::function, 10},
    {23, KeyName::function, 11}, {24, KeyName::function, 12},
};

// The final byte after the number: rxvt marks Ctrl and Shift+Ctrl there.
struct NumberedFinal {
  char final_byte;
  uint8_t modifiers;
};
constexpr NumberedFinal kNumberedFinals[] = {
    {'~', mod_none},
    {'^', mod_ctrl},
    {'@', static_cast<uint8_t>(mod_ctrl | mod_shift)},
};

// Esc [ [ <final>: the Linux console's F1-F5.
constexpr SequenceKey kLinuxFunctionKeys[] = {
    {'A', KeyName::function, 1, mod_none}, {'B', KeyName::function, 2, mod_none},
    {'C', KeyName::function, 3, mod_none}, {'D', KeyName::function, 4, mod_none},
    {'E', KeyName::function, 5, mod_none},
};

// ---------------------------------------------------------------------------

template <typename Table>
const auto* find_final(const Table& table, char final_byte) {
  for (const auto& entry : table) {
    if (entry.final_byte == final_byte) return &entry;
  }
  return static_cast<decltype(&table[0])>(nullptr);
}

// The letter's key in the form whose own letters are `form_only`.
template <std::size_t N>
const SequenceKey* letter_key(const SequenceKey (&form_only)[N], char final_byte) {
  if (const SequenceKey* entry = find_final(kLetterKeys, final_byte)) return entry;
  return find_final(form_only, final_byte);
}

Key key_from(const SequenceKey& entry, uint8_t modifiers) {
  const auto all = static_cast<uint8_t>(entry.modifiers | modifiers);
  if (entry.name == KeyName::function) return Key::function_key(entry.function_number, all);
  return Key::named_key(entry.name, all);
}

// The numeric parameters: digits separated by ';'. Anything else (private
// markers such as '?', intermediates) means the sequence is no key.
struct Parameters {
  static constexpr int kMax = 4;
  int values[kMax] = {};  // an empty field is 0
  int count = 0;
};

std::optional<Parameters> parse_parameters(std::string_view text) {
  Parameters result;
  if (text.empty()) return result;
  result.count = 1;
  for (char c : text) {
    if (c == ';') {
      if (result.count == Parameters::kMax) return std::nullopt;
      ++result.count;
    } else if (c >= '0' && c <= '9') {
      int& value = result.values[result.count - 1];
      if (value > 9999) return std::nullopt;
      value = value * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  return result;
}

// The xterm modifier parameter: 1 + (Shift 1, Alt 2, Ctrl 4); the Meta bit
// above them has no PC counterpart and is left out.
uint8_t modifiers_from_parameter(int value) {
  if (value <= 1) return mod_none;
  return static_cast<uint8_t>((value - 1) & (mod_shift | mod_alt | mod_ctrl));
}

bool is_arrow_letter(char final_byte) { return final_byte >= 'A' && final_byte <= 'D'; }

// Esc [ ... <letter>: unmodified, or the "1 ; mod" form.
std::optional<Key> csi_letter_key(const Parameters& p, char final_byte, CtrlArrows ctrl_arrows) {
  const SequenceKey* entry = letter_key(kCsiOnlyLetterKeys, final_byte);
  if (entry == nullptr) return std::nullopt;
  if (ctrl_arrows == CtrlArrows::by_other_form && p.count == 0 && is_arrow_letter(final_byte))
    return key_from(*entry, mod_ctrl);
  uint8_t modifiers = mod_none;
  if (p.count == 2 && p.values[0] <= 1) {
    modifiers = modifiers_from_parameter(p.values[1]);
  } else if (p.count > 1 || (p.count == 1 && p.values[0] > 1)) {
    return std::nullopt;
  }
  // Esc [ row ; column R is also how a terminal reports its cursor; xterm
  // sends F3 this way only with a modifier, so only that form is F3.
  if (final_byte == 'R' && modifiers == mod_none) return std::nullopt;
  return key_from(*entry, modifiers);
}

// Esc [ number ~ and Esc [ number ; mod ~ (and rxvt's ^ and @ forms).
std::optional<Key> csi_numbered_key(const Parameters& p, char final_byte) {
  const NumberedFinal* final_entry = find_final(kNumberedFinals, final_byte);
  if (final_entry == nullptr || p.count < 1 || p.count > 2) return std::nullopt;
  for (const NumberedKey& entry : kNumberedKeys) {
    if (entry.number != p.values[0]) continue;
    auto modifiers = final_entry->modifiers;
    if (p.count == 2) modifiers = static_cast<uint8_t>(modifiers | modifiers_from_parameter(p.values[1]));
    if (entry.name == KeyName::function) return Key::function_key(entry.function_number, modifiers);
    return Key::named_key(entry.name, modifiers);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Key> csi_key(std::string_view parameters, char final_byte, CtrlArrows ctrl_arrows) {
  const std::optional<Parameters> p = parse_parameters(parameters);
  if (!p) return std::nullopt;
  if (std::optional<Key> key = csi_letter_key(*p, final_byte, ctrl_arrows)) return key;
  return csi_numbered_key(*p, final_byte);
}

// Esc O <final>, with an optional "mod" or "1 ; mod" before the final.
std::optional<Key> ss3_key(std::string_view parameters, char final_byte) {
  const std::optional<Parameters> p = parse_parameters(parameters);
  if (!p || p->count > 2) return std::nullopt;
  if (const KeypadKey* keypad = find_final(kSs3KeypadKeys, final_byte)) {
    return Key::character(keypad->code);
  }
  const SequenceKey* entry = letter_key(kSs3OnlyLetterKeys, final_byte);
  if (entry == nullptr) return std::nullopt;
  const int modifier = p->count == 0 ? 0 : p->values[p->count - 1];
  return key_from(*entry, modifiers_from_parameter(modifier));
}

std::optional<Key> linux_function_key(char final_byte, uint8_t modifiers) {
  const SequenceKey* entry = find_final(kLinuxFunctionKeys, final_byte);
  if (entry == nullptr) return std::nullopt;
  return key_from(*entry, modifiers);
}

std::vector<EntryKey> read_entry_keys(const char* term) {
  std::vector<EntryKey> keys;
  if (term == nullptr || *term == '\0' || !terminfo::load(term)) return keys;
  for (const EntryKeyName& name : kEntryKeyNames) {
    std::optional<std::string> bytes = terminfo::text(name.capability);
    if (!bytes || !is_escape_sequence(*bytes)) continue;
    // The first name for a string wins (an entry may give two keys alike).
    if (entry_key(keys, *bytes)) continue;
    keys.push_back({*bytes, name.key});
  }
  terminfo::unload();
  return keys;
}

std::optional<Key> entry_key(const std::vector<EntryKey>& keys, std::string_view bytes) {
  auto found = std::find_if(keys.begin(), keys.end(), [&](const EntryKey& k) { return k.bytes == bytes; });
  if (found == keys.end()) return std::nullopt;
  return found->key;
}

CtrlArrows ctrl_arrows_of(std::string_view term, const std::vector<EntryKey>& keys,
                          std::string_view device_attributes) {
  const bool plain_arrows_ss3 = entry_key(keys, "\x1bOD") == Key::named_key(KeyName::left) &&
                                entry_key(keys, "\x1bOC") == Key::named_key(KeyName::right);
  const bool putty = term.starts_with("putty") || device_attributes == "?6";
  return plain_arrows_ss3 && putty ? CtrlArrows::by_other_form : CtrlArrows::by_modifier;
}

MouseReportTail::Progress MouseReportTail::take(uint8_t byte) {
  if (continuation_due_) {
    continuation_due_ = false;
    if (is_utf8_continuation_byte(byte)) return units_left_ == 0 ? Progress::done : Progress::more;
    if (units_left_ == 0) return Progress::done_before;
  }
  --units_left_;
  if (utf8_length_from_lead(byte) == 2) {
    continuation_due_ = true;  // its second byte may still come
    return Progress::more;
  }
  return units_left_ == 0 ? Progress::done : Progress::more;
}

}  // namespace qm

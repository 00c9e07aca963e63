#include "platform/terminal/key_sequences.h"

#include <algorithm>

#include "platform/terminal/terminfo.h"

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

bool is_lead_byte(uint8_t byte) { return byte >= 0xC2 && byte <= 0xDF; }
bool is_continuation_byte(uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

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

MouseReportTail::Progress MouseReportTail::take(uint8_t byte) {
  if (continuation_due_) {
    continuation_due_ = false;
    if (is_continuation_byte(byte)) return units_left_ == 0 ? Progress::done : Progress::more;
    if (units_left_ == 0) return Progress::done_before;
  }
  --units_left_;
  if (is_lead_byte(byte)) {
    continuation_due_ = true;  // its second byte may still come
    return Progress::more;
  }
  return units_left_ == 0 ? Progress::done : Progress::more;
}

}  // namespace qm

// The key sequences the key decoder knows: its built-in set, as xterm,
// VT220-style terminals, rxvt and the Linux console send them; the strings
// the terminal's terminfo entry gives for its editing keys; and the mouse
// reports a terminal sends unasked when an earlier program left it in a
// mouse mode, which are never keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/keys.h"

namespace qm {

// How a terminal sends Ctrl with an arrow: with xterm's modifier parameter
// (Esc [ 1 ; 5 D), or as PuTTY does in keypad-transmit mode, in the other
// form: its plain arrows are then Esc O D and the like, and Esc [ D with no
// parameter is Ctrl-Left.
enum class CtrlArrows : uint8_t { by_modifier, by_other_form };

// The key of Esc [ <parameters> <final>, of Esc O <parameters> <final>, and
// of the Linux console's Esc [ [ <final> (with `modifiers` added) in the
// built-in set; nullopt for a sequence that is no key.
std::optional<Key> csi_key(std::string_view parameters, char final_byte,
                           CtrlArrows ctrl_arrows = CtrlArrows::by_modifier);
std::optional<Key> ss3_key(std::string_view parameters, char final_byte);
std::optional<Key> linux_function_key(char final_byte, uint8_t modifiers);

// One key as the entry names it: its bytes (an Esc sequence) and the key.
struct EntryKey {
  std::string bytes;
  Key key;
  bool operator==(const EntryKey&) const = default;
};

// The entry's Insert, Delete, Home, End and arrow keys, and their Ctrl
// forms where it has them; only those sent as Esc [ or Esc O sequences,
// which is how the decoder reads them. Empty for an unknown terminal.
std::vector<EntryKey> read_entry_keys(const char* term);

// The key whose bytes these are, if the entry names one.
std::optional<Key> entry_key(const std::vector<EntryKey>& keys, std::string_view bytes);

// PuTTY's Ctrl arrows, where the entry's plain arrows are the Esc O ones
// that its keypad-transmit mode makes PuTTY send: known by its own terminal
// types (putty, putty-256color...), or under TERM=xterm, PuTTY's default, by
// its answer to the device attributes, "?6" (other terminals that answer so
// send their Ctrl arrows with a modifier, or their plain arrows as Esc [).
CtrlArrows ctrl_arrows_of(std::string_view term, const std::vector<EntryKey>& keys,
                          std::string_view device_attributes = {});

// The rest of an X10 or normal-mode mouse report after its Esc [ M: three
// units (button, column, row), each one byte, or with the UTF-8 extension a
// two-byte character where the value is 96 or more.
class MouseReportTail {
 public:
  // Where the report stands after a byte: it needs more; it is complete
  // with this byte; or it was complete before it (its last unit was a lead
  // byte that no continuation followed), and the byte is a key's again.
  enum class Progress : uint8_t { more, done, done_before };
  Progress take(uint8_t byte);

 private:
  int units_left_ = 3;
  bool continuation_due_ = false;
};

}  // namespace qm

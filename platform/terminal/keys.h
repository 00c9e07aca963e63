// A key as the line editor sees it, decoded from what the terminal sends.
#pragma once

#include <cstdint>

namespace qm {

enum class KeyName : uint8_t {
  up, down, left, right, home, end, page_up, page_down, insert, del,
  function,   // F1-F12, number in Key::function_number
  shift_tab,
  other,      // not a named key: the name of code and Alt keys (a sequence
              // the decoder does not know gives no key at all)
};

// The character codes a PC keyboard cannot type: 253 always, 224 and 240
// being the enhanced keyboard's markers.
constexpr uint8_t kUntypableCodes[] = {224, 240, 253};

constexpr bool is_untypable_code(uint8_t code) {
  for (uint8_t untypable : kUntypableCodes)
    if (code == untypable) return true;
  return false;
}

enum KeyModifier : uint8_t { mod_none = 0, mod_shift = 1, mod_alt = 2, mod_ctrl = 4 };

struct Key {
  enum class Kind : uint8_t {
    code,   // a character code 0-255 as the PC keyboard gives it: 1-31 are the
            // Ctrl keys (13 Enter, 8 Backspace, 9 Tab, 27 Esc, 3 Ctrl-C),
            // 32-255 the CP437 characters
    named,  // an extended key: arrows, Home, F1, ...
    alt,    // Alt together with the character `code`
    glyph,  // a character sent as its glyph (UTF-8 or the terminal's own
            // charset) whose code 0-31 is also a Ctrl key: a pasted ♥ is
            // code 3, which must not act as Ctrl-C
    unshowable,  // a character the PC character set has no code for (中,
                 // an emoji, UTF-8 on a terminal of another charset)
  };
  Kind kind = Kind::code;
  uint8_t code = 0;
  KeyName name = KeyName::other;
  uint8_t function_number = 0;  // 1-12 for KeyName::function
  uint8_t modifiers = mod_none;

  static Key character(uint8_t c) { return Key{Kind::code, c, KeyName::other, 0, mod_none}; }
  static Key named_key(KeyName n, uint8_t mods = mod_none) {
    return Key{Kind::named, 0, n, 0, mods};
  }
  static Key function_key(uint8_t number, uint8_t mods = mod_none) {
    return Key{Kind::named, 0, KeyName::function, number, mods};
  }
  static Key alt_key(uint8_t c) { return Key{Kind::alt, c, KeyName::other, 0, mod_alt}; }
  static Key glyph_key(uint8_t c) { return Key{Kind::glyph, c, KeyName::other, 0, mod_none}; }
  static Key unshowable_character() { return Key{Kind::unshowable, 0, KeyName::other, 0, mod_none}; }
  bool operator==(const Key&) const = default;
};

}  // namespace qm

// UTF-8 as the program reads it from other programs and host names: no
// overlong forms, no surrogates, nothing above U+10FFFF. (The key decoder
// reads the terminal's UTF-8 byte by byte as its bytes arrive, by the same
// rules.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The length of the valid UTF-8 character at the start of `bytes` (which
// begins with a byte above 7Fh); 0 when it is not one, -1 when `bytes` ends
// before the character could end.
inline int utf8_character_length(std::string_view bytes) {
  const auto lead = static_cast<uint8_t>(bytes[0]);
  int length = 0;
  uint8_t second_low = 0x80, second_high = 0xBF;  // no overlong forms, no surrogates
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    return 0;
  }
  for (int i = 1; i < length; ++i) {
    if (static_cast<std::size_t>(i) >= bytes.size()) return -1;
    const auto byte = static_cast<uint8_t>(bytes[i]);
    const uint8_t low = i == 1 ? second_low : 0x80;
    const uint8_t high = i == 1 ? second_high : 0xBF;
    if (byte < low || byte > high) return 0;
  }
  return length;
}

// The code point of a valid UTF-8 character of `length` bytes.
inline char32_t utf8_code_point(std::string_view bytes, int length) {
  static constexpr uint8_t kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t code_point = static_cast<uint8_t>(bytes[0]) & kLeadMask[length];
  for (int i = 1; i < length; ++i)
    code_point = (code_point << 6) | (static_cast<uint8_t>(bytes[static_cast<std::size_t>(i)]) & 0x3F);
  return code_point;
}

// One character from the front of `text` (ASCII or valid UTF-8), which is
// advanced past it; nullopt, with `text` as it was, when none starts there.
inline std::optional<char32_t> take_utf8(std::string_view& text) {
  if (text.empty()) return std::nullopt;
  if (static_cast<uint8_t>(text[0]) < 0x80) {
    const char32_t ascii = static_cast<uint8_t>(text[0]);
    text.remove_prefix(1);
    return ascii;
  }
  const int length = utf8_character_length(text);
  if (length <= 0) return std::nullopt;
  const char32_t code_point = utf8_code_point(text, length);
  text.remove_prefix(static_cast<std::size_t>(length));
  return code_point;
}

// Reads a stream that comes in pieces as UTF-8 where its bytes are valid
// UTF-8, and byte by byte elsewhere. A character cut off at the end of a
// piece is held back and read with the next one; at the end of the stream
// its bytes count one by one.
class Utf8Stream {
 public:
  // Gives each character to on_character(code point, its bytes) and each
  // byte that starts none to on_other_byte(byte), in order. `last`: the
  // piece ends the stream, so nothing is held back.
  template <typename OnCharacter, typename OnOtherByte>
  void read(std::string_view piece, bool last, OnCharacter&& on_character,
            OnOtherByte&& on_other_byte) {
    std::string all = std::move(held_);
    held_.clear();
    all.append(piece);
    const std::string_view view = all;
    std::size_t i = 0;
    while (i < view.size()) {
      const auto byte = static_cast<uint8_t>(view[i]);
      if (byte < 0x80) {
        on_character(char32_t{byte}, view.substr(i, 1));
        ++i;
        continue;
      }
      const int length = utf8_character_length(view.substr(i));
      if (length < 0 && !last) {
        held_.assign(view.substr(i));
        return;
      }
      if (length > 0) {
        const std::string_view bytes = view.substr(i, static_cast<std::size_t>(length));
        on_character(utf8_code_point(bytes, length), bytes);
        i += static_cast<std::size_t>(length);
      } else {
        on_other_byte(byte);
        ++i;
      }
    }
  }

  bool holds_cut_character() const { return !held_.empty(); }

 private:
  std::string held_;
};

}  // namespace qm

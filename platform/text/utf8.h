// UTF-8 as the program reads it from other programs, host names and the
// terminal's keys: no overlong forms, no surrogates, nothing above U+10FFFF.
// The one place that says what valid UTF-8 is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

constexpr bool is_utf8_continuation_byte(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The length of the character a lead byte starts (2 to 4); 0 for a byte
// that starts none (a continuation byte, C0h, C1h, F5h and above).
constexpr int utf8_length_from_lead(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether `byte` may follow `lead` as its character's second byte: a
// continuation byte, narrowed after E0h, EDh, F0h and F4h so that no
// overlong form, no surrogate and nothing above U+10FFFF gets through.
constexpr bool utf8_second_byte_fits(uint8_t lead, uint8_t byte) {
  uint8_t low = 0x80, high = 0xBF;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  return byte >= low && byte <= high;
}

// The bits a lead byte of a character of `length` bytes gives its code point.
constexpr char32_t utf8_lead_bits(uint8_t lead, int length) {
  constexpr uint8_t kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  return lead & kLeadMask[length];
}
constexpr char32_t utf8_add_continuation(char32_t code_point, uint8_t byte) {
  return (code_point << 6) | (byte & 0x3Fu);
}

// The length of the valid UTF-8 character at the start of `bytes` (which
// begins with a byte above 7Fh); 0 when it is not one, -1 when `bytes` ends
// before the character could end.
inline int utf8_character_length(std::string_view bytes) {
  const auto lead = static_cast<uint8_t>(bytes[0]);
  const int length = utf8_length_from_lead(lead);
  if (length == 0) return 0;
  for (int i = 1; i < length; ++i) {
    if (static_cast<std::size_t>(i) >= bytes.size()) return -1;
    const auto byte = static_cast<uint8_t>(bytes[static_cast<std::size_t>(i)]);
    if (i == 1 ? !utf8_second_byte_fits(lead, byte) : !is_utf8_continuation_byte(byte)) return 0;
  }
  return length;
}

// The code point of a valid UTF-8 character of `length` bytes.
inline char32_t utf8_code_point(std::string_view bytes, int length) {
  char32_t code_point = utf8_lead_bits(static_cast<uint8_t>(bytes[0]), length);
  for (int i = 1; i < length; ++i)
    code_point =
        utf8_add_continuation(code_point, static_cast<uint8_t>(bytes[static_cast<std::size_t>(i)]));
  return code_point;
}

// One character read byte by byte as its bytes arrive, by the same rules.
class Utf8Character {
 public:
  enum class Step : uint8_t { more, done, broken };
  // False when `lead` starts no character.
  bool start(uint8_t lead) {
    lead_ = lead;
    length_ = utf8_length_from_lead(lead);
    taken_ = 1;
    code_point_ = utf8_lead_bits(lead, length_);
    return length_ != 0;
  }
  // The next byte: the character needs more, is complete with it, or is
  // broken by it (the byte belongs to no part of it).
  Step take(uint8_t byte) {
    const bool fits =
        taken_ == 1 ? utf8_second_byte_fits(lead_, byte) : is_utf8_continuation_byte(byte);
    if (!fits) return Step::broken;
    code_point_ = utf8_add_continuation(code_point_, byte);
    return ++taken_ == length_ ? Step::done : Step::more;
  }
  char32_t code_point() const { return code_point_; }

 private:
  uint8_t lead_ = 0;
  int length_ = 0;
  int taken_ = 0;
  char32_t code_point_ = 0;
};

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

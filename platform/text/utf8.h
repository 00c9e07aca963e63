// The shape of UTF-8 as the program reads it from other programs: no
// overlong forms, no surrogates, nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <cstdint>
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

}  // namespace qm

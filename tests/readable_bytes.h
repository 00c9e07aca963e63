// Bytes sent to a terminal, with the escape and the controls written out,
// for failure messages. Header-only.
#pragma once

#include <string>
#include <string_view>

namespace qm::testing {

inline std::string readable(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    switch (c) {
      case '\x1b': out += "\\e"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\b': out += "\\b"; break;
      case '\a': out += "\\a"; break;
      default: out += c;
    }
  }
  return out;
}

// Each byte as two hex digits, separated by blanks.
inline std::string hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (!out.empty()) out += ' ';
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace qm::testing

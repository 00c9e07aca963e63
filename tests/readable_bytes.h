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

}  // namespace qm::testing

// Sorts what a program wrote to its terminal into the painter's own
// vocabulary and everything else: printable text (UTF-8), CR, LF, BS, BEL,
// and the CSI sequences that move the cursor, edit the screen, set colours
// and the scroll region, and show, hide or shape the cursor. Anything else
// (OSC and DCS strings, terminal resets, mode switches such as the alternate
// screen or mouse reports, queries, other control bytes) is foreign: it can
// only have come from data that reached the terminal unfiltered.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

namespace terminal_bytes_detail {

// Whole strings the program sends as they are: its questions to the
// terminal (cursor style, background, cursor colour, colour 9, version,
// device attributes), the keypad-transmit mode switches of the xterm family, and
// the character set reset that some terminals' rendition reset carries.
constexpr std::string_view kFixedStrings[] = {
    "\x1bP$q q\x1b\\", "\x1b]11;?\x1b\\", "\x1b]12;?\x1b\\", "\x1b]4;9;?\x1b\\", "\x1b[c",
    "\x1b[>q",         "\x1b[?1h\x1b=",   "\x1b[?1l\x1b>",   "\x1b(B",           "\x0f"};

// Final bytes of plain CSI sequences a painter may send: cursor moves
// (A-G, H, f, d), erasing and editing (J, K, X, @, P, L, M, S, T, b), SGR
// (m) and the scroll region (r).
constexpr std::string_view kPlainFinals = "ABCDEFGHfdJKX@PLMSTbmr";

inline std::string shown(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

// Length of the UTF-8 sequence at `at`, 0 if it is not a valid one or
// encodes a C1 control (U+0080 to U+009F).
inline size_t utf8_length(std::string_view bytes, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  size_t length = lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || at + length > bytes.size()) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  if (length == 2 && lead == 0xC2 && byte(at + 1) < 0xA0) return 0;  // C1
  return length;
}

}  // namespace terminal_bytes_detail

// Each foreign piece of `output`, shown with its offset; empty when all of
// it is the painter's.
inline std::vector<std::string> foreign_bytes(std::string_view output) {
  using namespace terminal_bytes_detail;
  std::vector<std::string> found;
  auto report = [&](size_t at, size_t length) {
    found.push_back("at " + std::to_string(at) + ": " + shown(output.substr(at, length)));
  };
  size_t at = 0;
  while (at < output.size()) {
    const auto byte = static_cast<unsigned char>(output[at]);
    const std::string_view rest = output.substr(at);
    if (auto fixed = std::find_if(std::begin(kFixedStrings), std::end(kFixedStrings),
                                  [&](std::string_view s) { return rest.starts_with(s); });
        fixed != std::end(kFixedStrings)) {
      at += fixed->size();
    } else if (byte == 0x1B) {
      if (at + 1 >= output.size() || output[at + 1] != '[') {
        report(at, 2);
        at += 2;
        continue;
      }
      size_t end = at + 2;
      while (end < output.size() && output[end] >= 0x30 && output[end] <= 0x3F) ++end;
      const size_t intermediates = end;
      while (end < output.size() && output[end] >= 0x20 && output[end] <= 0x2F) ++end;
      if (end >= output.size()) {
        report(at, end - at);
        break;
      }
      const std::string_view parameters = output.substr(at + 2, intermediates - at - 2);
      const std::string_view between = output.substr(intermediates, end - intermediates);
      const char final_byte = output[end];
      bool painters = false;
      if (!parameters.empty() && parameters[0] == '?') {
        painters = parameters == "?25" && between.empty() && (final_byte == 'h' || final_byte == 'l');
      } else if (parameters.find_first_of("<=>?") == std::string_view::npos) {
        painters = between.empty() ? kPlainFinals.find(final_byte) != std::string_view::npos
                                   : between == " " && final_byte == 'q';
      }
      if (!painters) report(at, end + 1 - at);
      at = end + 1;
    } else if (byte == '\r' || byte == '\n' || byte == '\b' || byte == '\a' ||
               (byte >= 0x20 && byte < 0x7F)) {
      ++at;
    } else if (size_t length = byte >= 0x80 ? utf8_length(output, at) : 0; length > 0) {
      at += length;
    } else {
      report(at, 1);
      ++at;
    }
  }
  return found;
}

}  // namespace e2e

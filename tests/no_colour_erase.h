// libvterm fills erased cells with the current background (colour erase).
// Many terminals (GNU screen's entries among them) fill them with their own
// default colours instead. This filter makes libvterm behave like those:
// every erase, and every line feed (which may scroll in a row), is run with
// the SGR reset and the rendition put back after it. Header-only.
#pragma once

#include <string>
#include <string_view>

namespace qm::testing {

class WithoutColourErase {
 public:
  // The bytes as libvterm must get them. An escape sequence cut off at the
  // end is held back until the rest comes.
  std::string filter(std::string_view bytes) {
    std::string input = held_ + std::string(bytes);
    held_.clear();
    std::string out;
    std::size_t at = 0;
    while (at < input.size()) {
      std::size_t length = sequence_length(input, at);
      if (length == 0) {  // unfinished
        held_ = input.substr(at);
        break;
      }
      std::string_view token(input.data() + at, length);
      if (is_erase(token)) {
        out += "\x1b[m";
        out += token;
        out += rendition_;
      } else {
        if (is_sgr(token)) remember_sgr(token);
        out += token;
      }
      at += length;
    }
    return out;
  }

 private:
  // 0 when the sequence at `at` is not complete yet.
  static std::size_t sequence_length(const std::string& s, std::size_t at) {
    if (s[at] != '\x1b') return 1;
    if (at + 1 >= s.size()) return 0;
    const char kind = s[at + 1];
    if (kind == '[') {
      for (std::size_t i = at + 2; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x40 && c <= 0x7E) return i - at + 1;
      }
      return 0;
    }
    if (kind == 'P' || kind == ']') {
      std::size_t end = s.find("\x1b\\", at + 2);
      return end == std::string::npos ? 0 : end + 2 - at;
    }
    if (kind == '(' || kind == ')' || kind == '*' || kind == '+')
      return at + 2 < s.size() ? 3 : 0;
    return 2;
  }

  static bool is_erase(std::string_view token) {
    if (token == "\n" || token == "\v" || token == "\f") return true;
    if (token == "\x1b" "D" || token == "\x1b" "E" || token == "\x1b" "M") return true;
    if (token.size() < 3 || token.substr(0, 2) != "\x1b[") return false;
    return std::string_view("JKXLM@PST").find(token.back()) != std::string_view::npos;
  }

  static bool is_sgr(std::string_view token) {
    if (token.size() < 3 || token.substr(0, 2) != "\x1b[" || token.back() != 'm') return false;
    for (char c : token.substr(2, token.size() - 3))
      if (!(c >= '0' && c <= '9') && c != ';') return false;
    return true;
  }

  void remember_sgr(std::string_view token) {
    std::string_view parameters = token.substr(2, token.size() - 3);
    bool resets = parameters.empty() || parameters == "0" || parameters.substr(0, 2) == "0;";
    if (resets) rendition_.clear();
    rendition_ += token;
  }

  std::string held_;
  std::string rendition_;  // the SGR sequences since the last reset
};

}  // namespace qm::testing

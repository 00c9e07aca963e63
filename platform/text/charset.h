// How the PC character set reaches the terminal and comes back from its
// keys, for the three kinds of terminal an operator may have:
//   - UTF-8: every glyph as its Unicode character;
//   - another charset of the locale (ISO-8859-1, KOI8-R, ASCII, ...): each
//     glyph the charset holds in its own bytes, the others as an ASCII
//     stand-in; never a byte 80h-9Fh, which such terminals take as C1
//     control codes;
//   - a terminal that speaks the PC character set itself (BBS terminal
//     programs, ANSI.SYS): the bytes 80h-FFh as they are, the control codes'
//     glyphs as stand-ins.
// The tables are built once, when the terminal's charset is known; looking
// a glyph up is then an index.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

enum class CharsetKind : uint8_t { utf8, locale_charset, pc_charset };

class TerminalCharset {
 public:
  // The default: a UTF-8 terminal.
  static const TerminalCharset& utf8();
  static TerminalCharset pc_charset();
  // The charset named by a locale's codeset ("UTF-8", "ISO-8859-1",
  // "ANSI_X3.4-1968", ...). A codeset iconv does not know is taken as ASCII.
  static TerminalCharset for_codeset(std::string_view codeset);

  CharsetKind kind() const { return kind_; }
  // The bytes that show the glyph of a PC code (1 to 4 bytes).
  std::string_view glyph(uint8_t code) const {
    const Encoded& e = glyphs_[code];
    return {e.bytes, e.length};
  }
  // Text written as a stream of lines on this terminal, in PC codes: its
  // line ends, tabs and bells stay the control codes they are, every other
  // byte shows its glyph, so no other control code reaches the terminal
  // from the text.
  std::string stream_text(std::string_view pc_text) const;
  // Text in this charset (a value given on the command line) in PC codes:
  // each character the PC set has as its code, any other as '?'.
  std::string pc_text(std::string_view text) const;
  // Typed bytes 80h-FFh: the PC code of the character such a byte stands for
  // where the terminal sends one byte per character; nullopt for a byte
  // with no PC character, and for every such byte of a UTF-8 terminal,
  // which the key decoder reads as UTF-8.
  std::optional<uint8_t> typed_code(uint8_t byte) const {
    if (byte < 0x80 || typed_[byte - 0x80] == kNoCode) return std::nullopt;
    return static_cast<uint8_t>(typed_[byte - 0x80]);
  }

 private:
  struct Encoded {
    char bytes[4] = {};
    uint8_t length = 0;
  };
  static constexpr int16_t kNoCode = -1;

  TerminalCharset() = default;
  void set_glyph(uint8_t code, std::string_view bytes);

  CharsetKind kind_ = CharsetKind::utf8;
  std::array<Encoded, 256> glyphs_{};
  std::array<int16_t, 128> typed_{};
};

// The ASCII character that stands for a PC glyph a terminal cannot show:
// box lines as + - |, shades and blocks as #, arrows as < > ^ v, blanks as
// blanks, anything else as ?.
char ascii_stand_in(uint8_t code);

// TERM names of terminals that show the PC character set themselves.
bool is_pc_charset_terminal(std::string_view term);

// The codeset a locale name declares ("de_DE.ISO-8859-1@euro" gives
// "ISO-8859-1"); the C and POSIX locales and names without one give ASCII.
std::string codeset_of_locale_name(std::string_view name);

// The charset of the operator's terminal: the PC character set when TERM
// names a terminal that speaks it, else the charset of the locale.
TerminalCharset choose_terminal_charset(std::string_view term, std::string_view codeset);

// The codeset of the locale named `locale_name` (as the environment names
// it; "" for none): the one its name declares, else the one of the locale's
// data (nl_langinfo). The program's own character handling stays in the C
// locale.
std::string locale_codeset(std::string_view locale_name);

}  // namespace qm

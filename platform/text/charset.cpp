#include "platform/text/charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "platform/text/cp437.h"
#include "platform/text/utf8.h"

namespace qm {

namespace {

constexpr std::string_view kAsciiCodeset = "ANSI_X3.4-1968";

// ---------------------------------------------------------------------------
// The stand-ins, by PC code.

struct StandInRange {
  uint8_t first, last;
  char stand_in;
};

constexpr StandInRange kStandIns[] = {
    {0x00, 0x00, ' '},  // shown as a blank on the PC too
    {0x10, 0x10, '>'},  // ►
    {0x11, 0x11, '<'},  // ◄
    {0x16, 0x16, '#'},  // ▬
    {0x18, 0x18, '^'},  // ↑
    {0x19, 0x19, 'v'},  // ↓
    {0x1A, 0x1A, '>'},  // →
    {0x1B, 0x1B, '<'},  // ←
    {0x1E, 0x1E, '^'},  // ▲
    {0x1F, 0x1F, 'v'},  // ▼
    {0xB0, 0xB2, '#'},  // ░ ▒ ▓
    {0xB3, 0xB3, '|'},  // │
    {0xB4, 0xB9, '+'},  // ┤ ╡ ╢ ╖ ╕ ╣
    {0xBA, 0xBA, '|'},  // ║
    {0xBB, 0xC3, '+'},  // ╗ ╝ ╜ ╛ ┐ └ ┴ ┬ ├
    {0xC4, 0xC4, '-'},  // ─
    {0xC5, 0xCC, '+'},  // ┼ ╞ ╟ ╚ ╔ ╩ ╦ ╠
    {0xCD, 0xCD, '-'},  // ═
    {0xCE, 0xDA, '+'},  // ╬ ╧ ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌
    {0xDB, 0xDF, '#'},  // █ ▄ ▌ ▐ ▀
    {0xFE, 0xFE, '#'},  // ■
    {0xFF, 0xFF, ' '},  // no-break space
};

// ---------------------------------------------------------------------------
// Conversions with iconv, used only while the tables are built.

class Converter {
 public:
  Converter(std::string_view to, std::string_view from)
      : handle_(::iconv_open(std::string(to).c_str(), std::string(from).c_str())) {}
  ~Converter() {
    if (ok()) ::iconv_close(handle_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // The whole of `in` converted, with the shift state reset after it;
  // nullopt when any of it cannot be converted.
  std::optional<std::string> convert(std::string_view in) {
    if (!ok()) return std::nullopt;
    ::iconv(handle_, nullptr, nullptr, nullptr, nullptr);
    char output[16];
    char* in_next = const_cast<char*>(in.data());
    std::size_t in_left = in.size();
    char* out_next = output;
    std::size_t out_left = sizeof output;
    if (::iconv(handle_, &in_next, &in_left, &out_next, &out_left) == static_cast<std::size_t>(-1))
      return std::nullopt;
    if (in_left != 0) return std::nullopt;
    if (::iconv(handle_, nullptr, nullptr, &out_next, &out_left) == static_cast<std::size_t>(-1))
      return std::nullopt;
    return std::string(output, static_cast<std::size_t>(out_next - output));
  }

 private:
  iconv_t handle_;
};

// Code points as four bytes, least significant first. Named UCS-4LE, not its
// twin UTF-32LE: the C library converts it, and ASCII, without loading a
// module, so the C locale's tables cost no shared object.
constexpr const char* kCodePoints = "UCS-4LE";

std::string utf32le(char32_t code_point) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((code_point >> (8 * i)) & 0xFF);
  return bytes;
}

std::optional<char32_t> single_code_point(std::string_view utf32) {
  if (utf32.size() != 4) return std::nullopt;
  char32_t code_point = 0;
  for (int i = 3; i >= 0; --i) code_point = (code_point << 8) | static_cast<uint8_t>(utf32[i]);
  return code_point;
}

// A glyph's bytes are usable in a charset other than UTF-8 when they fit the
// table and hold no control code: no C0 code or DEL (a stateful charset's
// escapes among them) and no byte 80h-9Fh (C1 codes in ISO 2022 terms).
bool usable_in_locale_charset(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > 4) return false;
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F)) return false;
  }
  return true;
}

std::string normalised_codeset(std::string_view codeset) {
  std::string name;
  for (char c : codeset) {
    if (c == '-' || c == '_') continue;
    name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return name;
}

bool names_utf8(std::string_view codeset) { return normalised_codeset(codeset) == "UTF8"; }

bool names_pc_charset(std::string_view codeset) {
  const std::string name = normalised_codeset(codeset);
  return name == "CP437" || name == "IBM437" || name == "437";
}

// Terminals that show the PC character set: BBS terminal programs, the
// ANSI.SYS family and the consoles that keep the PC's font.
constexpr std::string_view kPcCharsetTerminals[] = {
    "ansi",          "ansi-bbs",         "ansi-m",           "ansi-nt",
    "ansi.sys",      "ansi.sys-old",     "ansi.sysk",        "nansi.sys",
    "nansi.sysk",    "ansi-emx",         "ansi-color-2-emx", "ansi-color-3-emx",
    "mono-emx",      "avatar",           "avatar0",          "avatar0+",
    "avatar1",       "cons25",           "cons25-debian",    "cons25-m",
    "cons25w",       "cons30",           "cons30-m",         "cons43",
    "cons43-m",      "cons50",           "cons50-m",         "cons60",
    "cons60-m",
};
// Families whose every variant does.
constexpr std::string_view kPcCharsetTerminalFamilies[] = {"syncterm", "pcansi"};

// Terminal names (TERM and the names above) match in any case of their letters.
bool same_terminal_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------

char ascii_stand_in(uint8_t code) {
  if (code >= 0x20 && code < 0x7F) return static_cast<char>(code);
  for (const StandInRange& range : kStandIns)
    if (code >= range.first && code <= range.last) return range.stand_in;
  return '?';
}

void TerminalCharset::set_glyph(uint8_t code, std::string_view bytes) {
  Encoded& e = glyphs_[code];
  e.length = static_cast<uint8_t>(bytes.copy(e.bytes, sizeof e.bytes));
}

std::string TerminalCharset::pc_text(std::string_view text) const {
  std::string pc;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if (byte < 0x80 || kind_ == CharsetKind::pc_charset) {
      pc += static_cast<char>(byte);
    } else if (kind_ == CharsetKind::locale_charset) {
      pc += static_cast<char>(typed_code(byte).value_or(uint8_t{'?'}));
    } else if (int length = utf8_character_length(text.substr(i)); length > 0) {
      const char32_t code_point = utf8_code_point(text.substr(i), length);
      pc += static_cast<char>(cp437_from_unicode(code_point).value_or(uint8_t{'?'}));
      i += static_cast<size_t>(length) - 1;
    } else {
      pc += '?';
    }
  }
  return pc;
}

std::string TerminalCharset::stream_text(std::string_view pc_text) const {
  std::string out;
  out.reserve(pc_text.size());
  for (char c : pc_text) {
    if (c == '\r' || c == '\n' || c == '\t' || c == '\a')
      out += c;
    else
      out += glyph(static_cast<uint8_t>(c));
  }
  return out;
}

const TerminalCharset& TerminalCharset::utf8() {
  static const TerminalCharset table = [] {
    TerminalCharset t;
    t.kind_ = CharsetKind::utf8;
    for (int code = 0; code < 256; ++code)
      t.set_glyph(static_cast<uint8_t>(code), cp437_utf8(static_cast<uint8_t>(code)));
    t.typed_.fill(kNoCode);
    return t;
  }();
  return table;
}

TerminalCharset TerminalCharset::pc_charset() {
  TerminalCharset t;
  t.kind_ = CharsetKind::pc_charset;
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<uint8_t>(code);
    // The control codes act as controls there too: their glyphs cannot be
    // sent.
    const bool control = c < 0x20 || c == 0x7F;
    const char byte = control ? ascii_stand_in(c) : static_cast<char>(c);
    t.set_glyph(c, std::string_view(&byte, 1));
  }
  for (int i = 0; i < 128; ++i) t.typed_[i] = static_cast<int16_t>(0x80 + i);
  return t;
}

TerminalCharset TerminalCharset::for_codeset(std::string_view codeset) {
  if (names_utf8(codeset)) return utf8();
  if (names_pc_charset(codeset)) return pc_charset();
  TerminalCharset t;
  t.kind_ = CharsetKind::locale_charset;
  Converter to_terminal(codeset, kCodePoints);
  Converter from_terminal(kCodePoints, codeset);
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<uint8_t>(code);
    const char32_t glyph = cp437_to_unicode(c);
    std::optional<std::string> bytes;
    if (glyph >= 0x20 && glyph < 0x7F) {
      bytes = std::string(1, static_cast<char>(glyph));
    } else if (c != 0x00 && c != 0xFF) {
      // 00h and FFh are blanks: their stand-ins say so better than a
      // no-break space.
      bytes = to_terminal.convert(utf32le(glyph));
    }
    if (bytes && usable_in_locale_charset(*bytes)) {
      t.set_glyph(c, *bytes);
    } else {
      const char stand_in = ascii_stand_in(c);
      t.set_glyph(c, std::string_view(&stand_in, 1));
    }
  }
  for (int i = 0; i < 128; ++i) {
    const char byte = static_cast<char>(0x80 + i);
    t.typed_[i] = kNoCode;
    const std::optional<std::string> utf32 = from_terminal.convert(std::string_view(&byte, 1));
    if (!utf32) continue;
    const std::optional<char32_t> code_point = single_code_point(*utf32);
    if (!code_point) continue;
    if (const std::optional<uint8_t> pc = cp437_from_unicode(*code_point)) t.typed_[i] = *pc;
  }
  return t;
}

bool is_pc_charset_terminal(std::string_view term) {
  for (std::string_view name : kPcCharsetTerminals)
    if (same_terminal_name(term, name)) return true;
  for (std::string_view family : kPcCharsetTerminalFamilies) {
    if (term.size() < family.size() || !same_terminal_name(term.substr(0, family.size()), family))
      continue;
    if (term.size() == family.size() || term[family.size()] == '-') return true;
  }
  return false;
}

std::string codeset_of_locale_name(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return std::string(kAsciiCodeset);
  std::string_view codeset = name.substr(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));
  if (codeset.empty()) return std::string(kAsciiCodeset);
  return std::string(codeset);
}

TerminalCharset choose_terminal_charset(std::string_view term, std::string_view codeset) {
  if (is_pc_charset_terminal(term)) return TerminalCharset::pc_charset();
  return TerminalCharset::for_codeset(codeset);
}

std::string locale_codeset(std::string_view name) {
  // A name that says its codeset is taken at its word: loading the locale
  // only to read the same name back costs some 400 KB of resident memory.
  // This also serves a locale that is not installed here, as in a session
  // from another machine.
  if (name.empty() || name == "C" || name == "POSIX" || name.find('.') != std::string_view::npos)
    return codeset_of_locale_name(name);
  // A name without one ("de_DE", "de_DE@euro"): the locale's data knows.
  const char* current = ::setlocale(LC_CTYPE, nullptr);
  const std::string previous = current != nullptr ? current : "C";
  std::string codeset(kAsciiCodeset);
  if (::setlocale(LC_CTYPE, std::string(name).c_str()) != nullptr) codeset = ::nl_langinfo(CODESET);
  ::setlocale(LC_CTYPE, previous.c_str());
  return codeset;
}

}  // namespace qm

/*
 * Checks how the one-byte codes of the video memory become the bytes a terminal is sent, and how
 * the bytes a terminal sends become keys. Tables of cases run both directions through UTF-8,
 * eight-bit locale charsets and the PC character set, using the small helpers below. Further tests
 * cover the choice of a charset from the terminal's name and the locale, where a fixture clears
 * the environment variables first and restores them afterwards. The last test paints a screen and
 * inspects the painter's whole output.
 */
#include "platform/text/charset.h"

#include <locale.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decoded_keys.h"
#include "platform/posix/environment.h"
#include "latin1_locale.h"
#include "platform/painting/painter.h"
#include "readable_bytes.h"

namespace qm {
namespace {

using namespace std::string_literals;

using qm::testing::hex;

// The results are joined without separators, and one code may give several bytes: in UTF-8, B0h
// alone gives E2 96 91.
std::string glyphs(const TerminalCharset& charset, std::string_view codes) {
  std::string out;
  for (char c : codes) out += charset.glyph(static_cast<uint8_t>(c));
  return out;
}

std::vector<Key> typed(const TerminalCharset& charset, std::string_view bytes) {
  return testing::decoded_keys(bytes, charset);
}

// Only meaningful for eight-bit output, since UTF-8 uses these values inside characters, such as
// the 96 and 91 of ░. Without the casts, a signed char holding 85h would be -123 and never reach
// 80h.
bool has_c1_byte(std::string_view bytes) {
  for (char c : bytes)
    if (static_cast<uint8_t>(c) >= 0x80 && static_cast<uint8_t>(c) <= 0x9F) return true;
  return false;
}

// ░ ╔ é ♥ ü as the video memory holds them.
constexpr std::string_view kSampleRow = "\xB0\xC9\x82\x03\x81";

struct CharsetCase {
  const char* name;
  TerminalCharset charset;
  std::string sample_row_bytes;  // what the terminal gets for kSampleRow
  std::string typed_e_acute;     // what the terminal sends for é
  std::vector<Key> typed_keys;   // what the editor then receives
};

// In ISO-8859-1 the sample row becomes # and + for ░ and ╔, which it lacks, E9 for é, ? for the
// heart and FC for ü. The PC character set passes four of the codes unchanged, but 03h is a
// control code on the wire and so becomes ? there too.
std::vector<CharsetCase> charset_cases() {
  return {
      {"UTF-8", TerminalCharset::utf8(), "\u2591\u2554\u00E9\u2665\u00FC", "\xC3\xA9",
       {Key::character(0x82)}},
      {"ISO-8859-1", TerminalCharset::for_codeset("ISO-8859-1"), "#+\xE9?\xFC", "\xE9",
       {Key::character(0x82)}},
      {"ISO-8859-15", TerminalCharset::for_codeset("ISO-8859-15"), "#+\xE9?\xFC", "\xE9",
       {Key::character(0x82)}},
      // KOI8-R keeps ░ at 90h, a C1 position: its stand-in goes instead.
      {"KOI8-R", TerminalCharset::for_codeset("KOI8-R"), "#\xA5???", "", {}},
      // No é there: refused, as the bell says.
      {"ASCII", TerminalCharset::for_codeset("ANSI_X3.4-1968"), "#+???", "\xE9",
       {Key::unshowable_character()}},
      {"unknown to iconv", TerminalCharset::for_codeset("NO-SUCH-CHARSET"), "#+???", "\xE9",
       {Key::unshowable_character()}},
      {"PC character set", TerminalCharset::pc_charset(), "\xB0\xC9\x82?\x81", "\x82",
       {Key::character(0x82)}},
  };
}

TEST(TerminalCharset, GlyphsSentAndCharactersTyped) {
  for (const CharsetCase& c : charset_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hex(glyphs(c.charset, kSampleRow)), hex(c.sample_row_bytes));
    EXPECT_EQ(typed(c.charset, c.typed_e_acute), c.typed_keys);
  }
}

TEST(TerminalCharset, NoGlyphOfAnEightBitCharsetIsAControlCode) {
  for (const char* codeset : {"ISO-8859-1", "ISO-8859-15", "KOI8-R", "CP1252", "ANSI_X3.4-1968"}) {
    SCOPED_TRACE(codeset);
    const TerminalCharset charset = TerminalCharset::for_codeset(codeset);
    // Were one of these names taken for the PC character set, the loop would test the wrong thing:
    // that charset does send 80h to 9Fh.
    EXPECT_EQ(charset.kind(), CharsetKind::locale_charset);
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int code = 0; code < 256; ++code) {
      const std::string_view bytes = charset.glyph(static_cast<uint8_t>(code));
      // An empty result would slip through the byte loop below unchecked, so it stops the test
      // here.
      ASSERT_FALSE(bytes.empty()) << code;
      for (char b : bytes) {
        const auto byte = static_cast<uint8_t>(b);
        EXPECT_FALSE(byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F))
            << "code " << code << " sends " << hex(bytes);
      }
    }
  }
}

TEST(TerminalCharset, PcCharsetTerminalGetsItsOwnBytesAndStandInsForControls) {
  const TerminalCharset charset = TerminalCharset::pc_charset();
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<uint8_t>(code);
    // Unlike in the locale charsets, 80h to 9Fh are not counted as controls: 82h goes out as 82h,
    // the é of such a terminal, while 1Bh goes out as <.
    const bool control = c < 0x20 || c == 0x7F;
    EXPECT_EQ(charset.glyph(c), control ? std::string(1, ascii_stand_in(c)) : std::string(1, char(c)))
        << code;
  }
}

// Text written as a stream of lines (a terminal without cursor addressing):
// é, ╔, and the glyphs of Esc, FF and BS, then the line end, a tab and a bell.
TEST(TerminalCharset, StreamTextKeepsLineEndsTabsAndBellsAndShowsEveryOtherByte) {
  constexpr std::string_view kLine = "Caf\x82 \xC9\x1B\x0C\x08\r\n\t\a";
  struct Case {
    const char* name;
    TerminalCharset charset;
    std::string sent;
  };
  // In the ASCII case 82h becomes ?, C9h becomes +, 1Bh becomes <, and 0Ch and 08h become ?. The
  // final four bytes pass unchanged in each case.
  const Case cases[] = {
      {"UTF-8", TerminalCharset::utf8(), "Caf\u00E9 \u2554\u2190\u2640\u25D8\r\n\t\a"},
      {"ISO-8859-1", TerminalCharset::for_codeset("ISO-8859-1"), "Caf\xE9 +<??\r\n\t\a"},
      {"ASCII", TerminalCharset::for_codeset("ANSI_X3.4-1968"), "Caf? +<??\r\n\t\a"},
      {"PC character set", TerminalCharset::pc_charset(), "Caf\x82 \xC9<??\r\n\t\a"},
  };
  std::string every_code;
  for (int code = 0; code < 256; ++code) every_code += static_cast<char>(code);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hex(c.charset.stream_text(kLine)), hex(c.sent));
    for (char b : c.charset.stream_text(every_code)) {
      const auto byte = static_cast<uint8_t>(b);
      // Bytes 80h to 9Fh are left out of this check because UTF-8 and the PC character set both
      // send them rightly.
      if (byte < 0x20 || byte == 0x7F) {
        EXPECT_TRUE(b == '\r' || b == '\n' || b == '\t' || b == '\a') << hex(std::string(1, b));
      }
    }
  }
}

TEST(TerminalCharset, AsciiStandIns) {
  struct Case {
    uint8_t code;
    char stand_in;
  };
  const Case cases[] = {
      {0xB3, '|'}, {0xBA, '|'}, {0xC4, '-'}, {0xCD, '-'}, {0xDA, '+'}, {0xC9, '+'},
      {0xC5, '+'}, {0xCE, '+'}, {0xB9, '+'}, {0xB0, '#'}, {0xB2, '#'}, {0xDB, '#'},
      {0xDF, '#'}, {0xFE, '#'}, {0x18, '^'}, {0x19, 'v'}, {0x1A, '>'}, {0x1B, '<'},
      {0x1E, '^'}, {0x1F, 'v'}, {0x10, '>'}, {0x11, '<'}, {0x01, '?'}, {0x03, '?'},
      {0x7F, '?'}, {0xE0, '?'}, {0x82, '?'}, {0x00, ' '}, {0xFF, ' '}, {'A', 'A'},
  };
  // The int conversion makes a failure print the code's number; a uint8_t would be streamed as a
  // raw character.
  for (const Case& c : cases) EXPECT_EQ(ascii_stand_in(c.code), c.stand_in) << int(c.code);
}

TEST(TerminalCharset, TypedBytesOfAnEightBitCharset) {
  const TerminalCharset latin1 = TerminalCharset::for_codeset("ISO-8859-1");
  const TerminalCharset koi8 = TerminalCharset::for_codeset("KOI8-R");
  struct Case {
    const char* name;
    // Held by reference, so the charsets are named objects declared before the table and outlive
    // it.
    const TerminalCharset& charset;
    std::string_view bytes;
    std::vector<Key> keys;
  };
  // A byte whose character the PC set lacks still yields a key, the unshowable one, whereas a C1
  // byte yields none. The pilcrow is 14h in the PC set, the same code as Ctrl-T, so it arrives as
  // a glyph key to stay distinct from the command. The literal before "b" is split because b is a
  // hex digit and would be read into the \xE9 escape.
  const Case cases[] = {
      {"u umlaut", latin1, "\xFC", {Key::character(0x81)}},
      {"no-break space", latin1, "\xA0", {Key::character(0xFF)}},
      {"currency sign has no PC character", latin1, "\xA4", {Key::unshowable_character()}},
      {"a C1 byte types nothing", latin1, "\x85", {}},
      {"letters around", latin1, "a\xE9" "b", {Key::character('a'), Key::character(0x82),
                                               Key::character('b')}},
      {"with Alt", latin1, "\x1b\xE9", {Key::alt_key(0x82)}},
      {"the pilcrow's code is Ctrl-T", latin1, "\xB6", {Key::glyph_key(0x14)}},
      {"the section sign's code is Ctrl-U", latin1, "\xA7", {Key::glyph_key(0x15)}},
      {"a box line in KOI8-R", koi8, "\xA5", {Key::character(0xC9)}},
      {"a Cyrillic letter has no PC character", koi8, "\xC1", {Key::unshowable_character()}},
      // Ã and ©: neither is a PC character.
      {"UTF-8 is read byte by byte", latin1, "\xC3\xA9", {Key::unshowable_character(), Key::unshowable_character()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(typed(c.charset, c.bytes), c.keys);
  }
}

TEST(TerminalCharset, TerminalsThatSpeakThePcCharacterSet) {
  for (const char* term : {"syncterm", "SyncTERM", "syncterm-256color", "ansi-bbs", "ansi", "pcansi",
                           "pcansi-25", "ansi.sys", "nansi.sys", "avatar0+", "cons25"})
    EXPECT_TRUE(is_pc_charset_terminal(term)) << term;
  // A matching beginning is not enough: syncterm-256color and pcansi-25 are accepted above, but
  // syncterminal, pcansix and ansi-generic are not, nor is cons25r beside cons25.
  for (const char* term : {"", "xterm", "xterm-256color", "linux", "screen", "vt220", "dumb",
                           "ansi-generic", "pcansix", "cons25l1", "cons25r", "syncterminal"})
    EXPECT_FALSE(is_pc_charset_terminal(term)) << term;
}

TEST(TerminalCharset, ChosenFromTermAndCodeset) {
  // The terminal's name outranks the codeset: syncterm gets the PC character set even in a UTF-8
  // locale.
  EXPECT_EQ(choose_terminal_charset("syncterm", "UTF-8").kind(), CharsetKind::pc_charset);
  EXPECT_EQ(choose_terminal_charset("xterm", "UTF-8").kind(), CharsetKind::utf8);
  EXPECT_EQ(choose_terminal_charset("xterm", "utf8").kind(), CharsetKind::utf8);
  EXPECT_EQ(choose_terminal_charset("xterm", "ISO-8859-1").kind(), CharsetKind::locale_charset);
  // The codeset alone can also select the PC character set, under a terminal name that does not.
  EXPECT_EQ(choose_terminal_charset("xterm", "IBM437").kind(), CharsetKind::pc_charset);
  EXPECT_EQ(choose_terminal_charset("", "ANSI_X3.4-1968").kind(), CharsetKind::locale_charset);
}

TEST(TerminalCharset, CodesetOfALocaleName) {
  struct Case {
    const char* name;
    const char* codeset;
  };
  // The codeset is what stands between the dot and any @, returned as spelled, so C.utf8 gives
  // utf8. A name with no dot, or with nothing after it, counts as ASCII.
  const Case cases[] = {
      {"de_DE.ISO-8859-1@euro", "ISO-8859-1"}, {"en_US.UTF-8", "UTF-8"},
      {"ru_RU.KOI8-R", "KOI8-R"},              {"C.utf8", "utf8"},
      {"C", "ANSI_X3.4-1968"},                 {"POSIX", "ANSI_X3.4-1968"},
      {"", "ANSI_X3.4-1968"},                  {"fr_FR", "ANSI_X3.4-1968"},
      {"fr_FR.", "ANSI_X3.4-1968"},
  };
  for (const Case& c : cases) EXPECT_EQ(codeset_of_locale_name(c.name), c.codeset) << c.name;
}

// ---------------------------------------------------------------------------
// The locale of the environment.

class EnvironmentCodeset : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      // The value is copied before unsetenv, which may invalidate the pointer from getenv. An
      // unset variable is saved as nullopt, so that it is not restored as an empty one.
      saved_.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    // Entry i of saved_ belongs to kVariables[i], as SetUp pushes one entry per name in that
    // order. This also runs after a skipped or failed test body.
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i])
        ::setenv(kVariables[i], saved_[i]->c_str(), 1);
      else
        ::unsetenv(kVariables[i]);
    }
  }

  static constexpr const char* kVariables[] = {"LC_ALL", "LC_CTYPE", "LANG", "LOCPATH"};
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(EnvironmentCodeset, FromTheDataOfALocaleWhoseNameHasNone) {
  testing::Latin1Locale locale("qm_QM");
  if (!locale.made()) GTEST_SKIP() << "localedef cannot make a locale here";
  // The C library finds the locale's data through the process's own LOCPATH.
  ::setenv("LOCPATH", locale.folder().c_str(), 1);
  // The locale is named only in this list, not in the process's environment; LOCPATH alone is set
  // there.
  const std::vector<std::string> entries = {"LC_ALL=" + locale.name()};
  // The name qm_QM carries no codeset and by itself would count as ASCII, so this answer can only
  // come from the locale's data.
  EXPECT_EQ(locale_codeset(locale_name_among(entries)), "ISO-8859-1");
  // A null locale argument only queries. A program starts in the C locale, so another answer would
  // mean the lookup had left its own locale set.
  EXPECT_STREQ(::setlocale(LC_CTYPE, nullptr), "C") << "the program's own locale changed";
}

TEST_F(EnvironmentCodeset, FromTheNameOfALocaleInstalledOrNot) {
  struct Case {
    const char* variable;
    const char* value;
    const char* codeset;
  };
  // The first three names carry a codeset, which is used although no such locale is installed;
  // each sits in a different variable.
  const Case cases[] = {
      {"LC_ALL", "xx_XX.ISO-8859-15", "ISO-8859-15"},
      {"LC_CTYPE", "xx_XX.UTF-8", "UTF-8"},
      {"LANG", "xx_XX.KOI8-R", "KOI8-R"},
      {"LANG", "C.UTF-8", "UTF-8"},
      {"LANG", "xx_XX", "ANSI_X3.4-1968"},  // not installed: no data either
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The PATH entry must be passed over in the search for the locale variables.
    const std::vector<std::string> entries = {"PATH=/bin", std::string(c.variable) + "=" + c.value};
    EXPECT_EQ(locale_codeset(locale_name_among(entries)), c.codeset);
  }
}

TEST_F(EnvironmentCodeset, TheCLocaleIsAsciiWhateverTheOtherVariablesSay) {
  // LC_ALL outranks LANG, so the UTF-8 of the second entry must not show through.
  const std::vector<std::string> entries = {"LC_ALL=C", "LANG=C.UTF-8"};
  EXPECT_EQ(locale_codeset(locale_name_among(entries)), "ANSI_X3.4-1968");
}

// ---------------------------------------------------------------------------
// The painter sends every glyph through the charset.

TEST(TerminalCharset, PainterSendsNoC1ByteInAnEightBitCharset) {
  const TerminalCharset latin1 = TerminalCharset::for_codeset("ISO-8859-1");
  VideoMemory vm;
  // Puts all 256 codes on the screen, row by row from row 1, column 1. The attributes cycle
  // through 07h, 17h and 27h, so neighbouring cells differ in background.
  for (int code = 0; code < 256; ++code)
    vm.at(1 + code / kScreenColumns, 1 + code % kScreenColumns) =
        Cell{static_cast<uint8_t>(code), static_cast<uint8_t>(0x07 + (code % 3) * 0x10)};
  vm.drawn = true;
  Painter painter;
  painter.set_charset(latin1);
  std::string out;
  painter.paint(vm, out);
  EXPECT_FALSE(has_c1_byte(out));
  EXPECT_NE(out.find('\xE9'), std::string::npos) << "é is sent as itself";
  EXPECT_EQ(out.find("\xC3\xA9"), std::string::npos) << "no UTF-8";
}

}  // namespace
}  // namespace qm

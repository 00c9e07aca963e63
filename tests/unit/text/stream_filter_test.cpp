/*
 * Checks the filter that strips escape sequences and control codes from a stream and sends the
 * remaining text in the terminal's charset. Input arrives in pieces through feed(), whose state
 * carries over from one piece to the next; finish() closes the stream, and take_bell() reports
 * whether a bell came outside any sequence. A table fixes single behaviours, random input tests
 * the rule that no unwanted control goes out, and the last test reuses one filter for two streams.
 */
#include "platform/text/stream_filter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "readable_bytes.h"

namespace qm {
namespace {

using namespace std::string_literals;

using qm::testing::hex;

// Built on first use and kept for the whole run, so the tables below can hold references to it.
const TerminalCharset& latin1() {
  static const TerminalCharset charset = TerminalCharset::for_codeset("ISO-8859-1");
  return charset;
}
const TerminalCharset& ascii() {
  static const TerminalCharset charset = TerminalCharset::for_codeset("ANSI_X3.4-1968");
  return charset;
}
const TerminalCharset& pc() {
  static const TerminalCharset charset = TerminalCharset::pc_charset();
  return charset;
}

struct Filtered {
  std::string text;
  bool bell = false;
};

// The pieces fed one after the other, then the end of the stream.
Filtered filter(const std::vector<std::string>& pieces, const TerminalCharset& charset) {
  // One filter takes the pieces in turn, so a sequence or character split between two of them must
  // still be recognised.
  StreamFilter f;
  Filtered result;
  for (const std::string& piece : pieces) f.feed(piece, charset, result.text);
  // Releases a UTF-8 character cut short, byte by byte as PC characters: E2 95 becomes Γ and ò. An
  // unfinished escape sequence is dropped instead.
  f.finish(charset, result.text);
  result.bell = f.take_bell();
  return result;
}

struct Case {
  const char* name;
  std::vector<std::string> pieces;
  std::string text;  // on a UTF-8 terminal
  bool bell = false;
};

TEST(StreamFilter, TakesSequencesAndControlsOutOfTheText) {
  // Literals are split where a hex escape would swallow the next letter, as in \x1b followed by c,
  // and the s suffix keeps the zero byte in the C0 row. A C1 control counts only in its UTF-8
  // form: C2 9B opens a sequence, while a lone 9Bh is the PC character ¢. A second CR in a row is
  // dropped, even with a sequence between the two.
  const Case cases[] = {
      {"plain lines", {"1 file(s) copied\r\n\tok\n"}, "1 file(s) copied\r\n\tok\n"},
      {"SGR", {"x\x1b[31mred\x1b[0m"}, "xred"},
      {"private and intermediate CSI", {"\x1b[?1049h\x1b[3 q\x1b[>c\x1b[!p|"}, "|"},
      {"OSC up to BEL, which does not ring", {"\x1b]0;owned\aafter"}, "after"},
      {"OSC up to ST", {"\x1b]52;c;b3duZWQ=\x1b\\after"}, "after"},
      {"OSC text with line ends and UTF-8", {"\x1b]2;a\r\nb\xc3\xa9\x1b\\c"}, "c"},
      {"DCS up to ST, a BEL inside", {"\x1bP+q544e\a\x1b\\x"}, "x"},
      {"DCS not ended by BEL", {"\x1bP1$r\ahidden"}, ""},
      {"APC, PM, SOS", {"\x1b_apc\x1b\\a\x1b^pm\x1b\\b\x1bXsos\x1b\\c"}, "abc"},
      {"two-byte ESC sequences", {"\x1b" "c\x1b" "7\x1b" "8\x1b=\x1b>\x1bMx"}, "x"},
      {"ESC with intermediates", {"\x1b(0lqk\x1b(B\x1b#8\x1b%G\x1b Fx"}, "lqkx"},
      {"C1 CSI in UTF-8", {"\xc2\x9b?1049hX"}, "X"},
      {"C1 OSC up to C1 ST", {"\xc2\x9d" "0;t\xc2\x9cY"}, "Y"},
      {"C1 DCS, SOS, PM, APC", {"\xc2\x90" "d\xc2\x9c" "1\xc2\x98s\xc2\x9c" "2\xc2\x9ep\xc2\x9c" "3\xc2\x9f" "a\xc2\x9c" "4"},
       "1234"},
      {"other C1 controls dropped", {"a\xc2\x85" "b\xc2\x84" "c\xc2\x8e" "d"}, "abcd"},
      {"C0 controls dropped", {"a\x00\x01\b\x0b\x0c\x0e\x0f\x10\x1c\x1f\x7f" "b"s}, "ab"},
      {"bell noted, not sent", {"ding\a\a\a"}, "ding", true},
      {"CAN and SUB cancel a sequence", {"\x1b[31\x18m\x1b]0;t\x1aok"}, "mok"},
      {"controls act inside a sequence", {"\x1b[1\r;2\nH\x1b(\tBz"}, "\r\n\tz"},
      {"ESC restarts a sequence", {"\x1b[12\x1b[mA\x1b]0;t\x1b[1mB"}, "AB"},
      {"a non-ASCII character ends a sequence and shows", {"\x1b[1\xc3\xa9" "A\x1b\xc3\xa9" "B"},
       "\xc3\xa9" "A\xc3\xa9" "B"},
      {"repeated CR", {"a\r\r\nb\r\x1b[m\r\n"}, "a\r\nb\r\n"},
      {"UTF-8 characters", {"caf\xc3\xa9 \xe2\x95\x94"}, "caf\xc3\xa9 \xe2\x95\x94"},
      {"glyphs of control codes are glyphs", {"\xe2\x99\xa5\xe2\x99\xaa\xe2\x86\x90\xe2\x97\x98"},
       "\xe2\x99\xa5\xe2\x99\xaa\xe2\x86\x90\xe2\x97\x98"},
      {"PC bytes", {"\x82\xb0\xb1\xc9"}, "\xc3\xa9\xe2\x96\x91\xe2\x96\x92\xe2\x95\x94"},
      {"a raw 9Bh is a PC character, not a CSI", {"\x9b" "1m"}, "\xc2\xa2" "1m"},
      {"a character without a PC glyph", {"\xe2\x82\xac"}, "?"},
      {"split sequence", {"x\x1b", "[3", "1mred"}, "xred"},
      {"split OSC", {"\x1b]0;ti", "tle\x1b", "\\ok"}, "ok"},
      {"split UTF-8", {"\xc3", "\xa9", "\xe2\x95", "\x94"}, "\xc3\xa9\xe2\x95\x94"},
      {"split C1 CSI", {"\xc2", "\x9b", "1mZ"}, "Z"},
      {"split CR CR", {"a\r", "\r\n"}, "a\r\n"},
      {"cut UTF-8 at the end: PC characters", {"a\xe2\x95"}, "a\xce\x93\xc3\xb2"},
      {"unfinished sequence at the end", {"ok\x1b]0;never ended"}, "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Filtered got = filter(c.pieces, TerminalCharset::utf8());
    EXPECT_EQ(hex(got.text), hex(c.text));
    EXPECT_EQ(got.bell, c.bell);
  }
}

TEST(StreamFilter, SendsEachCharacterInTheTerminalsCharset) {
  struct CharsetCase {
    const char* name;
    const TerminalCharset& charset;
    std::string text;
  } cases[] = {
      {"UTF-8", TerminalCharset::utf8(), "\xc3\xa9\xc3\xa9\xe2\x95\x94\xe2\x99\xa5\xc2\xa2"},
      {"ISO-8859-1", latin1(), "\xe9\xe9+?\xa2"},
      {"ASCII", ascii(), "??+??"},
      {"PC charset", pc(), "\x82\x82\xc9?\x9b"},
  };
  // é in UTF-8 and as a PC byte, ╔ as a PC byte, ♥ in UTF-8, a raw 9Bh.
  const std::string input = "\xc3\xa9\x82\xc9\xe2\x99\xa5\x9b";
  // C9h could open a two-byte UTF-8 character, but the E2h after it is no continuation byte, so it
  // is read as the PC character ╔. Both forms of é end as the same byte, E9h in ISO-8859-1.
  for (const CharsetCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hex(filter({"\x1b[1m" + input + "\x1b[m"}, c.charset).text), hex(c.text));
  }
}

// Whatever comes in, only text and the line ends and tabs go out: no ESC,
// no other control code, no C1 control in its UTF-8 form, and in an 8-bit
// charset no byte 80h-9Fh at all.
TEST(StreamFilter, NoControlGoesOutWhateverComesIn) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(20261224);
  // Half of the bytes come from here: openers, terminators and C2h with its C1 partners. Evenly
  // random bytes would seldom form a sequence.
  const std::string favoured = "\x1b[]P\\X^_;?0m\a\r\n\x18\x9b\x9c\xc2\x90\x9d";
  auto random_bytes = [&](size_t length) {
    std::string bytes;
    for (size_t i = 0; i < length; ++i) {
      if (random() % 2 == 0)
        bytes += favoured[random() % favoured.size()];
      else
        bytes += static_cast<char>(random() % 256);
    }
    return bytes;
  };
  // The PC charset has no row, since 80h-9Fh are characters there: é goes out as 82h.
  struct CharsetCase {
    const char* name;
    const TerminalCharset& charset;
    bool eight_bit;
  } charsets[] = {{"UTF-8", TerminalCharset::utf8(), false},
                  {"ISO-8859-1", latin1(), true},
                  {"ASCII", ascii(), true}};
  for (const CharsetCase& c : charsets) {
    SCOPED_TRACE(c.name);
    for (int run = 0; run < 2000; ++run) {
      std::vector<std::string> pieces;
      // Pieces of 0 to 23 bytes, so empty ones and sequences cut at odd places both occur.
      for (int piece = 0; piece < 3; ++piece) pieces.push_back(random_bytes(random() % 24));
      const std::string text = filter(pieces, c.charset).text;
      for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<uint8_t>(text[i]);
        // BEL is not allowed either, as a bell is reported through take_bell() and never put in
        // the text.
        const bool allowed_control = b == '\r' || b == '\n' || b == '\t';
        ASSERT_TRUE(b >= 0x20 || allowed_control) << hex(text);
        ASSERT_NE(b, 0x7F) << hex(text);
        if (c.eight_bit) {
          ASSERT_FALSE(b >= 0x80 && b <= 0x9F) << hex(text);
        } else if (b == 0xC2 && i + 1 < text.size()) {
          // After C2h, a second byte up to 9Fh would make a C1 control, as C2 9B is CSI; from A0h
          // on it is a printable character such as ¢, C2 A2.
          ASSERT_FALSE(static_cast<uint8_t>(text[i + 1]) <= 0x9F) << hex(text);
        }
      }
    }
  }
}

// Each stream starts afresh: what one left unfinished takes nothing of the
// next, and the bell is told once for all that came.
TEST(StreamFilter, AStreamEndsWithItsOwnSequences) {
  StreamFilter f;
  std::string text;
  f.feed("\x1b]0;title\a\x1bP\a\a", TerminalCharset::utf8(), text);
  // Still inside the DCS opened by the previous piece, so none of this is text.
  f.feed("that never ends", TerminalCharset::utf8(), text);
  f.finish(TerminalCharset::utf8(), text);
  EXPECT_EQ(text, "");
  EXPECT_FALSE(f.take_bell());  // one BEL ended the OSC, the others lay in the DCS
  // Without the finish() above, the open DCS would swallow this text and its bells too.
  f.feed("next\a\a\a", TerminalCharset::utf8(), text);
  f.finish(TerminalCharset::utf8(), text);
  EXPECT_EQ(text, "next");
  EXPECT_TRUE(f.take_bell());
  // Asking clears the note, so three BELs give one true and then false.
  EXPECT_FALSE(f.take_bell());
}

}  // namespace
}  // namespace qm

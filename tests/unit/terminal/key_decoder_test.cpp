/*
 * Tests how KeyDecoder turns the bytes a terminal sends into Key values. Bytes go in through feed,
 * which appends finished keys to a list; an unfinished sequence stays in the decoder, pending
 * reports it, and timeout settles it when nothing more comes. The tests at the top look at feed
 * alone and check what is held, while the tables of TimeoutCase run through one parameterised test
 * that also lets the wait run out. The last tests cover the length of that wait, reset, and the
 * cursor style answer that goes to TerminalQuestions instead of the keys.
 */
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

#include "decoded_keys.h"

namespace qm {

// Readable keys in failure messages.
static void PrintTo(const Key& key, std::ostream* os) {
  // GoogleTest finds PrintTo by the argument's namespace, so it has to stand in qm, outside the
  // unnamed namespace. The int casts make codes print as numbers: a byte streamed as it is would
  // come out as a raw character, perhaps a control one.
  switch (key.kind) {
    case Key::Kind::code: *os << "code(" << int(key.code) << ")"; break;
    case Key::Kind::alt: *os << "alt(" << int(key.code) << ")"; break;
    case Key::Kind::glyph: *os << "glyph(" << int(key.code) << ")"; break;
    case Key::Kind::unshowable: *os << "unshowable"; break;
    // All three fields are printed because two named keys may differ in just one of them, as F1
    // and Ctrl-F1 do in the modifiers.
    case Key::Kind::named:
      *os << "named(" << int(key.name) << " F" << int(key.function_number) << " mods "
          << int(key.modifiers) << ")";
      break;
  }
}

namespace {

using Keys = std::vector<Key>;
using testing::decoded_keys;
using testing::joined_keys;
using testing::typed_keys;

// Returns only the keys finished by these bytes and never calls timeout. What is unfinished stays
// in the caller's decoder, so a second call with the same decoder carries on where the first
// stopped. The cast keeps bytes from 0x80 up from turning negative where char is signed.
Keys decode_without_timeout(KeyDecoder& decoder, std::string_view bytes) {
  Keys keys;
  for (char c : bytes) decoder.feed(static_cast<uint8_t>(c), keys);
  return keys;
}

Key named(KeyName name, uint8_t mods = mod_none) { return Key::named_key(name, mods); }
Key fkey(uint8_t number, uint8_t mods = mod_none) { return Key::function_key(number, mods); }
Key code(uint8_t c) { return Key::character(c); }

// Modifiers are bits that combine with |. In the table below xterm's parameter is one more than
// shift 1 + alt 2 + ctrl 4: in 1;6 the 6 is 1 + 1 + 4, Shift-Ctrl, and 8 is 1 + 7, all three.
constexpr uint8_t kShiftAlt = mod_shift | mod_alt;
constexpr uint8_t kShiftCtrl = mod_shift | mod_ctrl;
constexpr uint8_t kAltCtrl = mod_alt | mod_ctrl;
constexpr uint8_t kAll = mod_shift | mod_alt | mod_ctrl;

struct SequenceCase {
  // A view made from a literal ends at its first zero byte, so a sequence holding one would need
  // an explicit length. A hex escape takes in all hex digits after it, which is why Esc and the
  // digit 1 are written as two literals below.
  std::string_view bytes;
  Key key;
};

// Every key sequence, each complete in itself: the key comes with its last
// byte, without waiting for the timeout.
const SequenceCase kSequences[] = {
    // Arrows, CSI and SS3 forms.
    {"\x1b[A", named(KeyName::up)},
    {"\x1b[B", named(KeyName::down)},
    {"\x1b[C", named(KeyName::right)},
    {"\x1b[D", named(KeyName::left)},
    {"\x1bOA", named(KeyName::up)},
    {"\x1bOB", named(KeyName::down)},
    {"\x1bOC", named(KeyName::right)},
    {"\x1bOD", named(KeyName::left)},
    // Home and End in all their forms.
    {"\x1b[H", named(KeyName::home)},
    {"\x1b[F", named(KeyName::end)},
    {"\x1b[1~", named(KeyName::home)},
    {"\x1b[4~", named(KeyName::end)},
    {"\x1bOH", named(KeyName::home)},
    {"\x1bOF", named(KeyName::end)},
    {"\x1b[7~", named(KeyName::home)},
    {"\x1b[8~", named(KeyName::end)},
    // Insert, Delete, PgUp, PgDn.
    {"\x1b[2~", named(KeyName::insert)},
    {"\x1b[3~", named(KeyName::del)},
    {"\x1b[5~", named(KeyName::page_up)},
    {"\x1b[6~", named(KeyName::page_down)},
    // F1-F12.
    {"\x1bOP", fkey(1)},
    {"\x1bOQ", fkey(2)},
    {"\x1bOR", fkey(3)},
    {"\x1bOS", fkey(4)},
    {"\x1b[11~", fkey(1)},
    {"\x1b[12~", fkey(2)},
    {"\x1b[13~", fkey(3)},
    {"\x1b[14~", fkey(4)},
    {"\x1b[15~", fkey(5)},
    {"\x1b[17~", fkey(6)},
    {"\x1b[18~", fkey(7)},
    {"\x1b[19~", fkey(8)},
    {"\x1b[20~", fkey(9)},
    {"\x1b[21~", fkey(10)},
    {"\x1b[23~", fkey(11)},
    {"\x1b[24~", fkey(12)},
    {"\x1b[[A", fkey(1)},
    {"\x1b[[B", fkey(2)},
    {"\x1b[[C", fkey(3)},
    {"\x1b[[D", fkey(4)},
    {"\x1b[[E", fkey(5)},
    // The xterm modifier parameter, every value.
    {"\x1b[1;2D", named(KeyName::left, mod_shift)},
    {"\x1b[1;3D", named(KeyName::left, mod_alt)},
    {"\x1b[1;4D", named(KeyName::left, kShiftAlt)},
    {"\x1b[1;5D", named(KeyName::left, mod_ctrl)},
    {"\x1b[1;6D", named(KeyName::left, kShiftCtrl)},
    {"\x1b[1;7D", named(KeyName::left, kAltCtrl)},
    {"\x1b[1;8D", named(KeyName::left, kAll)},
    {"\x1b[1;5C", named(KeyName::right, mod_ctrl)},
    {"\x1b[1;5A", named(KeyName::up, mod_ctrl)},
    {"\x1b[1;5H", named(KeyName::home, mod_ctrl)},
    {"\x1b[1;5F", named(KeyName::end, mod_ctrl)},
    {"\x1b[3;5~", named(KeyName::del, mod_ctrl)},
    {"\x1b[5;5~", named(KeyName::page_up, mod_ctrl)},
    {"\x1b[6;5~", named(KeyName::page_down, mod_ctrl)},
    {"\x1b[2;3~", named(KeyName::insert, mod_alt)},
    {"\x1b[1;5P", fkey(1, mod_ctrl)},
    {"\x1b[1;2Q", fkey(2, mod_shift)},
    {"\x1b[1;2R", fkey(3, mod_shift)},
    {"\x1b[1;3S", fkey(4, mod_alt)},
    {"\x1b[15;2~", fkey(5, mod_shift)},
    {"\x1b[24;5~", fkey(12, mod_ctrl)},
    {"\x1bO5P", fkey(1, mod_ctrl)},
    {"\x1bO1;2Q", fkey(2, mod_shift)},
    // Shift-Tab.
    {"\x1b[Z", named(KeyName::shift_tab)},
    // rxvt's forms.
    {"\x1bOd", named(KeyName::left, mod_ctrl)},
    {"\x1bOc", named(KeyName::right, mod_ctrl)},
    {"\x1b[a", named(KeyName::up, mod_shift)},
    {"\x1b[7^", named(KeyName::home, mod_ctrl)},
    {"\x1b[8^", named(KeyName::end, mod_ctrl)},
    {"\x1b[3@", named(KeyName::del, kShiftCtrl)},
    // Alt as an Esc in front of a sequence.
    {"\x1b\x1b[D", named(KeyName::left, mod_alt)},
    {"\x1b\x1bOC", named(KeyName::right, mod_alt)},
    {"\x1b\x1b[1;5D", named(KeyName::left, kAltCtrl)},
    // The keypad in application mode types.
    {"\x1bOM", code(13)},
    {"\x1bOp", code('0')},
    {"\x1bOy", code('9')},
    {"\x1bOk", code('+')},
    {"\x1bOn", code('.')},
    // Alt with a key.
    {"\x1bx", Key::alt_key('x')},
    {"\x1bY", Key::alt_key('Y')},
    {"\x1b" "1", Key::alt_key('1')},
    {"\x1b-", Key::alt_key('-')},
    {"\x1b=", Key::alt_key('=')},
    {"\x1b\x7f", Key::alt_key(8)},
    {"\x1b\x08", Key::alt_key(8)},
    {"\x1b\xc3\xa9", Key::alt_key(0x82)},
};

// Comparing with a list of one key also catches an extra key given on the way. The check of
// pending catches a decoder that gives the key but still waits for more.
TEST(KeyDecoderSequences, EachSequenceGivesItsKeyWithItsLastByte) {
  for (const SequenceCase& c : kSequences) {
    // PrintToString writes the Esc and other control bytes as escapes, so a failure message does
    // not send live sequences to the terminal.
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
    KeyDecoder decoder;
    EXPECT_EQ(decode_without_timeout(decoder, c.bytes), Keys{c.key});
    EXPECT_FALSE(decoder.pending());
  }
}

// This binds the table too: an entry may not begin with bytes that already make a key by
// themselves. Esc [1;5D is six bytes, so its prefixes of one to five bytes are tried, from the
// lone Esc to Esc [1;5.
TEST(KeyDecoderSequences, EveryProperPrefixIsHeldWithoutAKey) {
  for (const SequenceCase& c : kSequences) {
    for (std::size_t length = 1; length < c.bytes.size(); ++length) {
      const std::string_view prefix = c.bytes.substr(0, length);
      SCOPED_TRACE(::testing::PrintToString(std::string(prefix)));
      // A new decoder for each prefix, since the bytes held from the shorter one would otherwise
      // stand in front.
      KeyDecoder decoder;
      EXPECT_EQ(decode_without_timeout(decoder, prefix), Keys{});
      EXPECT_TRUE(decoder.pending());
    }
  }
}

// The letters a and b come at once although a sequence follows them, and Esc [1; is held. The
// second call's 5D completes it as Ctrl-Left, and c is an ordinary key again.
TEST(KeyDecoderSequences, SequenceSplitAcrossTwoFeedsStillDecodes) {
  KeyDecoder decoder;
  EXPECT_EQ(decode_without_timeout(decoder, "ab\x1b[1;"), (Keys{code('a'), code('b')}));
  EXPECT_TRUE(decoder.pending());
  EXPECT_EQ(decode_without_timeout(decoder, "5Dc"), (Keys{named(KeyName::left, mod_ctrl), code('c')}));
  EXPECT_FALSE(decoder.pending());
}

TEST(KeyDecoderSequences, KeysInARowEachDecode) {
  EXPECT_EQ(decoded_keys("\x1b[A\x1b[B" "a\x1bOP\x1b[3~"),
            (Keys{named(KeyName::up), named(KeyName::down), code('a'), fkey(1), named(KeyName::del)}));
}

// Bytes fed one by one, then the Esc wait run out once, and the keys they
// give.
struct TimeoutCase {
  // Serves as the printed value and, through case_name, as part of the test's name, so it must
  // stay distinct within its table even with punctuation and spaces taken out.
  const char* name;
  std::string_view bytes;
  // An empty list means that the bytes must type nothing at all.
  Keys keys;
};

void PrintTo(const TimeoutCase& c, std::ostream* os) { *os << c.name; }

// The case's name in capitalised words, as a test name.
std::string case_name(const ::testing::TestParamInfo<TimeoutCase>& info) {
  // GoogleTest does not accept spaces or punctuation in parameter names, so these are left out and
  // only mark where a word starts. "Esc [ alone is Alt-[" becomes EscAloneIsAlt, and "Esc O alone
  // is Alt-O" becomes EscOAloneIsAltO.
  std::string name;
  bool word_start = true;
  for (const char* p = info.param.name; *p != '\0'; ++p) {
    // isalnum and toupper are undefined for negative values other than EOF, which a plain char may
    // hold.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (!std::isalnum(c)) {
      word_start = true;
      continue;
    }
    name += word_start ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
    word_start = false;
  }
  return name;
}

// The fixture has no state; it only ties the one test body below to the tables, each of which is
// attached by its own INSTANTIATE_TEST_SUITE_P. A new table needs such a line or its cases do not
// run.
class Decoding : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(Decoding, GivesTheKeys) { EXPECT_EQ(decoded_keys(GetParam().bytes), GetParam().keys); }

// When the wait runs out, Esc with one byte after it can still be a key, so Esc [ becomes Alt-[,
// while anything longer, such as Esc [1;5, is dropped. Ctrl-C is not joined with the Esc before
// it, so the break key still arrives as code 3; Enter is joined.
const TimeoutCase kHeldBytes[] = {
    {"lone Esc is the Esc key", "\x1b", {code(27)}},
    {"two Esc presses", "\x1b\x1b", {code(27), code(27)}},
    {"Esc after typing", "ab\x1b", {code('a'), code('b'), code(27)}},
    {"Esc [ alone is Alt-[", "\x1b[", {Key::alt_key('[')}},
    {"Esc O alone is Alt-O", "\x1bO", {Key::alt_key('O')}},
    {"Esc then Ctrl-C keeps the break key", "\x1b\x03", {code(27), code(3)}},
    {"Esc then Enter is Alt-Enter", "\x1b\r", {Key::alt_key(13)}},
    {"truncated sequence is dropped", "\x1b[1;5", {}},
    {"truncated Linux function key is dropped", "\x1b[[", {}},
    {"truncated UTF-8 is dropped", "\xe2\x96", {}},
};
INSTANTIATE_TEST_SUITE_P(HeldBytesWhenNothingFollows, Decoding, ::testing::ValuesIn(kHeldBytes),
                         case_name);

// If the timeout left Esc [1 in place, the D would be taken as the end of that sequence instead of
// as a letter.
TEST(KeyDecoderTimeout, DecoderStartsAfreshAfterATimeout) {
  KeyDecoder decoder;
  Keys keys = decode_without_timeout(decoder, "\x1b[1");
  decoder.timeout(keys);
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(decode_without_timeout(decoder, "D"), Keys{code('D')});
}

// Must stay above kSwallowed: the table keeps a view into this string, and objects at namespace
// scope in one file are built in the order they are written. The 200 digits and the A are
// swallowed, and only the x types.
const std::string kLongSequence = "\x1b[" + std::string(200, '1') + "Ax";
// The final R is shared: Esc [1;2R is Shift-F3 in kSequences, but the reports 1;1 and 12;1 here
// give nothing. In a broken sequence, a byte that cannot belong to it ends it and is then decoded
// itself, so Esc [1 and Enter give Enter; an unknown final letter, as in Esc [[Z, is swallowed
// with the rest.
const TimeoutCase kSwallowed[] = {
    {"cursor position report", "\x1b[12;1R", {}},
    {"cursor position report at 1,1", "\x1b[1;1R", {}},
    {"report between keys", "a\x1b[24;80Rb", {code('a'), code('b')}},
    {"focus in", "\x1b[I", {}},
    {"focus out", "\x1b[O", {}},
    {"device attributes answer", "\x1b[?1;2c", {}},
    {"secondary attributes answer", "\x1b[>0;276;0c", {}},
    {"unknown numbered key", "\x1b[99~", {}},
    {"F13 and beyond", "\x1b[25~\x1b[34~", {}},
    {"unknown letter", "\x1b[1;5X", {}},
    {"unknown SS3 final", "\x1bOz", {}},
    {"too many parameters", "\x1b[1;2;3;4;5~", {}},
    {"bracketed paste is typed without its markers", "\x1b[200~hi\x1b[201~",
     {code('h'), code('i')}},
    {"overlong sequence swallowed whole", kLongSequence, {code('x')}},
    {"Esc inside a sequence restarts", "\x1b[1;\x1b[D", {named(KeyName::left)}},
    {"Esc inside SS3 restarts", "\x1bO\x1bOP", {fkey(1)}},
    {"control byte ends a broken sequence and counts", "\x1b[1\r", {code(13)}},
    {"UTF-8 ends a broken sequence and counts", "\x1b[2\xc3\xa9", {code(0x82)}},
    {"control byte after Esc [ [", "\x1b[[\t", {code(9)}},
    {"unknown Linux function final", "\x1b[[Zq", {code('q')}},
};
INSTANTIATE_TEST_SUITE_P(UnknownBrokenAndReportSequencesTypeNothing, Decoding, ::testing::ValuesIn(kSwallowed),
                         case_name);

// Bytes 127 and 8 both become code 8, while Enter (13) and Ctrl-J (10) stay apart. Ctrl-@ is the
// zero byte, so its view is given a length; without one it would be empty.
const TimeoutCase kControlAndPrintable[] = {
    {"127 is Backspace", "\x7f", {code(8)}},
    {"8 stays Backspace", "\x08", {code(8)}},
    {"Enter", "\r", {code(13)}},
    {"Ctrl-J", "\n", {code(10)}},
    {"Tab", "\t", {code(9)}},
    {"Ctrl-C is the break key", "\x03", {code(3)}},
    {"Ctrl-@", std::string_view("\0", 1), {code(0)}},
    {"Ctrl keys", "\x01\x02\x05\x0b\x0e\x12\x14\x15\x1c\x1d\x1e\x1f",
     {code(1), code(2), code(5), code(11), code(14), code(18), code(20), code(21), code(28),
      code(29), code(30), code(31)}},
    {"printable", " aZ~\"", {code(' '), code('a'), code('Z'), code('~'), code('"')}},
};
INSTANTIATE_TEST_SUITE_P(ControlAndPrintableBytes, Decoding, ::testing::ValuesIn(kControlAndPrintable),
                         case_name);

// There are four outcomes: a character code, a glyph key where the plain code would be a control
// key (the smiley is 1, like Ctrl-A), a refused key for a character without a PC code, and nothing
// for the three that cannot be typed. Code 127 can only mean the house, as the byte 127 gives 8.
const TimeoutCase kUtf8[] = {
    {"e acute", "\xc3\xa9", {code(0x82)}},
    {"medium shade", "\xe2\x96\x92", {code(0xB1)}},
    {"smiley, a control code's symbol", "\xe2\x98\xba", {Key::glyph_key(1)}},
    {"house is 127, not Backspace", "\xe2\x8c\x82", {code(127)}},
    {"between ASCII", "a\xc3\xbc" "b", {code('a'), code(0x81), code('b')}},
    {"no PC code: euro sign", "\xe2\x82\xac", {Key::unshowable_character()}},
    {"no PC code: emoji", "\xf0\x9f\x98\x80", {Key::unshowable_character()}},
    {"no PC code: CJK", "\xe4\xb8\xad", {Key::unshowable_character()}},
    {"alpha cannot be typed", "\xce\xb1", {}},
    {"identical-to cannot be typed", "\xe2\x89\xa1", {}},
    {"superscript two cannot be typed", "\xc2\xb2", {}},
    {"beta next to alpha can", "\xc3\x9f", {code(0xE1)}},
};
INSTANTIATE_TEST_SUITE_P(Utf8CharactersBecomeTheirPcCodes, Decoding, ::testing::ValuesIn(kUtf8),
                         case_name);

// Malformed bytes give no key, not even a refused one, and must not take the good byte after them
// along. E0 80 A9 spells U+0029 in three bytes instead of one, ED A0 80 is the surrogate U+D800,
// and F4 90 80 80 is U+110000, one past the last code point.
const TimeoutCase kMalformedUtf8[] = {
    {"stray continuation byte", "\x80" "a", {code('a')}},
    {"lead byte without continuation", "\xc3" "a", {code('a')}},
    {"three-byte lead cut short", "\xe2\x96" "a", {code('a')}},
    {"invalid lead bytes", "\xc0\xc1\xf5\xff" "a", {code('a')}},
    {"overlong form", "\xe0\x80\xa9" "a", {code('a')}},
    {"surrogate", "\xed\xa0\x80" "a", {code('a')}},
    {"beyond Unicode", "\xf4\x90\x80\x80" "a", {code('a')}},
    {"Esc cuts a character short", "\xc3\x1b[C", {named(KeyName::right)}},
};
INSTANTIATE_TEST_SUITE_P(MalformedUtf8IsDroppedAndWhatFollowsCounts, Decoding, ::testing::ValuesIn(kMalformedUtf8),
                         case_name);

TEST(KeyDecoderTimeout, TheWaitGrowsOnlyOnLinesSlowerThanThreeBytesIn100Ms) {
  struct Case {
    long bits_per_second;
    int ms;
  };
  // Counting ten bits to a byte, three bytes are 30 bits: at 50 bits per second they take 600 ms,
  // at 110 about 273 and at 200 just 150. From 300 on the time is 100 ms or less, and 100 is the
  // floor. A speed of 0 or -1 gives 100 as well.
  const Case cases[] = {
      {0, 100},      {-1, 100},    {50, 600},    {110, 273},  {200, 150},    {300, 100},
      {600, 100},    {1200, 100},  {9600, 100},  {38400, 100}, {115200, 100},
  };
  for (const Case& c : cases) EXPECT_EQ(key_timeout_ms(c.bits_per_second), c.ms) << c.bits_per_second;
}

// ESCDELAY, as ncurses programs read it, decides when it is a number of
// milliseconds, whatever the line's speed; anything else is not heeded.
TEST(KeyDecoderTimeout, EscDelayDecidesWhenItIsANumber) {
  struct Case {
    const char* escdelay;
    long bits_per_second;
    int ms;
  };
  // A value above 10000 is cut to 10000, and 0 is accepted as no wait. At 110 bits per second "10"
  // still gives 10, not the 273 the line alone would. A sign, an exponent or a leading space makes
  // the text no number, and the line's speed decides again.
  const Case cases[] = {
      {"10", 0, 10},      {"0", 9600, 0},     {"250", 300, 250},  {"10", 110, 10},
      {"99999", 0, 10000}, {"", 0, 100},       {"-5", 0, 100},     {"1e3", 0, 100},
      {" 10", 0, 100},    {"123456", 0, 10000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(key_timeout_ms(c.bits_per_second, std::string_view(c.escdelay)), c.ms) << "[" << c.escdelay << "]";
}

// Unlike timeout, reset is given no key list, so the held bytes vanish without a key. Had they
// stayed, the A would have ended the sequence instead of being typed.
TEST(KeyDecoderReset, ForgetsHeldBytes) {
  KeyDecoder decoder;
  decode_without_timeout(decoder, "\x1b[1;");
  decoder.reset();
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(decode_without_timeout(decoder, "A"), Keys{code('A')});
}

// The terminal's answer to the request for its cursor style is taken by
// the decoder, never as keys, and only while asked. Esc P starts a control
// string whatever follows: no key sends one, so it is read to its end and
// dropped; alone it is Alt+P. An answer begun and never ended is dropped,
// and one broken off by a key gives that key.
TEST(KeyDecoderAnswers, CursorStyleReport) {
  struct Case {
    const char* name;
    std::string bytes;
    // Whether the question was put before the bytes arrive; the same answer gives style 2 when it
    // was and nothing when it was not.
    bool awaited;
    Keys keys;
    std::optional<int> style;
  };
  const Key alt_p = Key::alt_key('P');
  const std::string long_style(60, '1');
  // Only an Esc P with nothing after it when the wait ends is Alt-P. In the held Alt-P case each
  // new Esc breaks off the string before it, so three presses leave a single Alt-P. The 8-bit case
  // uses the one-byte forms 0x90 and 0x9C in place of Esc P and Esc \.
  const Case cases[] = {
      {"valid answer", "\x1bP1$r2 q\x1b\\", true, {}, 2},
      {"ended by BEL", "\x1bP1$r2 q\a", true, {}, 2},
      {"8-bit",
       "\x90"
       "1$r2 q\x9c",
       true,
       {},
       2},
      {"two digits", "\x1bP1$r12 q\x1b\\", true, {}, 12},
      {"older terminals' flag", "\x1bP0$r4 q\x1b\\", true, {}, 4},
      {"keys around it", "a\x1bP1$r6 q\x1b\\b", true, {code('a'), code('b')}, 6},
      {"request not understood", "\x1bP0$r\x1b\\x", true, {code('x')}, std::nullopt},
      {"another setting's shape is dropped", "\x1bP1$r0;1m\x1b\\", true, {}, std::nullopt},
      {"too long for a style", "\x1bP1$r" + long_style + " q\x1b\\", true, {}, std::nullopt},
      {"Alt-P typed alone", "\x1bP", false, {alt_p}, std::nullopt},
      {"Alt-P typed alone while awaited", "\x1bP", true, {alt_p}, std::nullopt},
      {"Alt-P and keys together are a string", "\x1bPabc", false, {}, std::nullopt},
      {"answer begun, then a pause", "\x1bP1$", true, {}, std::nullopt},
      {"held Alt-P", "\x1bP\x1bP\x1bP", true, {alt_p}, std::nullopt},
      {"Alt-P and then the answer", "\x1bP\x1bP1$r2 q\x1b\\", true, {}, 2},
      {"answer not asked for is dropped", "\x1bP1$r2 q\x1b\\x", false, {code('x')}, std::nullopt},
      {"broken off by Enter", "\x1bP1$r2\r", true, {code(13)}, std::nullopt},
      {"broken off by a key sequence", "\x1bP1$r2\x1b[A", true, {named(KeyName::up)}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    TerminalQuestions questions;
    if (c.awaited) {
      // choose_for comes before ask, as it settles which questions apply to the terminal. When
      // nothing is awaited both are skipped, but the decoder is still given the object.
      questions.choose_for(TerminalCaps::xterm());
      questions.ask();
    }
    decoder.set_questions(questions);
    Keys keys;
    for (char ch : c.bytes) decoder.feed(static_cast<uint8_t>(ch), keys);
    // Runs the wait out only if something is held, so a case whose string was properly ended is
    // judged by feed alone.
    if (decoder.pending()) decoder.timeout(keys);
    EXPECT_EQ(keys, c.keys);
    // The style is read from the object handed to the decoder earlier, so set_questions has to
    // leave the decoder working on this one and not on a separate copy.
    EXPECT_EQ(questions.cursor_style(), c.style);
  }
}

}  // namespace
}  // namespace qm

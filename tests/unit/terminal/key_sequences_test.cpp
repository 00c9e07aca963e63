// What the key decoder takes besides its built-in set: mouse reports, which
// it drops whole, the terminal entry's own key strings, the editing keys as
// each terminal sends them (PuTTY's Ctrl arrows among them), and characters
// the PC character set cannot show, which it gives as refused keys.
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/terminal_caps.h"
#include "platform/terminal/terminal_questions.h"
#include "platform/text/charset.h"

namespace qm {

static void PrintTo(const Key& key, std::ostream* os) {
  *os << "kind " << int(key.kind) << " code " << int(key.code) << " name " << int(key.name)
      << " mods " << int(key.modifiers);
}

namespace {

using Keys = std::vector<Key>;

Keys feed(KeyDecoder& decoder, std::string_view bytes) {
  Keys keys;
  for (char c : bytes) decoder.feed(static_cast<uint8_t>(c), keys);
  return keys;
}

Key code(uint8_t c) { return Key::character(c); }

struct MouseReport {
  const char* form;
  std::string bytes;
};

// A press at column 1, row 1 and one far out (column 200, row 100) in each
// form a terminal left in a mouse mode may send.
const MouseReport kMouseReports[] = {
    {"X10 press", "\x1b[M !!"},
    {"normal release", "\x1b[M#!!"},
    {"normal, columns past 95 as high bytes", "\x1b[M \xe8\x84"},
    {"UTF-8 extended, small", "\x1b[M !!"},
    {"UTF-8 extended, two-byte units", "\x1b[M \xc3\xa8\xc2\x84"},
    {"UTF-8 extended, two-byte last unit", "\x1b[M !\xc2\x84"},
    {"urxvt", "\x1b[32;1;1M"},
    {"urxvt far out", "\x1b[35;200;100M"},
    {"SGR press", "\x1b[<0;1;1M"},
    {"SGR release far out", "\x1b[<0;200;100m"},
};

// Whole, and cut at each byte with nothing between the two parts: the
// report gives no key, and the bytes after it are keys again.
TEST(MouseReports, EachFormIsDroppedWholeAlsoCutAtEachByte) {
  for (const MouseReport& report : kMouseReports) {
    SCOPED_TRACE(report.form);
    for (std::size_t cut = 1; cut <= report.bytes.size(); ++cut) {
      SCOPED_TRACE("cut after byte " + std::to_string(cut));
      KeyDecoder decoder;
      EXPECT_EQ(feed(decoder, report.bytes.substr(0, cut)), Keys{});
      EXPECT_EQ(feed(decoder, report.bytes.substr(cut) + "xy"), (Keys{code('x'), code('y')}));
    }
  }
}

// A report whose last unit is a lead byte with nothing after it is over
// when the wait runs out; an Esc right after a report starts a key.
TEST(MouseReports, WhatFollowsAReportIsDecodedAsKeys) {
  KeyDecoder decoder;
  EXPECT_EQ(feed(decoder, "\x1b[M !\xc3"), Keys{});
  Keys keys;
  decoder.timeout(keys);
  EXPECT_EQ(keys, Keys{});
  EXPECT_EQ(feed(decoder, "\x1b[M !!\x1b[D"), Keys{Key::named_key(KeyName::left)});
  EXPECT_EQ(feed(decoder, "\x1b[M !\xc3q"), Keys{code('q')});
}

// The entry's strings for keys come before the built-in set: st before
// keypad-transmit mode sends Esc [ P (F1 otherwise) for Delete and Esc [ 4 h
// (no key otherwise) for Insert.
TEST(EntryKeys, TheEntrysStringsAreKnownBesidesTheBuiltInSet) {
  KeyDecoder decoder;
  decoder.set_entry_keys({{"\x1b[P", Key::named_key(KeyName::del)},
                          {"\x1b[4h", Key::named_key(KeyName::insert)},
                          {"\x1bOd", Key::named_key(KeyName::left, mod_ctrl)}});
  EXPECT_EQ(feed(decoder, "\x1b[P"), Keys{Key::named_key(KeyName::del)});
  EXPECT_EQ(feed(decoder, "\x1b[4h"), Keys{Key::named_key(KeyName::insert)});
  EXPECT_EQ(feed(decoder, "\x1bOd"), Keys{Key::named_key(KeyName::left, mod_ctrl)});
  // The built-in set stays.
  EXPECT_EQ(feed(decoder, "\x1b[3~\x1bOQ"), (Keys{Key::named_key(KeyName::del), Key::function_key(2)}));
  // Alt with an entry's key, as rxvt sends it.
  EXPECT_EQ(feed(decoder, "\x1b\x1b[P"), Keys{Key::named_key(KeyName::del, mod_alt)});
  KeyDecoder without;
  EXPECT_EQ(feed(without, "\x1b[P\x1b[4h"), Keys{Key::function_key(1)});
}

TEST(EntryKeys, ReadFromTheTerminfoEntry) {
  const std::vector<EntryKey> keys = read_entry_keys("xterm-256color");
  const EntryKey expected[] = {
      {"\x1b[2~", Key::named_key(KeyName::insert)},
      {"\x1b[3~", Key::named_key(KeyName::del)},
      {"\x1bOH", Key::named_key(KeyName::home)},
      {"\x1bOF", Key::named_key(KeyName::end)},
      {"\x1bOA", Key::named_key(KeyName::up)},
      {"\x1bOD", Key::named_key(KeyName::left)},
      {"\x1b[1;5D", Key::named_key(KeyName::left, mod_ctrl)},
      {"\x1b[1;5C", Key::named_key(KeyName::right, mod_ctrl)},
      {"\x1b[1;5F", Key::named_key(KeyName::end, mod_ctrl)},
  };
  for (const EntryKey& key : expected) {
    SCOPED_TRACE(key.bytes.substr(1));
    EXPECT_EQ(entry_key(keys, key.bytes), key.key);
  }
  EXPECT_TRUE(read_entry_keys("no-such-terminal-here").empty());
  EXPECT_TRUE(read_entry_keys("").empty());
}

// The editing keys as each terminal sends them under its own terminal type
// (in keypad-transmit mode where its entry has one, which the program
// switches on), after its answer to the device attributes: PuTTY's Ctrl
// arrows move by words under TERM=xterm, putty and putty-256color, and no
// other terminal's arrows change meaning. Where a terminal sends Ctrl-End
// or Ctrl-Left as the plain key (PuTTY's Ctrl-End, the Linux console's
// Ctrl-Left), that is what they are: Ctrl-E and Ctrl-B do the same.
TEST(KeyTable, EachTerminalsEditingKeysAsItSendsThem) {
  const Key left = Key::named_key(KeyName::left);
  const Key right = Key::named_key(KeyName::right);
  const Key ctrl_left = Key::named_key(KeyName::left, mod_ctrl);
  const Key ctrl_right = Key::named_key(KeyName::right, mod_ctrl);
  const Key home = Key::named_key(KeyName::home);
  const Key end = Key::named_key(KeyName::end);
  const Key ctrl_end = Key::named_key(KeyName::end, mod_ctrl);
  const Key del = Key::named_key(KeyName::del);
  struct Sent {
    const char* left;
    const char* right;
    const char* ctrl_left;
    const char* ctrl_right;
    const char* home;
    const char* end;
    const char* ctrl_end;
    const char* del;
  };
  // xterm and those that send as it does, in application cursor mode.
  constexpr Sent kXtermLike = {"\x1bOD", "\x1bOC", "\x1b[1;5D", "\x1b[1;5C",
                               "\x1bOH", "\x1bOF", "\x1b[1;5F", "\x1b[3~"};
  constexpr Sent kVt220Like = {"\x1bOD",  "\x1bOC",  "\x1b[1;5D", "\x1b[1;5C",
                               "\x1b[1~", "\x1b[4~", "\x1b[1;5F", "\x1b[3~"};
  constexpr Sent kPutty = {"\x1bOD",  "\x1bOC",  "\x1b[D",  "\x1b[C",
                           "\x1b[1~", "\x1b[4~", "\x1b[4~", "\x1b[3~"};
  struct Case {
    const char* terminal;
    const char* term;
    const char* device_attributes;  // its answer, the parameters of CSI ... c
    Sent sent;
    bool ctrl_end_is_end;
    bool ctrl_left_is_left;
  } cases[] = {
      {"xterm", "xterm-256color", "?64;1;2;6;9;15;16;17;18;21;22;28", kXtermLike, false, false},
      {"xterm, 8 colours", "xterm", "?64;1;2;6;9;15;16;17;18;21;22;28", kXtermLike, false, false},
      {"st", "st-256color", "?6", kVt220Like, false, false},
      {"urxvt",
       "rxvt-unicode-256color",
       "?1;2",
       {"\x1b[D", "\x1b[C", "\x1bOd", "\x1bOc", "\x1b[7~", "\x1b[8~", "\x1b[8^", "\x1b[3~"},
       false,
       false},
      {"VTE", "xterm-256color", "?65;1;9", kXtermLike, false, false},
      {"kitty", "xterm-kitty", "?62", kXtermLike, false, false},
      {"alacritty", "alacritty", "?6", kXtermLike, false, false},
      {"alacritty as xterm", "xterm", "?6", kXtermLike, false, false},
      {"konsole", "konsole", "?62", kXtermLike, false, false},
      {"mlterm", "mlterm", "?63;1;2;3;4;7;29", kXtermLike, false, false},
      {"tmux", "tmux-256color", "?1;2", kVt220Like, false, false},
      {"GNU screen", "screen", "?1;2", kVt220Like, false, false},
      {"Linux console",
       "linux",
       "?6",
       {"\x1b[D", "\x1b[C", "\x1b[D", "\x1b[C", "\x1b[1~", "\x1b[4~", "\x1b[4~", "\x1b[3~"},
       true,
       true},
      {"PuTTY as xterm", "xterm", "?6", kPutty, true, false},
      {"PuTTY as putty", "putty", "?6", kPutty, true, false},
      {"PuTTY as putty-256color, not asked", "putty-256color", nullptr, kPutty, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal);
    TerminalQuestions questions;
    TerminalCaps caps;
    caps.back_colour_erase = false;  // so that the device attributes are asked
    questions.choose_for(caps, c.term);
    questions.ask();
    KeyDecoder decoder;
    decoder.set_questions(questions);
    decoder.set_entry_keys(read_entry_keys(c.term), c.term);
    if (c.device_attributes != nullptr) {
      EXPECT_TRUE(feed(decoder, std::string("\x1b[") + c.device_attributes + "c").empty());
    }
    const std::pair<const char*, Key> expected[] = {
        {c.sent.left, left},
        {c.sent.right, right},
        {c.sent.ctrl_left, c.ctrl_left_is_left ? left : ctrl_left},
        {c.sent.ctrl_right, c.ctrl_left_is_left ? right : ctrl_right},
        {c.sent.home, home},
        {c.sent.end, end},
        {c.sent.ctrl_end, c.ctrl_end_is_end ? end : ctrl_end},
        {c.sent.del, del},
    };
    for (const auto& [bytes, key] : expected) {
      SCOPED_TRACE(bytes + 1);
      EXPECT_EQ(feed(decoder, bytes), Keys{key});
    }
  }
}

// A character the PC character set has no code for is a refused key, one
// for each character: in UTF-8, and UTF-8 arriving on a terminal of a
// single-byte charset that lacks the bytes (é in the C locale).
TEST(UnshowableCharacters, EachIsOneRefusedKey) {
  const TerminalCharset ascii = TerminalCharset::for_codeset("ANSI_X3.4-1968");
  const TerminalCharset latin1 = TerminalCharset::for_codeset("ISO-8859-1");
  struct Case {
    const char* name;
    const TerminalCharset* charset;
    std::string_view bytes;
    Keys keys;
  };
  const Key refused = Key::unshowable_character();
  const Case cases[] = {
      {"CJK in UTF-8", &TerminalCharset::utf8(), "a\xe4\xb8\xad" "b", {code('a'), refused, code('b')}},
      {"emoji in UTF-8", &TerminalCharset::utf8(), "\xf0\x9f\x98\x80", {refused}},
      {"e acute as UTF-8 in the C locale", &ascii, "\xc3\xa9" "b", {refused, code('b')}},
      {"CJK as UTF-8 in the C locale", &ascii, "\xe4\xb8\xad", {refused}},
      {"a lone high byte in the C locale", &ascii, "\xa9" "b", {refused, code('b')}},
      {"e acute in Latin-1 types", &latin1, "\xe9", {code(0x82)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder decoder;
    decoder.set_charset(*c.charset);
    EXPECT_EQ(feed(decoder, c.bytes), c.keys);
  }
}

}  // namespace
}  // namespace qm

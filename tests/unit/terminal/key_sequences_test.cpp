// What the key decoder takes besides its built-in set: mouse reports, which
// it drops whole, the terminal entry's own key strings, and characters the
// PC character set cannot show, which it gives as refused keys.
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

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

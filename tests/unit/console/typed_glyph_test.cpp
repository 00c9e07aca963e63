// Characters that arrive from the terminal as glyphs (UTF-8, or a byte of the
// terminal's own charset) whose PC code is also a Ctrl key: each is typed
// where the key table stores the code as a character, and refused with the
// bell everywhere else; it never acts as that key. The control bytes
// themselves keep their meaning.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/line_editor.h"
#include "console/line_input.h"
#include "decoded_keys.h"
#include "fake_platform.h"
#include "platform/text/charset.h"
#include "platform/text/cp437.h"

namespace qm {
namespace {

using testing::decoded_keys;

struct GlyphCase {
  const char* glyph;        // as UTF-8
  EditAction as_glyph;      // what the pasted glyph does
  EditAction as_control;    // what the control byte of the same code does
};

const GlyphCase kGlyphs[] = {
    {"\u263A", EditAction::type_character, EditAction::type_character},  // ☺ 01h
    {"\u2666", EditAction::type_character, EditAction::type_character},  // ♦ 04h
    {"\u2191", EditAction::type_character, EditAction::type_character},  // ↑ 18h
    {"\u2192", EditAction::type_character, EditAction::type_character},  // → 1Ah
    {"\u263B", EditAction::bell, EditAction::word_left},                 // ☻ 02h
    {"\u2665", EditAction::bell, EditAction::break_entry},               // ♥ 03h
    {"\u2022", EditAction::bell, EditAction::bell},                      // • 07h
    {"\u25D8", EditAction::bell, EditAction::backspace},                 // ◘ 08h
    {"\u25CB", EditAction::bell, EditAction::tab},                       // ○ 09h
    {"\u266A", EditAction::bell, EditAction::enter},                     // ♪ 0Dh
    {"\u2195", EditAction::bell, EditAction::toggle_insert},             // ↕ 12h
    {"\u00B6", EditAction::bell, EditAction::toggle_function_key_line},  // ¶ 14h
    {"\u00A7", EditAction::bell, EditAction::erase_all},                 // § 15h
    {"\u2190", EditAction::bell, EditAction::erase_all},                 // ← 1Bh
    {"\u221F", EditAction::bell, EditAction::right},                     // ∟ 1Ch
};

TEST(TypedGlyphs, EachIsTypedOrRefusedNeverActingAsItsKey) {
  for (const GlyphCase& c : kGlyphs) {
    SCOPED_TRACE(c.glyph);
    const std::vector<Key> keys = decoded_keys(c.glyph);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(action_for_key(keys[0]), c.as_glyph);
    const uint8_t code = keys[0].code;
    EXPECT_EQ(cp437_utf8(code), c.glyph);
    EXPECT_EQ(action_for_key(Key::character(code)), c.as_control) << "the control byte";
  }
}

// Every code below 20h: its glyph types exactly when the code is a
// character key, and otherwise only rings.
TEST(TypedGlyphs, EveryControlCodesGlyph) {
  for (int code = 1; code < 0x20; ++code) {
    SCOPED_TRACE(code);
    const std::vector<Key> keys = decoded_keys(cp437_utf8(static_cast<uint8_t>(code)));
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].code, code);
    const bool stored = action_for_code(static_cast<uint8_t>(code), KeySource::keyboard) ==
                        EditAction::type_character;
    EXPECT_EQ(action_for_key(keys[0]), stored ? EditAction::type_character : EditAction::bell);
  }
}

// The same from a Latin-1 terminal, whose ¶ and § are single bytes.
TEST(TypedGlyphs, FromAnEightBitCharset) {
  const TerminalCharset latin1 = TerminalCharset::for_codeset("ISO-8859-1");
  for (std::string_view byte : {"\xB6", "\xA7"}) {
    const std::vector<Key> keys = decoded_keys(byte, latin1);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(action_for_key(keys[0]), EditAction::bell);
  }
}

// A paste into an entry, with the keys arriving together.
class PastedGlyphs : public ::testing::Test {
 protected:
  PastedGlyphs() {
    fake.keys_waiting_override = 1;
    console.screen.set_colors(kLightCyan, kBlack, kRed);
    console.screen.move_cursor(10, 1);
  }
  void paste(std::string_view utf8) {
    for (const Key& key : decoded_keys(utf8)) fake.keys.push_back(key);
  }

  testing::FakePlatform fake;
  Console console{fake};
};

TEST_F(PastedGlyphs, AHeartIsRefusedAndTheEntryGoesOn) {
  paste("AB\u2665Z\r");
  EXPECT_EQ(read_value(console, ""), "ABZ");
  EXPECT_EQ(fake.memory.pending_bells, 1);
  EXPECT_EQ(fake.row_text(10, 1, 4), "ABZ ");
}

TEST_F(PastedGlyphs, ANoteIsNoEnterAndAnArrowNoEsc) {
  paste("y\u266Ax\u2190\u263A\r");
  EXPECT_EQ(read_value(console, ""), "yx\x01");
  EXPECT_EQ(fake.memory.pending_bells, 2);
}

}  // namespace
}  // namespace qm

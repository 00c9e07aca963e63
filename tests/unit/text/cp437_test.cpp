/*
 * Checks the tables between the 256 PC codes and Unicode in both directions, and the UTF-8 form of
 * each glyph against its code point. The sweeps establish that codes 01h-FFh are distinct and
 * reversible and that no glyph is a control character; the spot checks then pin single entries,
 * which a consistently shuffled table would otherwise pass.
 */
#include "platform/text/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qm {
namespace {

// Decodes one UTF-8 sequence that must fill `s` exactly.
char32_t decode_utf8(std::string_view s) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.size() == 1 && b(0) < 0x80) return b(0);
  if (s.size() == 2 && (b(0) & 0xE0) == 0xC0 && (b(1) & 0xC0) == 0x80)
    return ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
  // For ╔, E2 95 94 gives 2000h + 540h + 14h = 2554h.
  if (s.size() == 3 && (b(0) & 0xF0) == 0xE0 && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80)
    return ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
  // Lies above 10FFFFh, the last code point, so a malformed sequence cannot equal an expected
  // value.
  return 0xFFFFFFFF;
}

// Starts at 1 because 00h and 20h both show as a space, and the way back can give only one of
// them: 20h. FFh does survive the trip, since it maps to the no-break space, U+00A0, and not to a
// plain one.
TEST(Cp437, RoundTripOfEveryByte) {
  for (int b = 1; b < 256; ++b) {
    auto byte = static_cast<uint8_t>(b);
    std::optional<uint8_t> back = cp437_from_unicode(cp437_to_unicode(byte));
    ASSERT_TRUE(back.has_value()) << std::hex << b;
    EXPECT_EQ(*back, byte) << std::hex << b;
  }
  EXPECT_EQ(cp437_to_unicode(0x00), U' ');
  EXPECT_EQ(cp437_from_unicode(U' '), uint8_t{0x20});
}

TEST(Cp437, GlyphsAreDistinctApartFromTheTwoBlanks) {
  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b) seen.insert(cp437_to_unicode(static_cast<uint8_t>(b)));
  EXPECT_EQ(seen.size(), 255u);
}

TEST(Cp437, KnownGlyphs) {
  EXPECT_EQ(cp437_to_unicode(0x01), U'\u263A');  // ☺
  EXPECT_EQ(cp437_to_unicode(0x02), U'\u263B');  // ☻
  EXPECT_EQ(cp437_to_unicode(0x03), U'\u2665');  // ♥
  EXPECT_EQ(cp437_to_unicode(0x07), U'\u2022');  // •
  EXPECT_EQ(cp437_to_unicode(0x0A), U'\u25D9');  // ◙
  EXPECT_EQ(cp437_to_unicode(0x1B), U'\u2190');  // ←
  EXPECT_EQ(cp437_to_unicode(0x1F), U'\u25BC');  // ▼
  EXPECT_EQ(cp437_to_unicode(0x41), U'A');
  EXPECT_EQ(cp437_to_unicode(0x7F), U'\u2302');  // ⌂
  EXPECT_EQ(cp437_to_unicode(0x82), U'\u00E9');  // é
  EXPECT_EQ(cp437_to_unicode(0x9E), U'\u20A7');  // ₧
  EXPECT_EQ(cp437_to_unicode(0xB1), U'\u2592');  // ▒
  EXPECT_EQ(cp437_to_unicode(0xC9), U'\u2554');  // ╔
  EXPECT_EQ(cp437_to_unicode(0xDB), U'\u2588');  // █
  EXPECT_EQ(cp437_to_unicode(0xE1), U'\u00DF');  // ß
  EXPECT_EQ(cp437_to_unicode(0xFF), U'\u00A0');  // no-break space

  EXPECT_EQ(cp437_utf8(0x01), "\u263A");
  EXPECT_EQ(cp437_utf8(0x82), "\u00E9");
  EXPECT_EQ(cp437_utf8(0xB1), "\u2592");
  EXPECT_EQ(cp437_utf8(0xDB), "\u2588");
  EXPECT_EQ(cp437_utf8(0x00), " ");
  EXPECT_EQ(cp437_utf8(0x20), " ");
  EXPECT_EQ(cp437_utf8(0x5C), "\\");
  EXPECT_EQ(cp437_utf8(0xFF), "\u00A0");
}

TEST(Cp437, Utf8MatchesTheCodePointAndIsNeverAControlCode) {
  for (int b = 0; b < 256; ++b) {
    auto byte = static_cast<uint8_t>(b);
    std::string_view s = cp437_utf8(byte);
    ASSERT_GE(s.size(), 1u);
    ASSERT_LE(s.size(), 3u);
    EXPECT_EQ(decode_utf8(s), cp437_to_unicode(byte)) << std::hex << b;
    char32_t cp = cp437_to_unicode(byte);
    // Bars DEL and the C1 range as well as the codes below 20h; FFh just clears the range with
    // U+00A0.
    EXPECT_FALSE(cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) << std::hex << b;
  }
}

TEST(Cp437, ControlCodePointsDoNotMap) {
  for (char32_t cp = 0; cp < 0x20; ++cp) EXPECT_FALSE(cp437_from_unicode(cp).has_value()) << static_cast<uint32_t>(cp);
  EXPECT_FALSE(cp437_from_unicode(0x7F).has_value());
  for (char32_t cp = 0x80; cp < 0xA0; ++cp) EXPECT_FALSE(cp437_from_unicode(cp).has_value()) << static_cast<uint32_t>(cp);
}

TEST(Cp437, OtherCodePoints) {
  EXPECT_EQ(cp437_from_unicode(U'\u00A0'), uint8_t{0xFF});
  EXPECT_EQ(cp437_from_unicode(U'\u00E9'), uint8_t{0x82});
  EXPECT_EQ(cp437_from_unicode(U'\u2592'), uint8_t{0xB1});
  EXPECT_EQ(cp437_from_unicode(U'\u263A'), uint8_t{0x01});
  EXPECT_EQ(cp437_from_unicode(U'~'), uint8_t{0x7E});
  EXPECT_FALSE(cp437_from_unicode(U'\u20AC').has_value());   // €
  EXPECT_FALSE(cp437_from_unicode(U'\U0001F600').has_value());
  EXPECT_FALSE(cp437_from_unicode(0x110000).has_value());
  // Look-alikes a keyboard may send.
  EXPECT_EQ(cp437_from_unicode(U'\u03B2'), uint8_t{0xE1});  // β
  // Two code points lead to E6h, yet cp437_to_unicode() can return only one of them. The way in is
  // therefore wider than the way out, and the round trip holds from the byte side only.
  EXPECT_EQ(cp437_from_unicode(U'\u03BC'), uint8_t{0xE6});  // μ
  EXPECT_EQ(cp437_from_unicode(U'\u00B5'), uint8_t{0xE6});  // µ
}

}  // namespace
}  // namespace qm

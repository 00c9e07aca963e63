// The PC character set: every byte 00h-FFh has a glyph. One table serves the
// display (byte to UTF-8) and the keyboard (Unicode back to the byte).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qm {

// The glyph of a byte; 00h and 20h are blanks (U+0020).
char32_t cp437_to_unicode(uint8_t byte);
// The glyph of a byte as UTF-8 (1 to 3 bytes, never a control code).
std::string_view cp437_utf8(uint8_t byte);
// The byte whose glyph this is, if any. U+0020 gives 20h.
std::optional<uint8_t> cp437_from_unicode(char32_t code_point);

}  // namespace qm

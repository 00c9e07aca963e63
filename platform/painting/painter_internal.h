// Constants and small helpers the painter's files share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/painting/painter.h"
#include "platform/text/pc_colours.h"

namespace qm::painting {

// A look's low byte holds its colours and blink as an attribute does
// (pc_colours.h); the bits above it the other parts.
constexpr uint16_t kLookBlink = kAttributeBlink;
constexpr uint16_t kLookBold = 0x0100;
constexpr uint16_t kLookReverse = 0x0200;
constexpr uint16_t kLookAttributes = kLookBlink | kLookBold | kLookReverse;
// The background is the terminal's own (SGR 49), which stands for black
// where the terminal said its background is dark.
constexpr uint16_t kLookDefaultBackground = 0x0400;
constexpr const char* kDefaultBackgroundParameter = "49";
// A cell whose contents are not known (no erase of the whole screen): it
// never equals what a cell must show.
constexpr uint16_t kUnknownLook = 0xFFFF;

// The size notice: bright white on red, so that it stands out in every
// rendition (reverse and bold in monochrome).
constexpr uint8_t kNoticeAttribute = attribute_byte(kBrightWhite, kRed);
constexpr int kNeededRows = kScreenRows - 1;  // row 25 is the function-key line
constexpr int kNeededColumns = kScreenColumns;

// The painter's rough cost model: what a cursor move, a rendition change
// and a new scroll region cost, in bytes, and how many unchanged cells
// between two changes are cheaper to step over with a move than to write.
constexpr int kEstimatedMoveBytes = 5;
constexpr int kEstimatedLookChangeBytes = 5;
constexpr int kEstimatedRegionBytes = 12;
constexpr int kLongestRewrittenGap = 4;
// Many different scroll runs: only the last ones are weighed (the
// comparison grows with the square of their number); the diff does the rest.
constexpr std::size_t kMostWeighedScrollRuns = 32;

inline int foreground_of(uint16_t look) {
  return foreground_of_attribute(static_cast<uint8_t>(look));
}
inline int background_of(uint16_t look) {
  return background_of_attribute(static_cast<uint8_t>(look));
}

inline bool is_blank(Cell c) { return c.character == 0x00 || c.character == 0x20; }

// Glyphs without foreground pixels: such a cell shows only its background.
inline bool shows_background_only(uint8_t character) {
  return character == 0x20 || character == 0x00 || character == 0xFF;
}

constexpr uint16_t kLookBackground = kAttributeBackground;

inline void append_parameter(std::string& list, const std::string& parameter) {
  if (parameter.empty()) return;
  if (!list.empty()) list += ';';
  list += parameter;
}

// The codes that switch on each attribute of `attributes`.
inline void append_attributes_on(const TerminalCaps& caps, uint16_t attributes, std::string& list) {
  if (attributes & kLookBold) append_parameter(list, caps.bold);
  if (attributes & kLookBlink) append_parameter(list, caps.blink);
  if (attributes & kLookReverse) append_parameter(list, caps.reverse);
}

}  // namespace qm::painting

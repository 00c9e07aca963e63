// The control codes the program reads or writes by name, the same in the
// PC character set, ASCII and Unicode, and the spacing of the tab stops.
#pragma once

#include <cstdint>
#include <string_view>

namespace qm {

inline constexpr uint8_t kNull = 0x00;
inline constexpr uint8_t kCtrlC = 0x03;
inline constexpr uint8_t kBell = 0x07;
inline constexpr uint8_t kBackspace = 0x08;
inline constexpr uint8_t kTab = 0x09;
inline constexpr uint8_t kLineFeed = 0x0A;
inline constexpr uint8_t kVerticalTab = 0x0B;  // the text screen: to the window's top left
inline constexpr uint8_t kFormFeed = 0x0C;     // the text screen: blanks the window
inline constexpr uint8_t kCarriageReturn = 0x0D;
inline constexpr uint8_t kCancel = 0x18;  // ends a control sequence unperformed
inline constexpr uint8_t kSubstitute = 0x1A;
inline constexpr uint8_t kEscape = 0x1B;
// FS, GS, RS and US, which the PC text screen performs as cursor moves.
inline constexpr uint8_t kCursorRight = 0x1C;
inline constexpr uint8_t kCursorLeft = 0x1D;
inline constexpr uint8_t kCursorUp = 0x1E;
inline constexpr uint8_t kCursorDown = 0x1F;
inline constexpr uint8_t kDelete = 0x7F;

// The old system's line end: CR LF.
inline constexpr std::string_view kLineEnd = "\r\n";

// A tab stop every 8 columns (of the screen, or of an entry).
inline constexpr int kTabWidth = 8;

}  // namespace qm

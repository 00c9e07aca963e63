// The control codes the program reads or writes by name, the same in the
// PC character set, ASCII and Unicode.
#pragma once

#include <cstdint>

namespace qm {

inline constexpr uint8_t kCtrlC = 0x03;
inline constexpr uint8_t kBell = 0x07;
inline constexpr uint8_t kBackspace = 0x08;
inline constexpr uint8_t kTab = 0x09;
inline constexpr uint8_t kLineFeed = 0x0A;
inline constexpr uint8_t kCarriageReturn = 0x0D;
inline constexpr uint8_t kCancel = 0x18;  // ends a control sequence unperformed
inline constexpr uint8_t kSubstitute = 0x1A;
inline constexpr uint8_t kEscape = 0x1B;
inline constexpr uint8_t kDelete = 0x7F;

}  // namespace qm

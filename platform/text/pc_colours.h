// The 16 colours of the PC text screen, as the painter sends them and as
// console output reads them back.
#pragma once

#include <array>
#include <cstdint>

namespace qm {

// PC colour number (0-7) <-> ANSI colour number (0-7). The PC order is
// black, blue, green, cyan, red, magenta, brown, light grey; the ANSI order
// black, red, green, yellow, blue, magenta, cyan, white. The two differ in
// the places of the red and blue bits, so the table is its own inverse.
inline constexpr std::array<uint8_t, 8> kPcAnsiSwap = {0, 4, 2, 6, 1, 5, 3, 7};

// A PC colour 0-15 as the ANSI colour 0-15 (8-15 the bright ones), and back.
constexpr int ansi_from_pc(int pc) { return kPcAnsiSwap[pc & 7] | (pc & 8); }
constexpr int pc_from_ansi(int ansi) { return kPcAnsiSwap[ansi & 7] | (ansi & 8); }

struct Rgb {
  int red, green, blue;
};

// The standard 16-colour PC text palette.
inline constexpr std::array<Rgb, 16> kPcPalette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

static_assert(ansi_from_pc(1) == 4 && ansi_from_pc(4) == 1 && ansi_from_pc(6) == 3 &&
              ansi_from_pc(14) == 11 && ansi_from_pc(12) == 9 && ansi_from_pc(15) == 15);
static_assert(pc_from_ansi(ansi_from_pc(9)) == 9);

}  // namespace qm

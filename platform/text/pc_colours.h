// The 16 colours of the PC text screen and the attribute byte that holds
// them: by name for the program that sets them, as ANSI colours for the
// painter that sends them and the console output that reads them back.
#pragma once

#include <array>
#include <cstdint>

namespace qm {

// The colours by their PC names, as the colour statements take them.
enum PcColour : int {
  kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3,
  kRed = 4, kMagenta = 5, kBrown = 6, kLightGrey = 7,
  kDarkGrey = 8, kLightBlue = 9, kLightGreen = 10, kLightCyan = 11,
  kLightRed = 12, kLightMagenta = 13, kYellow = 14, kBrightWhite = 15,
};

// A cell's attribute byte: the foreground colour (0-15) in the low four
// bits, the background colour (0-7) in the next three, blinking in the top
// one.
inline constexpr uint8_t kAttributeBlink = 0x80;
inline constexpr uint8_t kAttributeBackground = 0x70;

constexpr uint8_t attribute_byte(int foreground, int background, bool blink = false) {
  return static_cast<uint8_t>((foreground & 0x0F) | ((background & 0x07) << 4) |
                              (blink ? kAttributeBlink : 0));
}
constexpr int foreground_of_attribute(uint8_t attribute) { return attribute & 0x0F; }
constexpr int background_of_attribute(uint8_t attribute) { return (attribute >> 4) & 0x07; }
constexpr bool attribute_blinks(uint8_t attribute) { return (attribute & kAttributeBlink) != 0; }

// Light grey on black: a cell's attribute until a colour is set.
inline constexpr uint8_t kDefaultAttribute = attribute_byte(kLightGrey, kBlack);

static_assert(attribute_byte(kBrightWhite, kBlue) == 0x1F);
static_assert(kDefaultAttribute == 0x07);

// The colours 8-15 are the bright forms of 0-7: their intensity bit.
inline constexpr int kIntensityBit = 8;
constexpr bool is_bright(int colour) { return (colour & kIntensityBit) != 0; }
// The colour 0-7 a colour 0-15 is the bright form of (or is itself).
constexpr int dim_form(int colour) { return colour & (kIntensityBit - 1); }
constexpr int bright_form(int colour) { return dim_form(colour) | kIntensityBit; }

// PC colour number (0-7) <-> ANSI colour number (0-7). The PC order is
// black, blue, green, cyan, red, magenta, brown, light grey; the ANSI order
// black, red, green, yellow, blue, magenta, cyan, white. The two differ in
// the places of the red and blue bits, so the table is its own inverse.
inline constexpr std::array<uint8_t, 8> kPcAnsiSwap = {0, 4, 2, 6, 1, 5, 3, 7};

// A PC colour 0-15 as the ANSI colour 0-15 (8-15 the bright ones), and back.
constexpr int ansi_from_pc(int pc) { return kPcAnsiSwap[dim_form(pc)] | (pc & kIntensityBit); }
constexpr int pc_from_ansi(int ansi) {
  return kPcAnsiSwap[dim_form(ansi)] | (ansi & kIntensityBit);
}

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

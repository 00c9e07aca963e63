// The shape of the control sequences and strings terminals and programs
// exchange (ECMA-48): the classes of the bytes that make up a sequence, and
// the C1 controls that introduce and end them in their 8-bit form. Every
// reader of sequences (the key decoder, the stream filter, the console
// output's guard, the terminal's answers) classifies bytes here.
#pragma once

#include <cstdint>

namespace qm {

// Esc [ (CSI) <parameter bytes> <intermediate bytes> <final byte>;
// Esc <intermediate bytes> <final byte>.
constexpr bool is_parameter_byte(uint32_t byte) { return byte >= 0x30 && byte <= 0x3F; }
constexpr bool is_intermediate_byte(uint32_t byte) { return byte >= 0x20 && byte <= 0x2F; }
constexpr bool is_final_byte(uint32_t byte) { return byte >= 0x40 && byte <= 0x7E; }
// A parameter byte that marks the sequence as private (< = > ?) where it
// comes first.
constexpr bool is_private_marker(uint32_t byte) { return byte >= 0x3C && byte <= 0x3F; }
// What ends an escape sequence (Esc, intermediates, then this): the final
// bytes and the parameter bytes, which there are finals of private use.
constexpr bool is_escape_final_byte(uint32_t byte) { return byte >= 0x30 && byte <= 0x7E; }
// The printable ASCII characters a command string is made of.
constexpr bool is_graphic_byte(uint32_t byte) { return byte >= 0x20 && byte <= 0x7E; }

// The C1 controls (80h-9Fh), each also sent as Esc and (the code - 40h).
constexpr bool is_c1_control(uint32_t code) { return code >= 0x80 && code <= 0x9F; }
constexpr uint8_t c1_escape_byte(uint8_t code) { return static_cast<uint8_t>(code - 0x40); }
inline constexpr uint8_t kSingleShift3 = 0x8F;               // Esc O
inline constexpr uint8_t kDeviceControlString = 0x90;        // Esc P
inline constexpr uint8_t kStartOfString = 0x98;              // Esc X
inline constexpr uint8_t kControlSequenceIntroducer = 0x9B;  // Esc [
inline constexpr uint8_t kStringTerminator = 0x9C;           // Esc backslash
inline constexpr uint8_t kOperatingSystemCommand = 0x9D;     // Esc ]
inline constexpr uint8_t kPrivacyMessage = 0x9E;             // Esc ^
inline constexpr uint8_t kApplicationProgramCommand = 0x9F;  // Esc _

// The byte after Esc that opens a string (DCS, SOS, OSC, PM, APC), which
// runs up to its terminator.
constexpr bool opens_control_string(uint32_t escaped) {
  return escaped == 'P' || escaped == 'X' || escaped == ']' || escaped == '^' || escaped == '_';
}

}  // namespace qm

// What a serial line's speed means for the bytes on it: each byte is ten
// bits there (a start bit, eight data bits, a stop bit).
#pragma once

namespace qm {

inline constexpr long kBitsPerSerialByte = 10;

// The milliseconds `bytes` bytes take on a line of `bits_per_second`
// (above 0), rounded up.
constexpr long serial_line_ms(long bytes, long bits_per_second) {
  return (bytes * kBitsPerSerialByte * 1000 + bits_per_second - 1) / bits_per_second;
}

}  // namespace qm

// SPDX-License-Identifier: MIT
// The five-byte command frame of the corvelo and corvela light controllers: "W", the command,
// two parameters, and a check byte over the three bytes after the "W".
#ifndef MORVEK_LIGHT_FRAME_H
#define MORVEK_LIGHT_FRAME_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace morvek::light {

constexpr uint8_t start = 0x57;  // "W"

// The parameter a command does not use.
constexpr uint8_t unused = 0xFF;

using Frame = std::array<uint8_t, 5>;

// The inverted XOR of the count bytes that follow the frame's first byte.
constexpr uint8_t check_byte(const uint8_t *frame, std::size_t count) {
  uint8_t folded = 0;
  for (std::size_t i = 1; i <= count; ++i) folded = static_cast<uint8_t>(folded ^ frame[i]);
  return static_cast<uint8_t>(~folded);
}

constexpr Frame frame(uint8_t command, uint8_t first, uint8_t second) {
  Frame bytes{start, command, first, second, 0};
  bytes[4] = check_byte(bytes.data(), 3);
  return bytes;
}

}  // namespace morvek::light

#endif

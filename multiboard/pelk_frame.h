// SPDX-License-Identifier: MIT
// The pelk I/O controller's request frame: command, channel, value, additive checksum.
#ifndef MORVEK_PELK_FRAME_H
#define MORVEK_PELK_FRAME_H

#include <array>
#include <cstdint>

namespace morvek::pelk {

enum Command : uint8_t {
  write_outputs = 0xA0,
  read_back_outputs = 0xA1,  // answered with one byte, the outputs' state
};

// The value byte of a read-back request.
constexpr uint8_t read_back_value = 0xFF;

// Sum of the bytes in a 16-bit accumulator, reduced to its low 8 bits.
constexpr uint8_t additive_checksum(const uint8_t *bytes, uint32_t count) {
  uint16_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) sum = static_cast<uint16_t>(sum + bytes[i]);
  return static_cast<uint8_t>(sum & 0xFF);
}

using Frame = std::array<uint8_t, 4>;

constexpr Frame frame(Command command, uint8_t channel, uint8_t value) {
  Frame bytes{command, channel, value, 0};
  bytes[3] = additive_checksum(bytes.data(), 3);
  return bytes;
}

}  // namespace morvek::pelk

#endif

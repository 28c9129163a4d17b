// SPDX-License-Identifier: MIT
// Bits of the driver's 32-bit output and input words, channel 0 being the least significant.
#pragma once

#include <cstdint>

namespace qzio {

constexpr int kWordBits = 32;

constexpr bool is_word_channel(int channel) { return channel >= 0 && channel < kWordBits; }

// Unsigned arithmetic, so that channel 31 is an ordinary bit. The channel must be valid.
constexpr int32_t with_bit(int32_t word, int channel, bool on) {
  const uint32_t mask = uint32_t{1} << channel;
  const uint32_t bits = static_cast<uint32_t>(word);
  return static_cast<int32_t>(on ? bits | mask : bits & ~mask);
}

constexpr int bit_of(int32_t word, int channel) {
  return static_cast<int>((static_cast<uint32_t>(word) >> channel) & 1u);
}

}  // namespace qzio

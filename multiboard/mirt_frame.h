// SPDX-License-Identifier: MIT
// The mirt I/O controller's frames, requests and replies alike: 55 AA, command, payload length,
// payload, then the inverted XOR of all the bytes before it.
#ifndef MORVEK_MIRT_FRAME_H
#define MORVEK_MIRT_FRAME_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace morvek::mirt {

constexpr uint8_t header0 = 0x55;
constexpr uint8_t header1 = 0xAA;

// The bytes before the payload, and the checksum after it.
constexpr std::size_t framing = 5;

// The longest reply, the all-channel ADC read.
constexpr std::size_t longest_reply = 14;

constexpr uint8_t checksum(const uint8_t *bytes, std::size_t count) {
  uint8_t folded = 0;
  for (std::size_t i = 0; i < count; ++i) folded = static_cast<uint8_t>(folded ^ bytes[i]);
  return static_cast<uint8_t>(~folded);
}

template <typename... Payload>
constexpr std::array<uint8_t, framing + sizeof...(Payload)> frame(uint8_t command,
                                                                  Payload... payload) {
  std::array<uint8_t, framing + sizeof...(Payload)> bytes{header0,
                                                          header1,
                                                          command,
                                                          static_cast<uint8_t>(sizeof...(Payload)),
                                                          static_cast<uint8_t>(payload)...,
                                                          0};
  bytes.back() = checksum(bytes.data(), bytes.size() - 1);
  return bytes;
}

// The DO write: a single output, or every output from a mask on channel 255; no reply.
constexpr uint8_t write_one = 0x10;
constexpr uint8_t write_all = 0x11;

// A request with the channel as its payload and a reply of a fixed length, in a single form
// and an all-channel form (channel 255).
struct Query {
  uint8_t one;
  uint8_t all;
  std::size_t reply_one;
  std::size_t reply_all;

  constexpr uint8_t command(uint8_t channel) const { return channel == 255 ? all : one; }
  constexpr std::size_t reply(uint8_t channel) const {
    return channel == 255 ? reply_all : reply_one;
  }
};

constexpr Query read_outputs{0x08, 0x09, 7, 7};
constexpr Query read_inputs{0x13, 0x14, 7, 9};
constexpr Query read_adc{0x20, 0x21, 8, 14};

constexpr std::array<uint8_t, framing + 2> write_request(uint8_t channel, uint8_t value) {
  return frame(channel == 255 ? write_all : write_one, channel, value);
}

constexpr std::array<uint8_t, framing + 1> query_request(const Query &query, uint8_t channel) {
  return frame(query.command(channel), channel);
}

}  // namespace morvek::mirt

#endif

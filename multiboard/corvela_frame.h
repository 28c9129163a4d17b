// SPDX-License-Identifier: MIT
// The corvela light controller's commands and the checks of its replies: the parts of the
// protocol that touch no line.
#ifndef MORVEK_CORVELA_FRAME_H
#define MORVEK_CORVELA_FRAME_H

#include "light_frame.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace morvek::corvela {

constexpr uint8_t open_command = 0xFF;
constexpr uint8_t input_query = 0xA2;
constexpr uint8_t light_query = 0xB1;

constexpr std::size_t input_reply = 6;
constexpr std::size_t light_reply = 26;
constexpr std::size_t light_info = 20;  // bytes 2 to 21 of the light reply

// Commands after which the controller is given 100 ms and the frame is traced.
constexpr bool traced(uint8_t command) { return command >= 0xA3 && command <= 0xAE; }

// The input word of a whole input reply that echoes its query: byte 2 low, byte 3 high.
constexpr std::optional<uint32_t> input_word(const uint8_t *reply, uint8_t received) {
  if (received != input_reply || reply[1] != input_query) return std::nullopt;
  return reply[2] + 256u * reply[3];
}

// The controller state in byte 4 of a whole reply (the echo is not examined): 1 or 0, or -1
// for a short reply or another value.
constexpr int32_t state_of(const uint8_t *reply, uint8_t received) {
  if (received != input_reply || reply[4] > 1) return -1;
  return reply[4];
}

// A whole light reply that echoes its query.
constexpr bool light_answers(const uint8_t *reply, uint8_t received) {
  return received == light_reply && reply[1] == light_query;
}

}  // namespace morvek::corvela

#endif

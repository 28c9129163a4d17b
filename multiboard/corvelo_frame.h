// SPDX-License-Identifier: MIT
// The corvelo light controller's commands, the output image and the checks of its replies: the
// parts of the driver that touch no line.
#ifndef MORVEK_CORVELO_FRAME_H
#define MORVEK_CORVELO_FRAME_H

#include "light_frame.h"

#include <cstdint>
#include <optional>

namespace morvek::corvelo {

enum Command : uint8_t {
  get_version = 0x01,
  control_trigger = 0x21,
  get_state = 0xA2,
  trigger_led_timer = 0xA3,
  led_timer = 0xA4,
  set_brightness = 0xAB,
  software_trigger = 0xAF,
  read_light_info = 0xB1,
  read_param = 0xB2,
  save_param = 0xB3,
  set_led = 0xC1,
  set_outputs = 0xD1,
  trigger_delay = 0xEA,
  trigger_timer = 0xEB,
};

// Version and state replies; light information and parameter blocks.
constexpr int32_t short_reply = 6;
constexpr int32_t block_reply = 26;

// Every output is on until the application says otherwise.
constexpr uint8_t initial_image = 0xFF;

// Channel 255 replaces the image; channels 0 to 7 set (value not 0) or clear their bit; any
// other channel leaves it.
constexpr uint8_t next_image(uint8_t image, uint8_t channel, uint8_t value) {
  if (channel == 255) return value;
  if (channel > 7) return image;
  const uint8_t bit = static_cast<uint8_t>(1u << channel);
  return value != 0 ? static_cast<uint8_t>(image | bit) : static_cast<uint8_t>(image & ~bit);
}

// A time goes high byte first.
constexpr light::Frame timer_frame(Command command, uint16_t time) {
  return light::frame(command, static_cast<uint8_t>(time >> 8), static_cast<uint8_t>(time & 0xFF));
}

// A trigger count of 0 triggers once.
constexpr light::Frame trigger_frame(uint8_t count) {
  return light::frame(software_trigger, count == 0 ? 1 : count, light::unused);
}

// Bytes 1 to 4 of a whole version reply, byte 1 most significant.
constexpr std::optional<uint32_t> version_of(const uint8_t *reply, int32_t received) {
  if (received != short_reply) return std::nullopt;
  return static_cast<uint32_t>(reply[1]) << 24 | static_cast<uint32_t>(reply[2]) << 16 |
         static_cast<uint32_t>(reply[3]) << 8 | reply[4];
}

// Byte 4 of a state reply, or -1 when the reply stopped before it.
constexpr int32_t state_of(const uint8_t *reply, int32_t received) {
  return received >= 5 ? reply[4] : -1;
}

// A whole block that echoes its command in byte 1.
constexpr bool block_answers(const uint8_t *block, int32_t received, Command command) {
  return received == block_reply && block[1] == command;
}

}  // namespace morvek::corvelo

#endif

// SPDX-License-Identifier: MIT
// corvelo light controller driver: command frames to the controller on its serial line, the
// output image, and the replies to version, state, light information and parameter requests.
#include "morvek_corvelo.h"
#include "corvelo_frame.h"
#include "serial_line.h"

#include <array>
#include <cerrno>
#include <climits>

#include <termios.h>
#include <unistd.h>

namespace {

using namespace morvek;
using namespace morvek::corvelo;

// -1 while the line is closed, so that a request then is refused instead of going to whatever
// file holds the descriptor number.
int mcu_fd = -1;

uint8_t gpio_state = initial_image;

int32_t send_frame(const light::Frame &frame) {
  return corvelo_command_send(frame[1], frame[2], frame[3]);
}

int32_t send_command(Command code, uint8_t first) {
  return corvelo_command_send(code, first, light::unused);
}

// Sends a request, then reads its reply into reply: the number of bytes that came. The send's
// result is not looked at: a request that did not go shows as a missing reply.
int32_t ask(Command command, uint8_t *reply, int32_t length) {
  // What waits in the line (the tail of a reply that came too late for its request, or bytes
  // the application has not read) would be read as this reply's start, and a late tail would
  // keep every later reply out of step: it goes.
  if (mcu_fd >= 0) tcflush(mcu_fd, TCIFLUSH);
  corvelo_command_send(command, light::unused, light::unused);
  return corvelo_receive_data(reply, static_cast<uint64_t>(length));
}

int32_t read_block(Command command, uint8_t *buffer) {
  if (buffer == nullptr) {
    errno = EINVAL;
    return -1;
  }
  return block_answers(buffer, ask(command, buffer, block_reply), command) ? 0 : -1;
}

}  // namespace

extern "C" {

int32_t corvelo_init(void) { return 0; }

int32_t corvelo_exit(void) {
  if (mcu_fd >= 0) close(mcu_fd);
  mcu_fd = -1;
  return 0;
}

int32_t corvelo_OpenUart(const char *path, int32_t) {
  mcu_fd = open_raw_line(path, B115200, ReadMode::timed);
  return mcu_fd < 0 ? -1 : 0;
}

int32_t corvelo_command_send(uint8_t command, uint8_t first, uint8_t second) {
  if (mcu_fd < 0) {
    errno = EBADF;
    return -1;
  }
  const light::Frame frame = light::frame(command, first, second);
  return write(mcu_fd, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size()) ? 0 : -1;
}

uint8_t check(const uint8_t *frame) {
  return frame == nullptr ? light::check_byte(nullptr, 0) : light::check_byte(frame, 3);
}

int32_t corvelo_receive_data(uint8_t *buffer, uint64_t count) {
  if (count == 0) return 0;
  if (mcu_fd < 0 || buffer == nullptr || count > INT32_MAX) {
    errno = mcu_fd < 0 ? EBADF : EINVAL;
    return -1;
  }
  // Every byte gets its attempt: a silent controller costs 0.1 s for each.
  int32_t received = 0;
  for (; count != 0; --count) {
    const ssize_t got = read(mcu_fd, buffer + received, 1);
    if (got > 0) received += static_cast<int32_t>(got);
  }
  return received;
}

int32_t corvelo_get_version(uint32_t *version) {
  if (version == nullptr) {
    errno = EINVAL;
    return -1;
  }
  std::array<uint8_t, short_reply> reply{};
  const std::optional<uint32_t> value =
      version_of(reply.data(), ask(get_version, reply.data(), short_reply));
  if (!value) return -1;
  *version = *value;
  return 0;
}

int32_t corvelo_control_tri(uint8_t value) { return send_command(control_trigger, value); }

int32_t corvelo_get_state(void) {
  std::array<uint8_t, short_reply> reply{};
  return state_of(reply.data(), ask(get_state, reply.data(), short_reply));
}

int32_t corvelo_trigger_led_tmr(uint16_t time) {
  return send_frame(timer_frame(trigger_led_timer, time));
}

int32_t corvelo_led_tmr(uint16_t time) { return send_frame(timer_frame(led_timer, time)); }

int32_t corvelo_set_brightness(uint8_t level) { return send_command(set_brightness, level); }

int32_t corvelo_software_trigger(uint8_t count) { return send_frame(trigger_frame(count)); }

int32_t corvelo_read_light_info(uint8_t *buffer) { return read_block(read_light_info, buffer); }

int32_t corvelo_read_param(uint8_t *buffer) { return read_block(read_param, buffer); }

int32_t corvelo_save_param(void) { return send_command(save_param, light::unused); }

int32_t corvelo_led(uint8_t value) { return send_command(set_led, value); }

int32_t corvelo_set_do(uint8_t channel, uint8_t value) {
  gpio_state = next_image(gpio_state, channel, value);
  return corvelo_command_send(set_outputs, light::unused, gpio_state);
}

int32_t corvelo_trigger_delay(uint16_t time) {
  return send_frame(timer_frame(trigger_delay, time));
}

int32_t corvelo_trigger_tmr(uint16_t time) { return send_frame(timer_frame(trigger_timer, time)); }

}  // extern "C"

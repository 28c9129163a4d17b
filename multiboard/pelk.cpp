// SPDX-License-Identifier: MIT
// pelk board driver: outputs through the I/O controller on "/dev/ttyS0", inputs, LEDs and the
// buzzer on sysfs GPIO lines, the watchdog, and the application's serial ports.
#include "morvek_pelk.h"
#include "board_io.h"
#include "pelk_frame.h"
#include "serial_line.h"

#include <array>
#include <cerrno>

#include <termios.h>
#include <unistd.h>

extern "C" {
int32_t fd0 = -1;
}

namespace {

using namespace morvek;

constexpr const char *controller_line = "/dev/ttyS0";

// -1 while the line is closed, so that a request then fails instead of writing to whatever
// file holds the descriptor number.
int mcu_fd = -1;

constexpr std::array<int, 5> gpio_led{56, 57, 58, 59, 60};
constexpr std::array<int, 10> di_lines{98, 99, 100, 101, 102, 103, 104, 109, 116, 117};
constexpr int buzzer_line = 21;

// Set once this process has exported an LED line and made it an output.
std::array<bool, gpio_led.size()> led_exported{};

// The controller takes a frame one byte per write; a byte that does not go stops the frame.
bool send_frame(const pelk::Frame &frame) {
  if (mcu_fd < 0) {
    errno = EBADF;
    return false;
  }
  for (const uint8_t byte : frame) {
    if (write(mcu_fd, &byte, 1) <= 0) return false;
  }
  return true;
}

}  // namespace

extern "C" {

int32_t pelk_init(void) {
  mcu_fd = pelk_OpenUart(controller_line, B9600);
  return mcu_fd < 0 ? -1 : 0;
}

int32_t pelk_exit(void) {
  if (mcu_fd >= 0) close(mcu_fd);
  mcu_fd = -1;
  return 0;
}

int32_t pelk_gpio_out(uint8_t channel, uint8_t value) {
  return send_frame(pelk::frame(pelk::write_outputs, channel, value)) ? 0 : -1;
}

int32_t pelk_do_get(uint8_t channel, uint32_t *result) {
  if (result == nullptr) {
    errno = EINVAL;
    return -1;
  }
  // What waits in the line is a late answer to an earlier read-back: taken for this one, it
  // would put every later answer one step behind, each passing for a true state.
  if (mcu_fd >= 0) tcflush(mcu_fd, TCIFLUSH);
  if (!send_frame(pelk::frame(pelk::read_back_outputs, channel, pelk::read_back_value))) return -1;
  // The line is in the timed read mode: no byte within 0.1 s reads 0.
  uint8_t reply = 0;
  if (read(mcu_fd, &reply, 1) <= 0) return -1;
  *result = reply;
  return 0;
}

int32_t pelk_gpio_in(uint8_t channel, uint32_t *result) {
  if (result == nullptr) {
    errno = EINVAL;
    return 1;
  }
  return read_input_lines(di_lines, channel, *result, line_messages, Levels::whole) ? 0 : 1;
}

int32_t pelk_led(uint8_t channel, uint8_t value) {
  const bool written =
      write_output_lines(gpio_led, led_exported, channel, value, line_messages, line_messages);
  return written ? 0 : 1;
}

int32_t pelk_buzzer_set(void) { return buzzer_chirp(buzzer_line, fd0); }

int32_t pelk_wdt(uint8_t enable, int32_t timeout) { return watchdog_sequence(enable, timeout); }

int32_t pelk_OpenUart(const char *path, int32_t code) {
  return open_raw_line(path, speed_code(code), ReadMode::timed);
}

void pelk_SetOpt(int32_t fd, int32_t code) {
  apply_raw_line(fd, speed_code(code), ReadMode::timed);
}

int32_t pelk_send_data(int32_t fd, const char *text) { return send_text(fd, text); }

int32_t pelk_receive_data(int32_t fd, char *buffer, int32_t length) {
  return receive_text(fd, buffer, length);
}

uint8_t CRC_8_T(const uint8_t *bytes, uint32_t count) {
  return bytes == nullptr ? 0 : pelk::additive_checksum(bytes, count);
}

}  // extern "C"

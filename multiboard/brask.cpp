// SPDX-License-Identifier: MIT
// brask board driver: DO and DI on the "/dev/GPIO" device nodes, the buzzer, the watchdog and
// the serial ports.
#include "morvek_brask.h"
#include "board_io.h"
#include "gpio_nodes.h"
#include "serial_line.h"

#include <cerrno>

namespace {

using namespace morvek;

constexpr int buzzer_line = 106;

// The highest DO channel with device nodes; channel 0 has none and reads 0.
constexpr uint8_t last_output_channel = 8;

}  // namespace

extern "C" {

int32_t brask_init(void) { return 0; }

int32_t brask_exit(void) { return 0; }

int32_t brask_gpio_out(uint8_t channel, uint8_t value) { return nodes::drive(channel, value); }

int32_t brask_do_get(uint8_t channel, uint32_t *result) {
  if (channel > last_output_channel && channel != 255) {
    errno = EINVAL;
    return 0;
  }
  return nodes::read_outputs(channel, result);
}

int32_t brask_gpio_in(uint8_t channel, uint32_t *result) {
  return nodes::read_inputs(channel, result);
}

int32_t brask_buzzer_set(void) { return buzzer_chirp(buzzer_line); }

int32_t brask_wdt(uint8_t enable, int32_t timeout) { return watchdog_sequence(enable, timeout); }

int32_t brask_OpenUart(const char *path, int32_t code) {
  return open_raw_line(path, speed_code(code), ReadMode::blocking);
}

int32_t brask_SetOpt(int32_t port, int32_t code) {
  return apply_raw_line(port, speed_code(code), ReadMode::blocking);
}

int32_t brask_send_data(int32_t port, const char *text) { return send_text(port, text); }

int32_t brask_receive_data(int32_t port, char *buffer, int32_t length) {
  return receive_text(port, buffer, length);
}

}  // extern "C"

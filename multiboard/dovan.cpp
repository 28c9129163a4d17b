// SPDX-License-Identifier: MIT
// dovan board driver: outputs, inputs and LEDs on sysfs GPIO lines, the buzzer, the watchdog
// and the serial ports.
#include "morvek_dovan.h"
#include "board_io.h"
#include "serial_line.h"

#include <array>
#include <cerrno>
#include <cstdio>

#include <unistd.h>

extern "C" {
const int32_t do_gpios_1[4] = {144, 5, 138, 81};
const int32_t di_gpios[4] = {98, 99, 100, 101};
const int32_t gpio_led[4] = {58, 57, 59, 148};
}

namespace {

using namespace morvek;

constexpr int buzzer_line = 21;

// Set once this process has exported an LED line and made it an output.
std::array<bool, std::size(gpio_led)> led_exported{};

// The output and input lines are prepared outside the driver: their value files alone.
constexpr std::span<bool> prepared_outside{};

// An output the kernel does not switch is a failed write, not a success.
constexpr LineMessages output_messages = [] {
  LineMessages messages = line_messages;
  messages.refused_value = "Failed to write value to file";
  return messages;
}();

// The all-LED write reports only a failed export; a single LED write reports nothing.
constexpr LineMessages all_led_messages{"Failed to open export file", nullptr, nullptr, nullptr,
                                        nullptr};

// The watchdog's magic close character, and a byte that only feeds it.
constexpr char magic_close = 'V';
constexpr char feed = 0;

}  // namespace

extern "C" {

int32_t dovan_init(void) { return 0; }

int32_t dovan_exit(void) { return 0; }

int32_t dovan_gpio_out(uint8_t channel, uint8_t value) {
  const bool written = write_output_lines(do_gpios_1, prepared_outside, channel, value,
                                          output_messages, output_messages);
  return written ? 0 : -1;
}

int32_t dovan_do_get(uint8_t channel, uint32_t *result) {
  if (result == nullptr) {
    errno = EINVAL;
    return -1;
  }
  return read_input_lines(do_gpios_1, channel, *result, line_messages, Levels::masked) ? 0 : -1;
}

int32_t dovan_gpio_in(uint8_t channel, uint32_t *result) {
  if (result == nullptr) {
    errno = EINVAL;
    return -1;
  }
  return read_input_lines(di_gpios, channel, *result, line_messages, Levels::whole) ? 0 : -1;
}

int32_t dovan_led(uint8_t channel, uint8_t value) {
  const bool written =
      write_output_lines(gpio_led, led_exported, channel, value, all_led_messages, silent_line);
  return written ? 0 : -1;
}

int32_t dovan_buzzer_set(void) { return buzzer_chirp(buzzer_line); }

int32_t dovan_wdt(uint8_t enable, int32_t timeout) {
  const int dog = watchdog_open(timeout, refused_timeout(enable));
  if (dog < 0) return -1;
  std::printf("watchdog timeout set to %d seconds\n", timeout);
  // A start feeds the timer and closes without the magic character, so that a driver which
  // honours the magic close keeps the watchdog running; a stop writes it.
  const char byte = enable != 0 ? feed : magic_close;
  if (write(dog, &byte, 1) != 1) {
    std::fprintf(stderr,
                 enable != 0 ? "Failed to start watchdog: %d\n" : "Failed to stop watchdog: %d\n",
                 errno);
    close(dog);
    return -1;
  }
  std::puts(enable != 0 ? "Watchdog started" : "Watchdog stopped");
  close(dog);
  return 0;
}

int32_t dovan_OpenUart(const char *path, int32_t code) {
  return open_raw_line(path, speed_code(code), ReadMode::timed);
}

void dovan_SetOpt(int32_t port, int32_t code) {
  apply_raw_line(port, speed_code(code), ReadMode::timed);
}

int32_t dovan_send_data(int32_t port, const char *text) { return send_text(port, text); }

int32_t dovan_receive_data(int32_t port, char *buffer, int32_t length) {
  return receive_text(port, buffer, length);
}

}  // extern "C"

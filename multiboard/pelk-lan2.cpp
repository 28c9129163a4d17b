// SPDX-License-Identifier: MIT
// mirt board driver (host name "pelk-lan2"): outputs, inputs and analogue inputs through the I/O
// controller on "/dev/ttyS0", LEDs and the buzzer on sysfs GPIO lines, the watchdog, the
// application's serial ports and three sleep helpers.
#include "morvek_pelk_lan2.h"
#include "board_io.h"
#include "mirt_frame.h"
#include "morvek_uart.h"
#include "serial_line.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <limits>

#include <sys/select.h>
#include <termios.h>

extern "C" {
// -1 while the line is closed, so that a request then is refused instead of going to whatever
// file holds the descriptor number.
int32_t fd = -1;
const int32_t gpios[5] = {56, 57, 58, 59, 60};
}

namespace {

using namespace morvek;

constexpr const char *controller_line = "/dev/ttyS0";
constexpr int buzzer_line = 21;

// Set once this process has exported an LED line and made it an output.
std::array<bool, std::size(gpios)> gpio_exported{};

using Reply = std::array<uint8_t, mirt::longest_reply>;

template <std::size_t N>
bool send_request(const std::array<uint8_t, N> &request) {
  if (fd < 0) {
    errno = EBADF;
    return false;
  }
  return UartSend(fd, request.data(), N) == static_cast<int32_t>(N);
}

// The request, then its whole reply within one second per byte; false when it did not come
// (at once while the line is closed). The write's result is not looked at: a request that did
// not go shows as a missing reply.
bool ask(const mirt::Query &query, uint8_t channel, Reply &reply) {
  reply = {};
  // The controller only answers, so what waits in the line is the tail of a reply that came
  // after its request gave up: read as this reply's start, it would put every later reply
  // out of step, each then passing for a whole one with its result left untouched.
  if (fd >= 0) tcflush(fd, TCIFLUSH);
  send_request(mirt::query_request(query, channel));
  return UartRead(fd, reply.data(), query.reply(channel)) == 0;
}

// An output read-back or input read: 0 when the whole reply came, whatever it holds; 1 when
// it did not.
int32_t read_io(const mirt::Query &query, uint8_t channel, uint32_t *result) {
  Reply reply;
  if (result == nullptr) {
    errno = EINVAL;
    return 1;
  }
  if (!ask(query, channel, reply)) return 1;
  mirt_read(reply.data(), result);
  return 0;
}

bool has_header(const uint8_t *reply) {
  return reply[0] == mirt::header0 && reply[1] == mirt::header1;
}

// A reply whose checksum sits at offset at, covering every byte before it.
bool sum_matches(const uint8_t *reply, std::size_t at) {
  return mirt::checksum(reply, at) == reply[at];
}

void sleep_for(uint64_t seconds, uint64_t microseconds) {
  timeval timeout{};
  timeout.tv_sec = static_cast<time_t>(
      std::min<uint64_t>(seconds, static_cast<uint64_t>(std::numeric_limits<time_t>::max())));
  timeout.tv_usec = static_cast<suseconds_t>(microseconds);
  select(0, nullptr, nullptr, nullptr, &timeout);
}

}  // namespace

extern "C" {

int32_t mirt_init(void) {
  fd = OpenUart(controller_line);
  if (fd < 0) std::puts("open fail !");
  return 0;
}

int32_t mirt_exit(void) {
  if (fd >= 0) UartClose(fd);
  fd = -1;
  return 0;
}

int32_t mirt_gpio_out(uint8_t channel, uint8_t value) {
  return send_request(mirt::write_request(channel, value)) ? 0 : -1;
}

int32_t mirt_do_get(uint8_t channel, uint32_t *result) {
  return read_io(mirt::read_outputs, channel, result);
}

int32_t mirt_gpio_in(uint8_t channel, uint32_t *result) {
  return read_io(mirt::read_inputs, channel, result);
}

int32_t mirt_adc_get(uint8_t channel, uint64_t *result) {
  Reply reply;
  if (result == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (!ask(mirt::read_adc, channel, reply)) return -1;
  mirt_adc_read(reply.data(), result);
  return 0;
}

int32_t mirt_read(const uint8_t *reply, uint32_t *result) {
  if (reply == nullptr || result == nullptr || !has_header(reply)) return 1;
  // Any of these forms answers any output or input request: the request is not compared.
  const uint8_t command = reply[2];
  const uint8_t length = reply[3];
  if ((command == mirt::read_outputs.one || command == mirt::read_outputs.all) && length == 2 &&
      sum_matches(reply, 6))
    *result = reply[5];
  else if (command == mirt::read_inputs.one && length == 2 && sum_matches(reply, 6))
    *result = reply[5];
  else if (command == mirt::read_inputs.all && length == 4 && sum_matches(reply, 8))
    *result =
        static_cast<uint32_t>(reply[5]) << 16 | static_cast<uint32_t>(reply[6]) << 8 | reply[7];
  return 0;
}

int32_t mirt_adc_read(const uint8_t *reply, uint64_t *result) {
  if (reply == nullptr || result == nullptr || !has_header(reply)) return 1;
  const uint8_t command = reply[2];
  const uint8_t length = reply[3];
  if (command == mirt::read_adc.one && length == 3) {
    if (sum_matches(reply, 7)) *result = static_cast<uint64_t>(reply[5]) << 8 | reply[6];
    return 0;
  }
  if (command == mirt::read_adc.all && length == 9) {
    if (sum_matches(reply, 13)) {
      uint64_t readings = 0;
      for (std::size_t i = 5; i <= 12; ++i) readings = readings << 8 | reply[i];
      *result = readings;
    }
    return 0;
  }
  return 1;
}

uint8_t check_sum(const uint8_t *bytes, int32_t count) {
  if (bytes == nullptr || count < 0) count = 0;
  return mirt::checksum(bytes, static_cast<std::size_t>(count));
}

int32_t mirt_led(uint8_t channel, uint8_t value) {
  const bool written =
      write_output_lines(gpios, gpio_exported, channel, value, line_messages, line_messages);
  return written ? 0 : 1;
}

int32_t mirt_buzzer_set(void) { return buzzer_chirp(buzzer_line); }

int32_t mirt_wdt(uint8_t enable, int32_t timeout) { return watchdog_sequence(enable, timeout); }

int32_t pelk_lan2_OpenUart(const char *path, int32_t code) {
  return open_raw_line(path, speed_code(code), ReadMode::timed);
}

void pelk_lan2_SetOpt(int32_t port, int32_t code) {
  apply_raw_line(port, speed_code(code), ReadMode::timed);
}

int32_t pelk_lan2_send_data(int32_t port, const char *text) { return send_text(port, text); }

int32_t pelk_lan2_receive_data(int32_t port, char *buffer, int32_t length) {
  return receive_text(port, buffer, length);
}

void set_seconds_delay(int32_t seconds, int32_t microseconds) {
  // Handed to select as they are: it carries microseconds beyond a second into the seconds,
  // and refuses a negative time at once.
  timeval timeout{};
  timeout.tv_sec = seconds;
  timeout.tv_usec = microseconds;
  select(0, nullptr, nullptr, nullptr, &timeout);
}

void set_milli_seconds_delay(uint64_t milliseconds) {
  sleep_for(milliseconds / 1000, milliseconds % 1000 * 1000);
}

void set_micro_seconds_delay(uint64_t microseconds) {
  sleep_for(microseconds / 1000000, microseconds % 1000000);
}

}  // extern "C"

// SPDX-License-Identifier: MIT
// tollen board: DO, DI, buzzer, watchdog and serial ports, and the corvela light controller on
// its first serial port.
#include "morvek_tollen.h"
#include "board_io.h"
#include "corvela_frame.h"
#include "gpio_nodes.h"
#include "morvek_uart.h"
#include "serial_line.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <termios.h>
#include <unistd.h>

extern "C" {
// -1 while the line is closed, so that a controller call then fails instead of going to
// whatever file holds the descriptor number.
int32_t MyUartFd = -1;
const char *CORVELA_COM = "/dev/ttyS0";
}

namespace {

using namespace morvek;

constexpr int buzzer_line = 106;

// The controller's waits: before every query, after each query, after a traced command.
constexpr useconds_t settle_us = 2700;
constexpr useconds_t after_input_query_us = 500;
constexpr useconds_t after_state_query_us = 300;
constexpr useconds_t after_light_query_us = 300;
constexpr useconds_t traced_command_us = 100000;

// Sends the query after the waits the controller needs and reads its reply, at most one second
// for each byte: the count of bytes that came, as the 8-bit number the checks take, or none
// when the query could not be written whole.
std::optional<uint8_t> ask(uint8_t command, useconds_t after_us, uint8_t *reply,
                           std::size_t length) {
  usleep(settle_us);
  // The tail of a reply that came after its query gave up would be read as this reply's
  // start, and keep every later reply out of step: it goes.
  if (MyUartFd >= 0) tcflush(MyUartFd, TCIFLUSH);
  const light::Frame query = light::frame(command, light::unused, light::unused);
  if (UartSend(MyUartFd, query.data(), query.size()) <= 4) return std::nullopt;
  usleep(after_us);
  return static_cast<uint8_t>(corvela_UartRead(MyUartFd, reply, length));
}

}  // namespace

extern "C" {

int32_t tollen_init(void) {
  corvela_uart_open();
  return 0;
}

int32_t tollen_exit(void) {
  corvela_uart_close();
  return 0;
}

int32_t tollen_GPIO_output(uint8_t channel, int8_t value) { return nodes::drive(channel, value); }

int32_t tollen_GPIO_output_get(uint8_t channel, uint32_t *result) {
  return nodes::read_outputs(channel, result);
}

int32_t tollen_GPIO_input(uint8_t channel, uint32_t *result) {
  return nodes::read_inputs(channel, result);
}

int32_t tollen_buzzer_set(void) { return buzzer_chirp(buzzer_line); }

int32_t tollen_wdt(uint8_t enable, int32_t timeout) { return watchdog_sequence(enable, timeout); }

int32_t tollen_OpenUart(const char *path, int32_t code) {
  return open_raw_line(path, speed_code(code), ReadMode::blocking);
}

int32_t tollen_SetOpt(int32_t port, int32_t code) {
  return apply_raw_line(port, speed_code(code), ReadMode::blocking);
}

int32_t tollen_send_data(int32_t port, const char *text) { return send_text(port, text); }

int32_t tollen_receive_data(int32_t port, char *buffer, int32_t length) {
  return receive_text(port, buffer, length);
}

uint8_t Check(int32_t count, const uint8_t *frame) {
  if (frame == nullptr || count < 0) count = 0;
  return light::check_byte(frame, static_cast<std::size_t>(count));
}

int32_t corvela_uart_open(void) {
  MyUartFd = OpenUart("/dev/ttyS0");
  if (MyUartFd < 0) return -1;
  const light::Frame opening = light::frame(corvela::open_command, light::unused, light::unused);
  return UartSend(MyUartFd, opening.data(), opening.size()) == 5 ? 1 : -1;
}

int32_t corvela_cmd_send(uint8_t command, uint8_t first, uint8_t second) {
  const light::Frame frame = light::frame(command, first, second);
  const int32_t written = UartSend(MyUartFd, frame.data(), frame.size());
  if (corvela::traced(command)) {
    usleep(traced_command_us);
    std::printf("cmd:%x, data1:%x, data2:%x ,sendData4:%x\r\n", command, first, second, frame[4]);
  }
  return written == 5 ? 3 : -1;
}

int32_t corvela_gpio_in(uint32_t *result) {
  if (result == nullptr) {
    errno = EINVAL;
    return -1;
  }
  std::array<uint8_t, corvela::input_reply> reply{};
  const std::optional<uint8_t> received =
      ask(corvela::input_query, after_input_query_us, reply.data(), reply.size());
  if (!received) return -2;
  const std::optional<uint32_t> word = corvela::input_word(reply.data(), *received);
  if (!word) return -1;
  *result = *word;
  return 2;
}

int32_t corvela_get_state(void) {
  std::array<uint8_t, corvela::input_reply> reply{};
  const std::optional<uint8_t> received =
      ask(corvela::input_query, after_state_query_us, reply.data(), reply.size());
  if (!received) return -2;
  return corvela::state_of(reply.data(), *received);
}

int32_t corvela_light_info_get(uint8_t *buffer) {
  if (buffer == nullptr) {
    errno = EINVAL;
    return -1;
  }
  std::array<uint8_t, corvela::light_reply> reply{};
  const std::optional<uint8_t> received =
      ask(corvela::light_query, after_light_query_us, reply.data(), reply.size());
  if (!received) return -2;
  if (!corvela::light_answers(reply.data(), *received)) return -1;
  std::memcpy(buffer, reply.data() + 2, corvela::light_info);
  return static_cast<int32_t>(corvela::light_info);
}

int32_t corvela_uart_close(void) {
  if (MyUartFd < 0) {
    errno = EBADF;
    return -1;
  }
  const int closed = close(MyUartFd);
  MyUartFd = -1;
  return closed;
}

}  // extern "C"

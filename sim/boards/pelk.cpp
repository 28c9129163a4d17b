// SPDX-License-Identifier: MIT
// The pelk board: the I/O controller behind "/dev/ttyS0", digital inputs, status LEDs and the
// buzzer on sysfs GPIO lines (the inputs exported by the board's start-up, the buzzer's edges
// traced), the standard watchdog, four further serial ports with a scripted peer each, and
// one CAN interface with the network tools.
#include "drivers/gpio/gpio_sysfs.hpp"
#include "drivers/tty/serial_line.hpp"
#include "drivers/watchdog/watchdog.hpp"
#include "common_parts.hpp"
#include "drivers/tty/mcu/pelk_io.hpp"
#include "registry.hpp"

namespace boardsim {
namespace {

constexpr int inputs[] = {98, 99, 100, 101, 102, 103, 104, 109, 116, 117};
constexpr int leds[] = {56, 57, 58, 59, 60};
constexpr int buzzer = 21;

void build(Board &board) {
  std::vector<int> lines(std::begin(inputs), std::end(inputs));
  lines.insert(lines.end(), std::begin(leds), std::end(leds));
  lines.push_back(buzzer);
  auto &gpio = board.add_component<GpioController>(board, lines);
  for (int line : inputs) gpio.prepare(line, false);
  gpio.trace(buzzer);
  Watchdog::install(board, {"/dev/watchdog", "/dev/watchdog0"});
  SerialLine::install(board, "/dev/ttyS0", std::make_shared<PelkIo>());
  add_serial_ports(board);
  add_can0(board);
}

}  // namespace

extern const BoardKind board_pelk = {
    "pelk", "pelk",
    "I/O controller on /dev/ttyS0; DI 98-104, 109, 116, 117; LEDs 56-60; buzzer 21; "
    "/dev/watchdog; /dev/ttyS1-4; can0",
    build};

}  // namespace boardsim

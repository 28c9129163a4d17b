// SPDX-License-Identifier: MIT
// The mirt board (host name "pelk-lan2"): the 55 AA I/O controller behind "/dev/ttyS0" (its
// outputs, inputs and analogue inputs), the pelk board's status LEDs and buzzer on sysfs GPIO
// lines (the buzzer's edges traced), the standard watchdog, four further serial ports with a
// scripted peer each, and one CAN interface with the network tools.
#include "drivers/gpio/gpio_sysfs.hpp"
#include "drivers/tty/serial_line.hpp"
#include "drivers/watchdog/watchdog.hpp"
#include "common_parts.hpp"
#include "drivers/tty/mcu/mirt_io.hpp"
#include "registry.hpp"

namespace boardsim {
namespace {

constexpr int leds[] = {56, 57, 58, 59, 60};
constexpr int buzzer = 21;

void build(Board &board) {
  std::vector<int> lines(std::begin(leds), std::end(leds));
  lines.push_back(buzzer);
  board.add_component<GpioController>(board, lines).trace(buzzer);
  Watchdog::install(board, {"/dev/watchdog", "/dev/watchdog0"});
  SerialLine::install(board, "/dev/ttyS0", std::make_shared<MirtIo>());
  add_serial_ports(board);
  add_can0(board);
}

}  // namespace

extern const BoardKind board_mirt = {
    "mirt", "pelk-lan2",
    "55 AA I/O controller on /dev/ttyS0 (8 DO, 24 DI, 4 ADC); LEDs 56-60; buzzer 21; "
    "/dev/watchdog; /dev/ttyS1-4; can0",
    build};

}  // namespace boardsim

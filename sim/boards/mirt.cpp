// SPDX-License-Identifier: MIT
// The mirt board (host name "pelk-lan2"): the 55 AA I/O controller behind "/dev/ttyS0" (its
// outputs, inputs and analogue inputs), the pelk board's status LEDs and buzzer on sysfs GPIO
// lines (the buzzer's edges traced), the standard watchdog, four further serial ports with a
// scripted peer each, and one CAN interface with the network tools.
#include "common_parts.hpp"
#include "drivers/tty/mcu/mirt_io.hpp"
#include "registry.hpp"

namespace boardsim {
namespace {

constexpr LineSpec lines[] = {
    {56, "led0", "led", "status LED 0", 0}, {57, "led1", "led", "status LED 1", 1},
    {58, "led2", "led", "status LED 2", 2}, {59, "led3", "led", "status LED 3", 3},
    {60, "led4", "led", "status LED 4", 4}, {21, "buzzer", "buzzer", "buzzer"},
};

void build(Board &board) {
  add_gpio_lines(board, lines);
  add_watchdog(board, {"/dev/watchdog", "/dev/watchdog0"});
  add_controller_line(board, "/dev/ttyS0", std::make_shared<MirtIo>(),
                      "mirt I/O controller: 8 outputs, 24 inputs, 4 analogue inputs",
                      {"inputs", "adc0", "adc1", "adc2", "adc3"});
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

// SPDX-License-Identifier: MIT
// The pelk board: the I/O controller behind "/dev/ttyS0", digital inputs, status LEDs and the
// buzzer on sysfs GPIO lines (the inputs exported by the board's start-up, the buzzer's edges
// traced), the standard watchdog, four further serial ports with a scripted peer each, and
// one CAN interface with the network tools.
#include "common_parts.hpp"
#include "drivers/tty/mcu/pelk_io.hpp"
#include "registry.hpp"

namespace boardsim {
namespace {

constexpr LineSpec lines[] = {
    {98, "di0", "input", "input channel 0", 0, true},
    {99, "di1", "input", "input channel 1", 1, true},
    {100, "di2", "input", "input channel 2", 2, true},
    {101, "di3", "input", "input channel 3", 3, true},
    {102, "di4", "input", "input channel 4", 4, true},
    {103, "di5", "input", "input channel 5", 5, true},
    {104, "di6", "input", "input channel 6", 6, true},
    {109, "di7", "input", "input channel 7", 7, true},
    {116, "di8", "input", "input channel 8", 8, true},
    {117, "di9", "input", "input channel 9", 9, true},
    {56, "led0", "led", "status LED 0", 0},
    {57, "led1", "led", "status LED 1", 1},
    {58, "led2", "led", "status LED 2", 2},
    {59, "led3", "led", "status LED 3", 3},
    {60, "led4", "led", "status LED 4", 4},
    {21, "buzzer", "buzzer", "buzzer"},
};

void build(Board &board) {
  add_gpio_lines(board, lines);
  add_watchdog(board, {"/dev/watchdog", "/dev/watchdog0"});
  add_controller_line(board, "/dev/ttyS0", std::make_shared<PelkIo>(),
                      "pelk I/O controller: the eight outputs (A0 write, A1 read back)");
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

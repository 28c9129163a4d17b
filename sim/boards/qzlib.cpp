// SPDX-License-Identifier: MIT
// The qzlib board: ten sysfs GPIO lines (run line, system lamp, four inputs, four outputs)
// and the standard watchdog.
#include "drivers/gpio/gpio_sysfs.hpp"
#include "drivers/watchdog/watchdog.hpp"
#include "registry.hpp"

namespace boardsim {
namespace {

constexpr int lines[] = {132, 133, 134, 135, 140, 141, 200, 201, 202, 203};

void build(Board &board) {
  board.add_component<GpioController>(board, std::vector<int>(std::begin(lines), std::end(lines)));
  Watchdog::install(board, {"/dev/watchdog", "/dev/watchdog0"});
}

}  // namespace

extern const BoardKind board_qzlib = {
    "qzlib", "qzlib", "GPIO 132-135 (inputs), 140, 141, 200-203; /dev/watchdog", build};

}  // namespace boardsim

// SPDX-License-Identifier: MIT
#include "node_lines.hpp"

#include "drivers/platform/gpio_nodes.hpp"
#include "drivers/gpio/gpio_sysfs.hpp"
#include "drivers/watchdog/watchdog.hpp"

namespace boardsim {
namespace {

constexpr int buzzer = 106;

}  // namespace

void add_node_lines(Board &board) {
  board.add_component<GpioNodes>(board, 8);
  board.add_component<GpioController>(board, std::vector<int>{buzzer}).trace(buzzer);
  Watchdog::install(board, {"/dev/watchdog", "/dev/watchdog0"});
}

}  // namespace boardsim

// SPDX-License-Identifier: MIT
#include "node_lines.hpp"

#include "common_parts.hpp"
#include "drivers/platform/gpio_nodes.hpp"

namespace boardsim {
namespace {

// Puts each line of one GpioNodes component on the panel, then adds a sysfs buzzer and the
// watchdog to the same board.
constexpr int node_lines = 8;
constexpr LineSpec buzzer[] = {{106, "buzzer", "buzzer", "buzzer"}};

}  // namespace

void add_node_lines(Board &board) {
  board.add_component<GpioNodes>(board, node_lines);
  for (int n = 1; n <= node_lines; ++n) {
    // Output channel n is line n, input channel c line c + 1.
    PanelItem item;
    item.name = GpioNodes::signal_name(n);
    item.kind = "line";
    item.label = "I/O line " + std::to_string(n) + " (output channel " + std::to_string(n) +
                 ", input channel " + std::to_string(n - 1) + ")";
    // Built from item.name, so the name has to be set first.
    item.signals = {item.name, item.name + ".direction"};
    item.setting = "gpio_node." + std::to_string(n);
    item.path = "/dev/GPIO" + std::to_string(n) + "_Value";
    item.channel = n;
    board.describe(std::move(item));
  }
  add_gpio_lines(board, buzzer);
  add_watchdog(board, {"/dev/watchdog", "/dev/watchdog0"});
}

}  // namespace boardsim

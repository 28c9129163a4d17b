// SPDX-License-Identifier: MIT
// The tollen board: the eight I/O lines behind /dev/GPIO1_Set to /dev/GPIO8_Value, the buzzer
// on sysfs GPIO 106, the watchdog, the corvela light controller behind "/dev/ttyS0" and four
// further serial ports with a scripted peer each.
#include "common_parts.hpp"
#include "drivers/tty/mcu/corvela_light.hpp"
#include "node_lines.hpp"
#include "registry.hpp"

namespace boardsim {
namespace {

void build(Board &board) {
  add_node_lines(board);
  add_controller_line(board, "/dev/ttyS0", std::make_shared<CorvelaLight>(),
                      "corvela light controller: input word, state, light information",
                      {"inputs", "state", "light"});
  add_serial_ports(board);
}

}  // namespace

extern const BoardKind board_tollen = {
    "tollen", "tollen",
    "/dev/GPIO1-8_Set and _Value; GPIO 106 (buzzer); /dev/watchdog; corvela light controller "
    "on /dev/ttyS0; /dev/ttyS1-4",
    build};

}  // namespace boardsim

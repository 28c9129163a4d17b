// SPDX-License-Identifier: MIT
// The brask board (also named "kylinos"): the tollen board's eight I/O lines behind
// /dev/GPIO1_Set to /dev/GPIO8_Value, the buzzer on sysfs GPIO 106, the watchdog, and four
// serial ports with a scripted peer each.
#include "common_parts.hpp"
#include "node_lines.hpp"
#include "registry.hpp"

namespace boardsim {
namespace {

void build(Board &board) {
  add_node_lines(board);
  add_serial_ports(board);
}

}  // namespace

extern const BoardKind board_brask = {
    "brask", "brask-desktop",
    "/dev/GPIO1-8_Set and _Value; GPIO 106 (buzzer); /dev/watchdog; /dev/ttyS1-4", build};

}  // namespace boardsim

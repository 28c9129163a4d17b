// SPDX-License-Identifier: MIT
// What the tollen and brask boards share: the eight I/O lines behind /dev/GPIO1_Set to
// /dev/GPIO8_Value, the buzzer on sysfs GPIO 106 with a probe on its pin, and the watchdog.
#pragma once

#include "kernel/board.hpp"

namespace boardsim {

void add_node_lines(Board &board);

}  // namespace boardsim

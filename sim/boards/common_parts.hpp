// SPDX-License-Identifier: MIT
// What several board kinds carry alike: the application's serial ports, a scripted peer on
// the far end of each, and one CAN interface with the network tools.
#pragma once

#include <initializer_list>

#include "kernel/board.hpp"

namespace boardsim {

// "/dev/ttyS1" to "/dev/ttyS4" unless told otherwise.
void add_serial_ports(Board &board, std::initializer_list<const char *> paths = {
                                        "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3", "/dev/ttyS4"});

// "can0", interface index 3, with the ifconfig and ip stand-ins acting on it.
void add_can0(Board &board);

}  // namespace boardsim

// SPDX-License-Identifier: MIT
#include "common_parts.hpp"

#include "drivers/net/can/can_bus.hpp"
#include "drivers/net/can/net_tools.hpp"
#include "drivers/tty/serial_line.hpp"

namespace boardsim {

void add_serial_ports(Board &board, std::initializer_list<const char *> paths) {
  for (const char *path : paths) SerialLine::install(board, path);
}

void add_can0(Board &board) {
  auto &can = board.add_component<CanBus>(board);
  can.add_interface("can0", 3);
  install_net_tools(board, can);
}

}  // namespace boardsim

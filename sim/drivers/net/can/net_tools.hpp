// SPDX-License-Identifier: MIT
// Stand-ins for the network tools on the board's CAN interfaces, with the real tools' output,
// messages and exit statuses (net-tools 2.10 ifconfig, iproute2 ip):
//   ifconfig [-a | NAME [up | down]]
//   ip link set [dev] NAME [up | down] [type can bitrate N]
// As `ip` asks the kernel, the bit rate goes first and is refused while the interface is up.
#pragma once

#include "drivers/net/can/can_bus.hpp"

namespace boardsim {

void install_net_tools(Board &board, CanBus &bus);

}  // namespace boardsim

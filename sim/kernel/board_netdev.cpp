// SPDX-License-Identifier: MIT
// The board's network interfaces, for the lookups that go by name or index (SIOCGIFINDEX,
// SIOCGIFNAME, if_nametoindex, if_nameindex) from any socket of a process on the board.
#include "kernel/board.hpp"

namespace boardsim {

void Board::net_devices(NetDevices provider) {
  Lock hold(*this);
  net_devices_.push_back(std::move(provider));
}

std::vector<NetDevice> Board::net_devices() const {
  Lock hold(*this);
  std::vector<NetDevice> out;
  for (const auto &p : net_devices_)
    for (NetDevice &d : p()) out.push_back(std::move(d));
  return out;
}

}  // namespace boardsim

// SPDX-License-Identifier: MIT
// The board's side of the socket calls on a descriptor it handed out (a raw CAN socket), and
// what the board answers about its network interfaces. Each returns what the libc call would,
// with errno set on failure.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <cstdint>

#include "client.hpp"

namespace boardsim::preload {

int board_setsockopt(int fd, const Handle &h, int level, int name, const void *value,
                     socklen_t len);
int board_getsockopt(int fd, const Handle &h, int level, int name, void *value, socklen_t *len);
// recvmsg with the caller's message header (name, iovecs, control buffer, flags).
ssize_t board_recvmsg(int fd, const Handle &h, msghdr *msg, int flags);
ssize_t board_sendmsg(int fd, const Handle &h, const void *address, socklen_t address_len,
                      const void *data, size_t len);

struct NetDeviceInfo {
  int index = 0;
  int mtu = 0;
  unsigned flags = 0;
  char name[16] = {};
};
// The board's interfaces, up to `max`; -1 when no board answers.
int board_net_devices(NetDeviceInfo *out, int max);

}  // namespace boardsim::preload

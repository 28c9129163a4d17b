// SPDX-License-Identifier: MIT
// Interface lookups by ioctl on a socket the board did not hand out (an AF_INET or AF_UNIX
// socket a tool opens for them): the board's interfaces are answered by the board, the host's
// CAN interfaces hidden (wrap_socket.cpp).
#pragma once

#include <cerrno>

namespace boardsim::preload {

// SIOCGIFINDEX, SIOCGIFNAME, SIOCGIFMTU, SIOCGIFFLAGS.
bool net_device_request(unsigned int request);
// True when the board answers (result and errno set); false: the host's call decides.
bool net_device_lookup(int fd, unsigned int request, void *arg, int &result);
// The host named a CAN interface, which is the board's to own.
bool hidden_from_host(unsigned int request, const void *arg);

template <class Host>
int net_device_ioctl(int fd, unsigned int request, void *arg, Host host) {
  int result;
  if (net_device_lookup(fd, request, arg, result)) return result;
  int r = host();
  if (r == 0 && hidden_from_host(request, arg)) {
    errno = ENODEV;
    return -1;
  }
  return r;
}

}  // namespace boardsim::preload

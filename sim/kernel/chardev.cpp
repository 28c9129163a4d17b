// SPDX-License-Identifier: MIT
#include "kernel/chardev.hpp"

#include <poll.h>
#include <sys/stat.h>

namespace boardsim {

// Defaults for a driver's node: the character-device type, and a poll that reports writable.
uint32_t CharDevice::file_type() const { return S_IFCHR; }

unsigned CharDevice::poll(OpenFile &) { return POLLOUT | POLLWRNORM; }

}  // namespace boardsim

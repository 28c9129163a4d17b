// SPDX-License-Identifier: MIT
// A unix socket address that names a path in the board's tree, which holds no sockets.
#pragma once

#include <sys/socket.h>

namespace boardsim::preload {

// For connect, sendto and sendmsg: true when the address is a unix socket path in the board's
// tree, with errno ENOENT where the board has nothing there, ECONNREFUSED where it has a node
// that is no socket (as the kernel answers), or as route() set it without a board.
bool refused_unix_peer(const struct sockaddr *address, socklen_t len);

}  // namespace boardsim::preload

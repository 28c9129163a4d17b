// SPDX-License-Identifier: MIT
// Socket addresses that are paths: bind and connect with a unix socket path in the board's
// tree (sendto and sendmsg ask unix_path.hpp from wrap_socket.cpp). The board's tree holds no
// sockets: bind there makes none (as on a read-only mount), and connect or a datagram sent
// there finds none. bind of a board's own socket (CAN) is the board's.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "read_only.hpp"
#include "real.hpp"
#include "remote.hpp"
#include "unix_path.hpp"
#include "wrap.hpp"

using namespace boardsim::preload;

namespace {

// The path of a unix socket address (terminated here), or null for any other address, an
// unnamed one and an abstract name.
const char *unix_path(const sockaddr *address, socklen_t len, char (&path)[sizeof(sockaddr_un)]) {
  constexpr size_t head = offsetof(sockaddr_un, sun_path);
  if (!address || len <= head || address->sa_family != AF_UNIX) return nullptr;
  size_t n = std::min(size_t(len) - head, sizeof(sockaddr_un::sun_path));
  const char *p = reinterpret_cast<const sockaddr_un *>(address)->sun_path;
  if (p[0] == 0) return nullptr;
  std::memcpy(path, p, n);
  path[n] = 0;
  return path;
}

}  // namespace

namespace boardsim::preload {

// connect, sendto, sendmsg: ENOENT where the board has nothing, ECONNREFUSED where it has a node
// that is no socket (as the kernel answers for a file that is not one).
bool refused_unix_peer(const sockaddr *address, socklen_t len) {
  char buf[sizeof(sockaddr_un)];
  const char *path = unix_path(address, len, buf);
  if (!path) return false;
  return refused_at_node(AT_FDCWD, path, ECONNREFUSED);
}

}  // namespace boardsim::preload

WRAP int bind(int fd, const struct sockaddr *address, socklen_t len) __THROW {
  Handle h;
  if (identify(fd, h)) return board_bind(fd, h, address, len);
  char buf[sizeof(sockaddr_un)];
  const char *path = unix_path(address, len, buf);
  if (path && refused(AT_FDCWD, path, Change::create, false)) {
    if (errno == EEXIST) errno = EADDRINUSE;
    return -1;
  }
  return REAL(bind)(fd, address, len);
}

WRAP int connect(int fd, const struct sockaddr *address, socklen_t len) {
  if (refused_unix_peer(address, len)) return -1;
  return REAL(connect)(fd, address, len);
}

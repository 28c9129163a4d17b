// SPDX-License-Identifier: MIT
// What SocketCAN clients (can-utils, python-can) call beyond socket, bind, read and write: the
// socket options, recv and send in all their forms on the descriptors a board handed out, and
// interface lookups by name and index. The board's interfaces are answered by the board, from
// any socket a client opens (glibc's if_nametoindex opens one of its own inside libc, so the
// if_* functions are wrapped whole). A name or index the board lacks goes to the host, unless
// it is a CAN interface's (can*, vcan*, vxcan*, slcan*): those belong to the board, so such a
// name it lacks is ENODEV and the host's CAN interfaces are never reached.
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <linux/sockios.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "real.hpp"
#include "socket_calls.hpp"
#include "unix_path.hpp"
#include "wrap.hpp"
#include "wrap_socket.hpp"

using namespace boardsim::preload;

// 32-bit builds with _TIME_BITS=64 import these in place of setsockopt, getsockopt and
// recvmsg (their SO_TIMESTAMP is the _NEW form, which the board serves); other libcs lack them.
extern "C" {
int __setsockopt64(int fd, int level, int name, const void *value, socklen_t len);
int __getsockopt64(int fd, int level, int name, void *value, socklen_t *len);
ssize_t __recvmsg64(int fd, struct msghdr *msg, int flags);
ssize_t __recv_chk(int fd, void *buf, size_t len, size_t buflen, int flags);
ssize_t __recvfrom_chk(int fd, void *buf, size_t len, size_t buflen, int flags,
                       struct sockaddr *address, socklen_t *address_len);
}

namespace {

constexpr int max_devices = 32;

bool board_socket_fd(int fd, Handle &h) {
  return identify(fd, h) && h.kind == boardsim::proto::mode_object;
}

bool can_like(const char *name) {
  for (const char *prefix : {"can", "vcan", "vxcan", "slcan"})
    if (std::strncmp(name, prefix, std::strlen(prefix)) == 0) return true;
  return false;
}

// Lookups are the board's while one serves the process, and held off the host's CAN
// interfaces while guarded.
bool lookups_held() { return mode() != Mode::inert; }

const NetDeviceInfo *find_device(NetDeviceInfo *list, int n, const char *name, int index) {
  for (int i = 0; i < n; ++i)
    if (name ? std::strncmp(list[i].name, name, IFNAMSIZ) == 0 : list[i].index == index)
      return &list[i];
  return nullptr;
}

}  // namespace

namespace boardsim::preload {

bool net_device_request(unsigned int request) {
  return request == SIOCGIFINDEX || request == SIOCGIFNAME || request == SIOCGIFMTU ||
         request == SIOCGIFFLAGS;
}

bool net_device_lookup(int fd, unsigned int request, void *arg, int &result) {
  if (!lookups_held() || !arg) return false;
  int type;
  socklen_t tlen = sizeof type;
  if (REAL(getsockopt)(fd, SOL_SOCKET, SO_TYPE, &type, &tlen) != 0) return false;
  auto *ifr = static_cast<ifreq *>(arg);
  NetDeviceInfo list[max_devices];
  int n = board_net_devices(list, max_devices);
  result = 0;
  if (request == SIOCGIFNAME) {
    const NetDeviceInfo *d = find_device(list, n, nullptr, ifr->ifr_ifindex);
    if (!d) return false;
    // At most IFNAMSIZ - 1 characters and a zero, as the kernel fills it (strncpy here trips
    // -Wstringop-truncation in an optimised build).
    std::memset(ifr->ifr_name, 0, IFNAMSIZ);
    std::memcpy(ifr->ifr_name, d->name, strnlen(d->name, IFNAMSIZ - 1));
    return true;
  }
  char name[IFNAMSIZ + 1] = {};
  std::memcpy(name, ifr->ifr_name, IFNAMSIZ - 1);
  const NetDeviceInfo *d = find_device(list, n, name, 0);
  if (!d) {
    if (!can_like(name)) return false;
    errno = ENODEV;
    result = -1;
    return true;
  }
  if (request == SIOCGIFINDEX)
    ifr->ifr_ifindex = d->index;
  else if (request == SIOCGIFMTU)
    ifr->ifr_mtu = d->mtu;
  else
    ifr->ifr_flags = short(d->flags);
  return true;
}

bool hidden_from_host(unsigned int request, const void *arg) {
  return lookups_held() && request == SIOCGIFNAME && arg &&
         can_like(static_cast<const ifreq *>(arg)->ifr_name);
}

}  // namespace boardsim::preload

WRAP int setsockopt(int fd, int level, int name, const void *value, socklen_t len) __THROW {
  Handle h;
  if (board_socket_fd(fd, h)) return board_setsockopt(fd, h, level, name, value, len);
  return REAL(setsockopt)(fd, level, name, value, len);
}

WRAP int getsockopt(int fd, int level, int name, void *value, socklen_t *len) __THROW {
  Handle h;
  if (board_socket_fd(fd, h)) return board_getsockopt(fd, h, level, name, value, len);
  return REAL(getsockopt)(fd, level, name, value, len);
}

WRAP int __setsockopt64(int fd, int level, int name, const void *value, socklen_t len) {
  Handle h;
  if (board_socket_fd(fd, h)) return board_setsockopt(fd, h, level, name, value, len);
  return REAL(__setsockopt64)(fd, level, name, value, len);
}

WRAP int __getsockopt64(int fd, int level, int name, void *value, socklen_t *len) {
  Handle h;
  if (board_socket_fd(fd, h)) return board_getsockopt(fd, h, level, name, value, len);
  return REAL(__getsockopt64)(fd, level, name, value, len);
}

namespace {

template <class Host>
ssize_t recvmsg_common(int fd, struct msghdr *msg, int flags, Host host) {
  Handle h;
  if (!board_socket_fd(fd, h)) return host();
  if (!msg) {
    errno = EFAULT;
    return -1;
  }
  return board_recvmsg(fd, h, msg, flags);
}

}  // namespace

WRAP ssize_t recvmsg(int fd, struct msghdr *msg, int flags) {
  return recvmsg_common(fd, msg, flags, [&] { return REAL(recvmsg)(fd, msg, flags); });
}

WRAP ssize_t __recvmsg64(int fd, struct msghdr *msg, int flags) {
  return recvmsg_common(fd, msg, flags, [&] { return REAL(__recvmsg64)(fd, msg, flags); });
}

WRAP ssize_t recvfrom(int fd, void *buf, size_t len, int flags, struct sockaddr *address,
                      socklen_t *address_len) {
  Handle h;
  if (!board_socket_fd(fd, h)) return REAL(recvfrom)(fd, buf, len, flags, address, address_len);
  iovec iov{buf, len};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  if (address && address_len) {
    msg.msg_name = address;
    msg.msg_namelen = *address_len;
  }
  ssize_t r = board_recvmsg(fd, h, &msg, flags);
  if (r >= 0 && address && address_len) *address_len = msg.msg_namelen;
  return r;
}

WRAP ssize_t recv(int fd, void *buf, size_t len, int flags) {
  Handle h;
  if (!board_socket_fd(fd, h)) return REAL(recv)(fd, buf, len, flags);
  return recvfrom(fd, buf, len, flags, nullptr, nullptr);
}

WRAP ssize_t __recv_chk(int fd, void *buf, size_t len, size_t buflen, int flags) {
  if (len > buflen) __chk_fail();
  return recv(fd, buf, len, flags);
}

WRAP ssize_t __recvfrom_chk(int fd, void *buf, size_t len, size_t buflen, int flags,
                            struct sockaddr *address, socklen_t *address_len) {
  if (len > buflen) __chk_fail();
  return recvfrom(fd, buf, len, flags, address, address_len);
}

WRAP ssize_t sendto(int fd, const void *buf, size_t len, int flags, const struct sockaddr *address,
                    socklen_t address_len) {
  Handle h;
  if (!board_socket_fd(fd, h)) {
    if (refused_unix_peer(address, address_len)) return -1;
    return REAL(sendto)(fd, buf, len, flags, address, address_len);
  }
  return board_sendmsg(fd, h, address, address ? address_len : 0, buf, len);
}

WRAP ssize_t send(int fd, const void *buf, size_t len, int flags) {
  Handle h;
  if (!board_socket_fd(fd, h)) return REAL(send)(fd, buf, len, flags);
  return board_sendmsg(fd, h, nullptr, 0, buf, len);
}

// One datagram of the gathered vector, as the protocol takes it.
WRAP ssize_t sendmsg(int fd, const struct msghdr *msg, int flags) {
  Handle h;
  if (!board_socket_fd(fd, h)) {
    if (msg && refused_unix_peer(static_cast<const sockaddr *>(msg->msg_name), msg->msg_namelen))
      return -1;
    return REAL(sendmsg)(fd, msg, flags);
  }
  if (!msg) {
    errno = EFAULT;
    return -1;
  }
  static thread_local char buf[boardsim::proto::max_data];
  size_t len = 0;
  for (size_t i = 0; i < size_t(msg->msg_iovlen) && len < sizeof buf; ++i) {
    size_t k = std::min(msg->msg_iov[i].iov_len, sizeof buf - len);
    std::memcpy(buf + len, msg->msg_iov[i].iov_base, k);
    len += k;
  }
  return board_sendmsg(fd, h, msg->msg_name, msg->msg_name ? msg->msg_namelen : 0, buf, len);
}

WRAP unsigned int if_nametoindex(const char *name) __THROW {
  if (!lookups_held() || !name) return REAL(if_nametoindex)(name);
  NetDeviceInfo list[max_devices];
  int n = board_net_devices(list, max_devices);
  if (const NetDeviceInfo *d = find_device(list, n, name, 0)) return unsigned(d->index);
  if (!can_like(name)) return REAL(if_nametoindex)(name);
  errno = ENODEV;
  return 0;
}

WRAP char *if_indextoname(unsigned int index, char *name) __THROW {
  if (!lookups_held()) return REAL(if_indextoname)(index, name);
  NetDeviceInfo list[max_devices];
  int n = board_net_devices(list, max_devices);
  if (const NetDeviceInfo *d = find_device(list, n, nullptr, int(index))) {
    std::strncpy(name, d->name, IF_NAMESIZE);
    return name;
  }
  char *r = REAL(if_indextoname)(index, name);
  if (r && can_like(r)) {
    errno = ENXIO;
    return nullptr;
  }
  return r;
}

// The board's interfaces and the host's others, in one list that if_freenameindex frees as
// glibc allocates it (the array and each name with malloc).
WRAP struct if_nameindex *if_nameindex(void) __THROW {
  if (!lookups_held()) return REAL(if_nameindex)();
  NetDeviceInfo list[max_devices];
  int n = std::max(board_net_devices(list, max_devices), 0);
  struct if_nameindex *host = REAL(if_nameindex)();
  size_t count = 0;
  for (struct if_nameindex *p = host; p && (p->if_index || p->if_name); ++p) ++count;
  auto *out = static_cast<struct if_nameindex *>(
      std::calloc(count + size_t(n) + 1, sizeof(struct if_nameindex)));
  if (!out) {
    if (host) REAL(if_freenameindex)(host);
    errno = ENOBUFS;
    return nullptr;
  }
  size_t k = 0;
  for (size_t i = 0; i < count; ++i) {
    if (can_like(host[i].if_name) || find_device(list, n, nullptr, int(host[i].if_index))) continue;
    out[k].if_index = host[i].if_index;
    out[k++].if_name = strdup(host[i].if_name);
  }
  for (int i = 0; i < n; ++i) {
    out[k].if_index = unsigned(list[i].index);
    out[k++].if_name = strdup(list[i].name);
  }
  if (host) REAL(if_freenameindex)(host);
  return out;
}

// SPDX-License-Identifier: MIT
// Calls that copy, close or renumber descriptors. They keep the descriptor table in step, let
// the board settle the release of a descriptor of its that closing or replacing ends, and keep
// the interposer's own connection out of the program's way: to the program its number is not
// open, and a call that would take or close that number moves the connection first or leaves
// it alone, so that the program sees what the kernel alone would do.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>

#include "errno_guard.hpp"
#include "fd_table.hpp"
#include "real.hpp"
#include "remote.hpp"
#include "wrap.hpp"

using namespace boardsim::preload;

namespace {

int not_open() {
  errno = EBADF;
  return -1;
}

// dup and F_DUPFD give the lowest free number at or above `floor`. The connection's number is
// free to the program: when the kernel skipped it, the copy is moved there.
template <class Host>
int dup_common(int fd, int floor, bool cloexec, Host host) {
  if (is_link(fd)) return not_open();
  int r = host();
  if (r < 0) return r;
  // Every number from floor to r is taken: the kernel alone would have given the link's.
  int link = link_descriptor();
  if (link >= floor && link < r) {
    ErrnoGuard keep;
    move_link_off(link);
    if (REAL(dup3)(r, link, cloexec ? O_CLOEXEC : 0) == link) {
      REAL(close)(r);
      r = link;
    }
  }
  fd_table::copy(fd, r);
  return r;
}

void note_async(int fd, const Handle &h, int before) {
  int after = REAL(fcntl)(fd, F_GETFL);
  if (before >= 0 && after >= 0 && ((before ^ after) & O_ASYNC))
    board_fasync(fd, h, after & O_ASYNC);
}

template <class Host>
int fcntl_common(int fd, int cmd, void *arg, Host host) {
  if (is_link(fd)) return not_open();
  if (cmd == F_DUPFD || cmd == F_DUPFD_CLOEXEC)
    return dup_common(fd, int(intptr_t(arg)), cmd == F_DUPFD_CLOEXEC, [&] { return host(arg); });
  Handle h;
  if (cmd != F_SETFL || !identify(fd, h)) return host(arg);
  int before = REAL(fcntl)(fd, F_GETFL);
  int r = host(arg);
  if (r == 0) note_async(fd, h, before);
  return r;
}

// dup2 and dup3: the number taken over may be the connection's, and may end a board's
// descriptor.
template <class Host>
int replace(int oldfd, int newfd, Host host) {
  move_link_off(newfd);
  Handle h;
  bool ours = oldfd != newfd && identify(newfd, h);
  int r = host();
  if (r < 0 || oldfd == newfd) return r;
  fd_table::copy(oldfd, newfd);
  if (ours) board_settle(h);
  return r;
}

// The board's descriptors among the open numbers in [first, last], to settle once closed.
struct Closing {
  Handle handles[64];
  int count = 0;
};

template <class Each>
bool each_open(Each each) {
  int dir = REAL(open)("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  alignas(dirent64) char buf[4096];
  ssize_t n;
  while ((n = getdents64(dir, buf, sizeof buf)) > 0) {
    for (ssize_t at = 0; at < n;) {
      auto *d = reinterpret_cast<dirent64 *>(buf + at);
      at += d->d_reclen;
      int fd = 0;
      const char *p = d->d_name;
      if (*p < '0' || *p > '9') continue;
      while (*p >= '0' && *p <= '9') fd = fd * 10 + (*p++ - '0');
      if (fd != dir) each(fd);
    }
  }
  REAL(close)(dir);
  return true;
}

void board_descriptors(unsigned first, unsigned last, Closing &c) {
  if (mode() == Mode::inert) return;
  ErrnoGuard keep;
  each_open([&](int fd) {
    Handle h;
    if (unsigned(fd) >= first && unsigned(fd) <= last && c.count < 64 && identify(fd, h))
      c.handles[c.count++] = h;
  });
}

// close_range around the connection: the program's descriptors in the range close, the
// connection stays where it is.
int close_span(unsigned first, unsigned last, int flags) {
  if (flags & CLOSE_RANGE_CLOEXEC) return REAL(close_range)(first, last, flags);
  Closing c;
  board_descriptors(first, last, c);
  int link = link_descriptor();
  int r;
  if (link >= 0 && unsigned(link) >= first && unsigned(link) <= last) {
    r = unsigned(link) > first ? REAL(close_range)(first, unsigned(link) - 1, flags) : 0;
    if (r == 0 && unsigned(link) < last) r = REAL(close_range)(unsigned(link) + 1, last, flags);
  } else {
    r = REAL(close_range)(first, last, flags);
  }
  if (r != 0) return r;
  fd_table::forget_range(first, last);
  for (int i = 0; i < c.count; ++i) board_settle(c.handles[i]);
  return 0;
}

}  // namespace

WRAP int close(int fd) {
  if (is_link(fd)) return not_open();
  Handle h;
  bool ours = identify(fd, h);
  int r = REAL(close)(fd);
  fd_table::forget(fd);
  if (ours) board_settle(h);
  return r;
}

WRAP int close_range(unsigned int first, unsigned int last, int flags) __THROW {
  return close_span(first, last, flags);
}

// glibc's closefrom calls close_range inside libc; where the kernel lacks it, every open
// number from lowfd up is closed one by one, as glibc then does.
WRAP void closefrom(int lowfd) __THROW {
  ErrnoGuard keep;
  unsigned first = lowfd < 0 ? 0 : unsigned(lowfd);
  if (close_span(first, ~0u, 0) == 0) return;
  each_open([&](int fd) {
    if (unsigned(fd) >= first) close(fd);
  });
}

WRAP int dup(int fd) __THROW {
  return dup_common(fd, 0, false, [&] { return REAL(dup)(fd); });
}

WRAP int dup2(int oldfd, int newfd) __THROW {
  if (is_link(oldfd)) return not_open();
  return replace(oldfd, newfd, [&] { return REAL(dup2)(oldfd, newfd); });
}

WRAP int dup3(int oldfd, int newfd, int flags) __THROW {
  if (is_link(oldfd)) {
    errno = (flags & ~O_CLOEXEC) || oldfd == newfd ? EINVAL : EBADF;
    return -1;
  }
  return replace(oldfd, newfd, [&] { return REAL(dup3)(oldfd, newfd, flags); });
}

WRAP int fcntl(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  void *arg = va_arg(ap, void *);
  va_end(ap);
  return fcntl_common(fd, cmd, arg, [&](void *a) { return REAL(fcntl)(fd, cmd, a); });
}

WRAP int __fcntl_time64(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  void *arg = va_arg(ap, void *);
  va_end(ap);
  return fcntl_common(fd, cmd, arg, [&](void *a) { return REAL(__fcntl_time64)(fd, cmd, a); });
}

WRAP int fcntl64(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  void *arg = va_arg(ap, void *);
  va_end(ap);
  return fcntl_common(fd, cmd, arg, [&](void *a) { return REAL(fcntl64)(fd, cmd, a); });
}

// SPDX-License-Identifier: MIT
// Calls on a descriptor: those the board handed out go to it, every other one to the host.
// poll, select and epoll need no wrapper: a handed-out descriptor is a real socket that the
// board marks readable.
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "real.hpp"
#include "remote.hpp"
#include "wrap.hpp"
#include "wrap_socket.hpp"

using namespace boardsim::preload;

namespace {

// Reads, writes and seeks on the board's objects; a native descriptor carries data itself.
bool object_fd(int fd, Handle &h) { return identify(fd, h) && boardsim::proto::is_object(h.kind); }

// `handled` tells the caller whose result it holds: when false, the 0 returned means nothing and
// the host's lseek must be called. A separate flag is needed because 0 is also a valid offset.
int64_t seek(int fd, int64_t offset, int whence, bool &handled) {
  Handle h;
  handled = object_fd(fd, h);
  return handled ? board_lseek(fd, h, offset, whence) : 0;
}

template <class T>
T narrow_offset(int64_t r) {
  // The cast back shows whether T can hold the offset. With a 32-bit off_t, 2147483648 turns into
  // -2147483648, differs, and becomes EOVERFLOW. A negative r is a failure already and skips the
  // test, so its errno stays.
  if (r >= 0 && int64_t(T(r)) != r) {
    errno = EOVERFLOW;
    return T(-1);
  }
  return T(r);
}

}  // namespace

WRAP ssize_t read(int fd, void *buf, size_t count) {
  Handle h;
  // The null last argument marks a call without an offset of its own; pread passes the address of
  // one instead.
  if (object_fd(fd, h)) return board_read(fd, h, buf, count, nullptr);
  return REAL(read)(fd, buf, count);
}

WRAP ssize_t write(int fd, const void *buf, size_t count) {
  Handle h;
  if (object_fd(fd, h)) return board_write(fd, h, buf, count, nullptr);
  return REAL(write)(fd, buf, count);
}

WRAP ssize_t pread(int fd, void *buf, size_t count, off_t offset) {
  Handle h;
  // board_read takes a pointer to a 64-bit offset, while off_t may be narrower, hence the widened
  // copy.
  int64_t at = offset;
  if (object_fd(fd, h)) return board_read(fd, h, buf, count, &at);
  return REAL(pread)(fd, buf, count, offset);
}

WRAP ssize_t pread64(int fd, void *buf, size_t count, off64_t offset) {
  Handle h;
  int64_t at = offset;
  if (object_fd(fd, h)) return board_read(fd, h, buf, count, &at);
  return REAL(pread64)(fd, buf, count, offset);
}

WRAP ssize_t pwrite(int fd, const void *buf, size_t count, off_t offset) {
  Handle h;
  int64_t at = offset;
  if (object_fd(fd, h)) return board_write(fd, h, buf, count, &at);
  return REAL(pwrite)(fd, buf, count, offset);
}

WRAP ssize_t pwrite64(int fd, const void *buf, size_t count, off64_t offset) {
  Handle h;
  int64_t at = offset;
  if (object_fd(fd, h)) return board_write(fd, h, buf, count, &at);
  return REAL(pwrite64)(fd, buf, count, offset);
}

WRAP ssize_t __read_chk(int fd, void *buf, size_t count, size_t buflen) {
  // The abort comes before any byte is read. Going on through read above, not the real call, keeps
  // the board's descriptors routed to the board.
  if (count > buflen) __chk_fail();
  return read(fd, buf, count);
}

WRAP ssize_t __pread_chk(int fd, void *buf, size_t count, off_t offset, size_t buflen) {
  if (count > buflen) __chk_fail();
  return pread(fd, buf, count, offset);
}

WRAP ssize_t __pread64_chk(int fd, void *buf, size_t count, off64_t offset, size_t buflen) {
  if (count > buflen) __chk_fail();
  return pread64(fd, buf, count, offset);
}

// One store for the whole vector, as the kernel's sysfs takes it.
WRAP ssize_t writev(int fd, const struct iovec *iov, int n) {
  Handle h;
  if (!object_fd(fd, h)) return REAL(writev)(fd, iov, n);
  // One buffer per thread, off the stack, so that parallel calls do not mix their data.
  static thread_local char buf[boardsim::proto::max_data];
  size_t len = 0;
  // Gathering stops at max_data. Bytes beyond it are not sent, and the count returned is the one
  // board_write gives for the gathered part.
  for (int i = 0; i < n && len < sizeof buf; ++i) {
    size_t k = std::min(iov[i].iov_len, sizeof buf - len);
    std::memcpy(buf + len, iov[i].iov_base, k);
    len += k;
  }
  return board_write(fd, h, buf, len, nullptr);
}

WRAP ssize_t readv(int fd, const struct iovec *iov, int n) {
  Handle h;
  if (!object_fd(fd, h)) return REAL(readv)(fd, iov, n);
  static thread_local char buf[boardsim::proto::max_data];
  size_t want = 0;
  for (int i = 0; i < n; ++i) want += iov[i].iov_len;
  // A single board read serves the whole vector, limited to what the buffer can hold.
  ssize_t got = board_read(fd, h, buf, std::min(want, sizeof buf), nullptr);
  size_t done = 0;
  // Spreads the data in vector order: 5 bytes over parts of 3 and 4 fill 3, then 2. The test got >
  // 0 must come before the cast, since -1 as a size_t would be a huge count.
  for (int i = 0; i < n && got > 0 && done < size_t(got); ++i) {
    size_t k = std::min(iov[i].iov_len, size_t(got) - done);
    std::memcpy(iov[i].iov_base, buf + done, k);
    done += k;
  }
  return got;
}

WRAP off_t lseek(int fd, off_t offset, int whence) __THROW {
  bool handled;
  // seek has to finish before `handled` is read, hence the separate statement.
  int64_t r = seek(fd, offset, whence, handled);
  return handled ? narrow_offset<off_t>(r) : REAL(lseek)(fd, offset, whence);
}

WRAP off64_t lseek64(int fd, off64_t offset, int whence) __THROW {
  bool handled;
  int64_t r = seek(fd, offset, whence, handled);
  // off64_t holds every int64_t, so no narrowing check is needed.
  return handled ? off64_t(r) : REAL(lseek64)(fd, offset, whence);
}

// The request travels as 32 bits: a request held in an int sign-extends to a long.
template <class Host>
int ioctl_common(int fd, unsigned long request, void *arg, Host host) {
  Handle h;
  // Uses identify, not object_fd: native descriptors carry their own data, but their ioctls still
  // belong to the board. The cast undoes sign extension: 0xFFFFFFFF80000001 becomes 0x80000001
  // again.
  if (identify(fd, h))
    return board_ioctl(fd, h, static_cast<unsigned int>(request), uintptr_t(arg));
  // Reached only for descriptors that are not the board's. The host callable goes along, and it
  // still holds the request as the program passed it.
  if (net_device_request(static_cast<unsigned int>(request)))
    return net_device_ioctl(fd, static_cast<unsigned int>(request), arg, host);
  return host();
}

WRAP int ioctl(int fd, unsigned long request, ...) __THROW {
  va_list ap;
  va_start(ap, request);
  // Read as a pointer whatever the request takes; a plain integer argument travels to the board in
  // the same bits, as a uintptr_t.
  void *arg = va_arg(ap, void *);
  va_end(ap);
  return ioctl_common(fd, request, arg, [&] { return REAL(ioctl)(fd, request, arg); });
}

WRAP int __ioctl_time64(int fd, unsigned long request, ...) __THROW {
  va_list ap;
  va_start(ap, request);
  void *arg = va_arg(ap, void *);
  va_end(ap);
  return ioctl_common(fd, request, arg, [&] { return REAL(__ioctl_time64)(fd, request, arg); });
}

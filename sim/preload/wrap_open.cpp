// SPDX-License-Identifier: MIT
// open, openat, creat and their 64 and fortify forms; socket for families a board claims (their
// bind is in wrap_socket.cpp).
#include <fcntl.h>
#include <sys/socket.h>

#include <cstdarg>

#include "fd_table.hpp"
#include "real.hpp"
#include "remote.hpp"
#include "wrap.hpp"

using namespace boardsim::preload;

namespace {

bool needs_mode(int flags) {
#ifdef O_TMPFILE
  // O_TMPFILE contains the O_DIRECTORY bit, so the whole mask is compared; a plain nonzero test
  // would also take an O_DIRECTORY open for one with a mode.
  if ((flags & O_TMPFILE) == O_TMPFILE) return true;
#endif
  return flags & O_CREAT;
}

// Common path of every open form: route decides from dirfd and path and fills t for the board.
// `host` repeats the exact libc call the program made, so each form keeps its own behaviour there.
template <class Host>
int open_at(int dirfd, const char *path, int flags, mode_t mode, Host host) {
  Target t;
  switch (route(dirfd, path, t)) {
    case Route::host: {
      int fd = host();
      // Records the number as the host's, since the kernel reuses numbers and this one may have
      // stood for something else before. A failed open passes its -1 here too.
      fd_table::set_host(fd);
      return fd;
    }
    // Neither side is asked to open anything, and errno is left as route left it.
    case Route::fail: return -1;
    case Route::board: break;
  }
  return open_on_board(t, flags, mode);
}

}  // namespace

// Declares `mode` in the wrapper's own scope, and must be expanded there because va_start needs
// that function's last named parameter. The argument is fetched only if the flags call for it:
// open(path, O_RDONLY) passes none.
#define TAKE_MODE(flags)            \
  mode_t mode = 0;                  \
  if (needs_mode(flags)) {          \
    va_list ap;                     \
    va_start(ap, flags);            \
    mode = mode_t(va_arg(ap, int)); \
    va_end(ap);                     \
  }

WRAP int open(const char *path, int flags, ...) {
  TAKE_MODE(flags);
  return open_at(AT_FDCWD, path, flags, mode, [&] { return REAL(open)(path, flags, mode); });
}

WRAP int open64(const char *path, int flags, ...) {
  TAKE_MODE(flags);
  return open_at(AT_FDCWD, path, flags, mode, [&] { return REAL(open64)(path, flags, mode); });
}

WRAP int openat(int dirfd, const char *path, int flags, ...) {
  TAKE_MODE(flags);
  return open_at(dirfd, path, flags, mode, [&] { return REAL(openat)(dirfd, path, flags, mode); });
}

WRAP int openat64(int dirfd, const char *path, int flags, ...) {
  TAKE_MODE(flags);
  return open_at(dirfd, path, flags, mode,
                 [&] { return REAL(openat64)(dirfd, path, flags, mode); });
}

WRAP int __open_2(const char *path, int flags) {
  // The fortify form for calls without a mode, hence the 0. On the host, libc's own __open_2 still
  // checks the flags.
  return open_at(AT_FDCWD, path, flags, 0, [&] { return REAL(__open_2)(path, flags); });
}

WRAP int __open64_2(const char *path, int flags) {
  return open_at(AT_FDCWD, path, flags, 0, [&] { return REAL(__open64_2)(path, flags); });
}

WRAP int __openat_2(int dirfd, const char *path, int flags) {
  return open_at(dirfd, path, flags, 0, [&] { return REAL(__openat_2)(dirfd, path, flags); });
}

WRAP int __openat64_2(int dirfd, const char *path, int flags) {
  return open_at(dirfd, path, flags, 0, [&] { return REAL(__openat64_2)(dirfd, path, flags); });
}

WRAP int creat(const char *path, mode_t mode) {
  // Spells out the flags creat implies, for the board's side only; the host gets the plain creat
  // call.
  int flags = O_CREAT | O_WRONLY | O_TRUNC;
  return open_at(AT_FDCWD, path, flags, mode, [&] { return REAL(creat)(path, mode); });
}

WRAP int creat64(const char *path, mode_t mode) {
  int flags = O_CREAT | O_WRONLY | O_TRUNC;
  return open_at(AT_FDCWD, path, flags, mode, [&] { return REAL(creat64)(path, mode); });
}

WRAP int socket(int family, int type, int protocol) __THROW {
  // Asked first, so a claimed family never reaches the kernel under its own number.
  if (family_claimed(family)) return board_socket(family, type, protocol);
  int fd = REAL(socket)(family, type, protocol);
  fd_table::set_host(fd);
  return fd;
}

// SPDX-License-Identifier: MIT
// Calls that only look at a path, served from the backing tree for a platform path: the file
// system's figures (statfs, statvfs, pathconf), watches (inotify, fanotify), file handles, an
// IPC key made from a path, and chroot into the board's tree.
#include <fcntl.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/ipc.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "backing.hpp"
#include "real.hpp"
#include "wrap.hpp"

using namespace boardsim::preload;

namespace {

// Apart, so that the test of a path declared nonnull is kept (a null or empty one, with
// AT_EMPTY_PATH for a handle, names the descriptor itself).
bool names_descriptor(const char *path) { return !path || !*path; }

// The one-path calls whose path is their first argument.
template <class Fn, class... Args>
auto look(Fn *fn, const char *path, Args... args) {
  return on_backing(
      AT_FDCWD, path, [&] { return fn(path, args...); },
      [&](const char *b) { return fn(b, args...); });
}

}  // namespace

WRAP int statfs(const char *p, struct statfs *buf) __THROW { return look(REAL(statfs), p, buf); }
WRAP int statfs64(const char *p, struct statfs64 *buf) __THROW {
  return look(REAL(statfs64), p, buf);
}
WRAP int statvfs(const char *p, struct statvfs *buf) __THROW { return look(REAL(statvfs), p, buf); }
WRAP int statvfs64(const char *p, struct statvfs64 *buf) __THROW {
  return look(REAL(statvfs64), p, buf);
}
WRAP long pathconf(const char *p, int name) __THROW { return look(REAL(pathconf), p, name); }
WRAP int chroot(const char *p) __THROW { return look(REAL(chroot), p); }
WRAP key_t ftok(const char *p, int id) __THROW { return look(REAL(ftok), p, id); }

WRAP int inotify_add_watch(int fd, const char *p, uint32_t mask) __THROW {
  return on_backing(
      AT_FDCWD, p, [&] { return REAL(inotify_add_watch)(fd, p, mask); },
      [&](const char *b) { return REAL(inotify_add_watch)(fd, b, mask); });
}

WRAP int name_to_handle_at(int dirfd, const char *p, struct file_handle *handle, int *mount_id,
                           int flags) __THROW {
  if (names_descriptor(p)) return REAL(name_to_handle_at)(dirfd, p, handle, mount_id, flags);
  return on_backing(
      dirfd, p, [&] { return REAL(name_to_handle_at)(dirfd, p, handle, mount_id, flags); },
      [&](const char *b) { return REAL(name_to_handle_at)(AT_FDCWD, b, handle, mount_id, flags); });
}

WRAP int fanotify_mark(int fd, unsigned int flags, uint64_t mask, int dirfd,
                       const char *p) __THROW {
  if (names_descriptor(p)) return REAL(fanotify_mark)(fd, flags, mask, dirfd, p);
  return on_backing(
      dirfd, p, [&] { return REAL(fanotify_mark)(fd, flags, mask, dirfd, p); },
      [&](const char *b) { return REAL(fanotify_mark)(fd, flags, mask, AT_FDCWD, b); });
}

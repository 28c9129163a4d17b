// SPDX-License-Identifier: MIT
// The stat family (plain, 64, statx, legacy __xstat) and the access family. A platform path is
// looked up in the backing directory; the board then patches what a placeholder file cannot
// show (a device node's type and numbers, a sysfs attribute's size).
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>

#include "backing.hpp"
#include "real.hpp"
#include "stat_patch.hpp"
#include "remote.hpp"
#include "wrap.hpp"

using namespace boardsim::preload;

namespace {

// The fstatat of the matching width: the one call that both stat and lstat reduce to.
int host_fstatat(int dirfd, const char *path, struct stat *st, int flags) {
  // Overloaded on the buffer's type, so that the one template stat_at fills a struct stat through
  // fstatat and a struct stat64 through fstatat64.
  return REAL(fstatat)(dirfd, path, st, flags);
}
int host_fstatat(int dirfd, const char *path, struct stat64 *st, int flags) {
  return REAL(fstatat64)(dirfd, path, st, flags);
}
// The same choice by buffer type, for stat_fd.
int host_fstat(int fd, struct stat *st) { return REAL(fstat)(fd, st); }
int host_fstat(int fd, struct stat64 *st) { return REAL(fstat64)(fd, st); }

template <class St>
int stat_fd(int fd, St *st) {
  Handle h;
  bool ours = identify(fd, h);
  int r = host_fstat(fd, st);
  // The host's answer comes first and the board's values are laid over it. After a failure the
  // buffer holds nothing to patch, so it is left alone.
  if (r == 0 && ours) apply(st, board_fstat(h), true);
  return r;
}

// Apart, so that the test of a path declared nonnull is kept.
bool empty_path(const char *path) { return !path || !*path; }

// Shared by the path forms of both widths. The result comes from stat_fd for an empty path with
// AT_EMPTY_PATH, from the host with the caller's arguments unchanged, or from the backing file
// with a patch on top.
template <class St>
int stat_at(int dirfd, const char *path, St *st, int flags) {
  // The descriptor itself is meant: fstatat(5, "", &st, AT_EMPTY_PATH) gives what fstat(5, &st)
  // gives. Without the flag an empty path goes on to route like any other.
  if (empty_path(path) && (flags & AT_EMPTY_PATH)) return stat_fd(dirfd, st);
  Target t;
  switch (route(dirfd, path, t)) {
    case Route::host: return host_fstatat(dirfd, path, st, flags);
    case Route::fail: return -1;
    case Route::board: break;
  }
  // t.backing stands for dirfd and path together, so dirfd is dropped. Of the flags only
  // AT_SYMLINK_NOFOLLOW is passed on, which keeps lstat different from stat on a link in the
  // backing tree.
  int r = host_fstatat(AT_FDCWD, t.backing, st, flags & AT_SYMLINK_NOFOLLOW);
  // The backing file's inode number is the key to its patch, so it has to be read from the host's
  // result before apply changes the buffer. Directories and symbolic links keep what the backing
  // tree shows.
  if (r == 0 && S_ISREG(st->st_mode)) apply(st, board_patch(st->st_ino), false);
  return r;
}

}  // namespace

WRAP int stat(const char *path, struct stat *st) __THROW { return stat_at(AT_FDCWD, path, st, 0); }
WRAP int stat64(const char *path, struct stat64 *st) __THROW {
  return stat_at(AT_FDCWD, path, st, 0);
}
// Differs from stat only in the flag, which makes a final symbolic link describe itself.
WRAP int lstat(const char *path, struct stat *st) __THROW {
  return stat_at(AT_FDCWD, path, st, AT_SYMLINK_NOFOLLOW);
}
WRAP int lstat64(const char *path, struct stat64 *st) __THROW {
  return stat_at(AT_FDCWD, path, st, AT_SYMLINK_NOFOLLOW);
}
WRAP int fstatat(int dirfd, const char *path, struct stat *st, int flags) __THROW {
  return stat_at(dirfd, path, st, flags);
}
WRAP int fstatat64(int dirfd, const char *path, struct stat64 *st, int flags) __THROW {
  return stat_at(dirfd, path, st, flags);
}
WRAP int fstat(int fd, struct stat *st) __THROW { return stat_fd(fd, st); }
WRAP int fstat64(int fd, struct stat64 *st) __THROW { return stat_fd(fd, st); }

// Binaries built against glibc before 2.33 call these; the version argument names the layout
// that the plain calls of the same width already use.
WRAP int __xstat(int, const char *path, struct stat *st) __THROW { return stat(path, st); }
// Goes through the wrapper above, not the host's function, so old binaries get the same routing
// and patches.
WRAP int __xstat64(int, const char *path, struct stat64 *st) __THROW { return stat64(path, st); }
WRAP int __lxstat(int, const char *path, struct stat *st) __THROW { return lstat(path, st); }
WRAP int __lxstat64(int, const char *path, struct stat64 *st) __THROW { return lstat64(path, st); }
WRAP int __fxstat(int, int fd, struct stat *st) __THROW { return stat_fd(fd, st); }
WRAP int __fxstat64(int, int fd, struct stat64 *st) __THROW { return stat_fd(fd, st); }
WRAP int __fxstatat(int, int dirfd, const char *path, struct stat *st, int flags) __THROW {
  return stat_at(dirfd, path, st, flags);
}
WRAP int __fxstatat64(int, int dirfd, const char *path, struct stat64 *st, int flags) __THROW {
  return stat_at(dirfd, path, st, flags);
}

WRAP int statx(int dirfd, const char *path, int flags, unsigned int mask,
               struct statx *sx) __THROW {
  Handle h;
  // identify is part of the condition, so an empty path on a descriptor that is not the board's
  // falls through to route, unlike in stat_at.
  if (empty_path(path) && (flags & AT_EMPTY_PATH) && identify(dirfd, h)) {
    int r = REAL(statx)(dirfd, path, flags, mask, sx);
    if (r == 0) apply(sx, board_fstat(h), true);
    return r;
  }
  Target t;
  switch (route(dirfd, path, t)) {
    case Route::host: return REAL(statx)(dirfd, path, flags, mask, sx);
    case Route::fail: return -1;
    case Route::board: break;
  }
  // STATX_INO is added because the patch is looked up by stx_ino, which the caller may not have
  // asked for: a mask of STATX_SIZE (0x200) goes out as 0x300. AT_EMPTY_PATH is removed since the
  // backing path names the file; the other flags stay.
  int r = REAL(statx)(AT_FDCWD, t.backing, flags & ~AT_EMPTY_PATH, mask | STATX_INO, sx);
  if (r == 0 && S_ISREG(sx->stx_mode)) apply(sx, board_patch(sx->stx_ino), false);
  return r;
}

// The first callable repeats the call as given, for a host path; the second makes it on the
// backing path, so the backing file's permissions decide for a platform path.
WRAP int access(const char *path, int how) __THROW {
  return on_backing(
      AT_FDCWD, path, [&] { return REAL(access)(path, how); },
      [&](const char *b) { return REAL(access)(b, how); });
}

WRAP int faccessat(int dirfd, const char *path, int how, int flags) __THROW {
  // The backing path replaces dirfd as well as path, while how and flags reach the host unchanged
  // in both cases.
  return on_backing(
      dirfd, path, [&] { return REAL(faccessat)(dirfd, path, how, flags); },
      [&](const char *b) { return REAL(faccessat)(AT_FDCWD, b, how, flags); });
}

// Checks the effective user and group where access checks the real ones, so it needs its own host
// call.
WRAP int euidaccess(const char *path, int how) __THROW {
  return on_backing(
      AT_FDCWD, path, [&] { return REAL(euidaccess)(path, how); },
      [&](const char *b) { return REAL(euidaccess)(b, how); });
}

// glibc's other name for euidaccess, sent through the wrapper above so that both names route
// alike.
WRAP int eaccess(const char *path, int how) __THROW { return euidaccess(path, how); }

// ls -l asks for extended attributes; a platform path answers from its backing file.
WRAP ssize_t getxattr(const char *path, const char *name, void *value, size_t size) __THROW {
  return on_backing(
      AT_FDCWD, path, [&] { return REAL(getxattr)(path, name, value, size); },
      [&](const char *b) { return REAL(getxattr)(b, name, value, size); });
}

// The l forms do not follow a final symbolic link, so each keeps its own host function on the
// backing path too.
WRAP ssize_t lgetxattr(const char *path, const char *name, void *value, size_t size) __THROW {
  return on_backing(
      AT_FDCWD, path, [&] { return REAL(lgetxattr)(path, name, value, size); },
      [&](const char *b) { return REAL(lgetxattr)(b, name, value, size); });
}

// A size of zero asks only for the length needed; it is passed on unchanged, so the two-step use
// works on backing files as well.
WRAP ssize_t listxattr(const char *path, char *list, size_t size) __THROW {
  return on_backing(
      AT_FDCWD, path, [&] { return REAL(listxattr)(path, list, size); },
      [&](const char *b) { return REAL(listxattr)(b, list, size); });
}

WRAP ssize_t llistxattr(const char *path, char *list, size_t size) __THROW {
  return on_backing(
      AT_FDCWD, path, [&] { return REAL(llistxattr)(path, list, size); },
      [&](const char *b) { return REAL(llistxattr)(b, list, size); });
}

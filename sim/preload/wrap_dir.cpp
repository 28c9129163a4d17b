// SPDX-License-Identifier: MIT
// Directories, links and names: opendir and scandir (wrapped whole, since glibc's scandir does
// not call opendir), chdir and getcwd, readlink and realpath. Platform paths lead into the
// backing directory; the backing prefix is taken out of every name handed back.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "backing.hpp"
#include "real.hpp"
#include "remote.hpp"
#include "wrap.hpp"

using namespace boardsim::preload;

namespace {

// A readlink result is not terminated and may be cut at the buffer's size.
ssize_t strip_link(char *buf, ssize_t n, size_t cap) {
  // A failed call (-1) or an empty result has nothing to strip and goes back unchanged, as does
  // every result while the mode is not active.
  if (n <= 0 || mode() != Mode::active) return n;
  char tmp[PATH_MAX];
  // One byte of tmp stays free for the terminator that strip_backing's copy gets and the readlink
  // result lacks.
  size_t m = std::min(size_t(n), sizeof tmp - 1);
  std::memcpy(tmp, buf, m);
  tmp[m] = 0;
  size_t k = strip_backing(tmp, m);
  // An unchanged length means no prefix was found. Returning n, not m, keeps the full count even
  // where the copy in tmp was shorter.
  if (k == m) return n;
  // The copy back stays within the caller's size and adds no terminator, as with readlink itself.
  // With a prefix of 10 bytes, a link of 30 gives k = 20: 20 bytes are written and 20 is returned.
  k = std::min(k, cap);
  std::memcpy(buf, tmp, k);
  return ssize_t(k);
}

// Edits the name in place and returns the same pointer, so a buffer that libc allocated can still
// be freed by the caller. Null, the mark of a failed call, passes through with errno untouched.
char *strip_name(char *name) {
  if (name && mode() == Mode::active) strip_backing(name, std::strlen(name));
  return name;
}

}  // namespace

WRAP DIR *opendir(const char *path) {
  return on_backing_ptr(
      AT_FDCWD, path, [&] { return REAL(opendir)(path); },
      [](const char *b) { return REAL(opendir)(b); });
}

WRAP int scandir(const char *path, struct dirent ***list, int (*select)(const struct dirent *),
                 int (*compare)(const struct dirent **, const struct dirent **)) {
  return on_backing(
      AT_FDCWD, path, [&] { return REAL(scandir)(path, list, select, compare); },
      [&](const char *b) { return REAL(scandir)(b, list, select, compare); });
}

WRAP int scandir64(const char *path, struct dirent64 ***list,
                   int (*select)(const struct dirent64 *),
                   int (*compare)(const struct dirent64 **, const struct dirent64 **)) {
  return on_backing(
      AT_FDCWD, path, [&] { return REAL(scandir64)(path, list, select, compare); },
      [&](const char *b) { return REAL(scandir64)(b, list, select, compare); });
}

WRAP int scandirat(int dirfd, const char *path, struct dirent ***list,
                   int (*select)(const struct dirent *),
                   int (*compare)(const struct dirent **, const struct dirent **)) {
  // The path b already accounts for dirfd, so it goes with AT_FDCWD; the host call keeps the
  // program's own pair.
  return on_backing(
      dirfd, path, [&] { return REAL(scandirat)(dirfd, path, list, select, compare); },
      [&](const char *b) { return REAL(scandirat)(AT_FDCWD, b, list, select, compare); });
}

// For a platform path the process really moves into the backing directory. The kernel then reports
// that directory as the current one, which is why getcwd has to strip its result.
WRAP int chdir(const char *path) __THROW {
  return on_backing(
      AT_FDCWD, path, [&] { return REAL(chdir)(path); },
      [](const char *b) { return REAL(chdir)(b); });
}

WRAP char *getcwd(char *buf, size_t size) __THROW { return strip_name(REAL(getcwd)(buf, size)); }

// The fortify form: a size beyond the buffer's known length aborts before anything is written. The
// call then goes through the getcwd above, so the name is stripped here too.
WRAP char *__getcwd_chk(char *buf, size_t size, size_t buflen) __THROW {
  if (size > buflen) __chk_fail();
  return getcwd(buf, size);
}

WRAP char *get_current_dir_name(void) __THROW { return strip_name(REAL(get_current_dir_name)()); }

WRAP ssize_t readlink(const char *path, char *buf, size_t len) __THROW {
  ssize_t n = on_backing(
      AT_FDCWD, path, [&] { return REAL(readlink)(path, buf, len); },
      [&](const char *b) { return REAL(readlink)(b, buf, len); });
  // Host results are stripped as well: after a chdir into the board's tree, a link such as
  // /proc/self/cwd names the backing directory.
  return strip_link(buf, n, len);
}

WRAP ssize_t readlinkat(int dirfd, const char *path, char *buf, size_t len) __THROW {
  ssize_t n = on_backing(
      dirfd, path, [&] { return REAL(readlinkat)(dirfd, path, buf, len); },
      [&](const char *b) { return REAL(readlinkat)(AT_FDCWD, b, buf, len); });
  return strip_link(buf, n, len);
}

WRAP ssize_t __readlink_chk(const char *path, char *buf, size_t len, size_t buflen) __THROW {
  if (len > buflen) __chk_fail();
  return readlink(path, buf, len);
}

WRAP ssize_t __readlinkat_chk(int dirfd, const char *path, char *buf, size_t len,
                              size_t buflen) __THROW {
  if (len > buflen) __chk_fail();
  return readlinkat(dirfd, path, buf, len);
}

// The real call resolves b inside the backing tree, so its result carries the prefix until
// strip_name removes it. With a null `resolved` libc allocates the result, and the caller frees
// it.
WRAP char *realpath(const char *path, char *resolved) __THROW {
  return strip_name(on_backing_ptr(
      AT_FDCWD, path, [&] { return REAL(realpath)(path, resolved); },
      [&](const char *b) { return REAL(realpath)(b, resolved); }));
}

WRAP char *__realpath_chk(const char *path, char *resolved, size_t resolvedlen) __THROW {
  // realpath is told no size and may fill PATH_MAX bytes, so a smaller buffer aborts however short
  // the path turns out to be.
  if (resolvedlen < PATH_MAX) __chk_fail();
  return realpath(path, resolved);
}

WRAP char *canonicalize_file_name(const char *path) __THROW { return realpath(path, nullptr); }

// SPDX-License-Identifier: MIT
// Calls that would change the tree at a platform path: the board's tree changes only through
// its objects (export creates gpioN), so these fail with EPERM and never reach the host.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "real.hpp"
#include "remote.hpp"
#include "wrap.hpp"

using namespace boardsim::preload;

namespace {

bool refused(int dirfd, const char *path) {
  Target t;
  Route r = route(dirfd, path, t);
  if (r == Route::board) errno = EPERM;
  return r != Route::host;
}

}  // namespace

#define REFUSE(name, params, args, ...) \
  WRAP int name params __THROW {        \
    if (__VA_ARGS__) return -1;         \
    return REAL(name) args;             \
  }

REFUSE(unlink, (const char *p), (p), refused(AT_FDCWD, p))
REFUSE(unlinkat, (int d, const char *p, int f), (d, p, f), refused(d, p))
REFUSE(rmdir, (const char *p), (p), refused(AT_FDCWD, p))
REFUSE(mkdir, (const char *p, mode_t m), (p, m), refused(AT_FDCWD, p))
REFUSE(mkdirat, (int d, const char *p, mode_t m), (d, p, m), refused(d, p))
REFUSE(rename, (const char *a, const char *b), (a, b), refused(AT_FDCWD, a) || refused(AT_FDCWD, b))
REFUSE(renameat, (int da, const char *a, int db, const char *b), (da, a, db, b),
       refused(da, a) || refused(db, b))
REFUSE(renameat2, (int da, const char *a, int db, const char *b, unsigned f), (da, a, db, b, f),
       refused(da, a) || refused(db, b))
REFUSE(truncate, (const char *p, off_t n), (p, n), refused(AT_FDCWD, p))
REFUSE(truncate64, (const char *p, off64_t n), (p, n), refused(AT_FDCWD, p))
REFUSE(chmod, (const char *p, mode_t m), (p, m), refused(AT_FDCWD, p))
REFUSE(fchmodat, (int d, const char *p, mode_t m, int f), (d, p, m, f), refused(d, p))
REFUSE(chown, (const char *p, uid_t u, gid_t g), (p, u, g), refused(AT_FDCWD, p))
REFUSE(lchown, (const char *p, uid_t u, gid_t g), (p, u, g), refused(AT_FDCWD, p))
REFUSE(fchownat, (int d, const char *p, uid_t u, gid_t g, int f), (d, p, u, g, f), refused(d, p))
REFUSE(mknod, (const char *p, mode_t m, dev_t v), (p, m, v), refused(AT_FDCWD, p))
REFUSE(mknodat, (int d, const char *p, mode_t m, dev_t v), (d, p, m, v), refused(d, p))
REFUSE(link, (const char *a, const char *b), (a, b), refused(AT_FDCWD, a) || refused(AT_FDCWD, b))
REFUSE(linkat, (int da, const char *a, int db, const char *b, int f), (da, a, db, b, f),
       refused(da, a) || refused(db, b))
REFUSE(symlink, (const char *a, const char *b), (a, b), refused(AT_FDCWD, b))
REFUSE(symlinkat, (const char *a, int d, const char *b), (a, d, b), refused(d, b))

// SPDX-License-Identifier: MIT
// Calls that would change the tree at a platform path: the board's tree is read-only to the
// program (it changes only through the board's objects: export creates gpioN), so these fail
// as on a read-only mount (read_only.hpp) and never reach the host. Mounting on or from the
// board's tree, and swapping to it, are refused with EPERM.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/swap.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstring>

#include "fd_table.hpp"
#include "read_only.hpp"
#include "real.hpp"
#include "wrap.hpp"

using namespace boardsim::preload;

namespace {

constexpr Change existing = Change::existing, entry = Change::entry, create = Change::create;

bool follows(int flags) { return !(flags & AT_SYMLINK_NOFOLLOW); }

// Apart, so that the test of a path declared nonnull is kept (a null one names dirfd itself).
bool given(const char *path) { return path != nullptr; }

// rename and link across the board's tree and the host's: as between two mounts, EXDEV.
bool refused_pair(int da, const char *a, Change ka, int db, const char *b, Change kb) {
  Target ta, tb;
  Route ra = route(da, a, ta);
  if (ra == Route::fail) return true;
  Route rb = route(db, b, tb);
  if (rb == Route::fail) return true;
  if (ra == Route::host && rb == Route::host) return false;
  if (ra != rb) {
    errno = EXDEV;
    return true;
  }
  refuse(ta, ka, false);
  if (errno == EROFS) refuse(tb, kb, false);
  return true;
}

// A template of the mkstemp family that the host call would refuse (fewer than six X before
// the suffix) goes to it: it reports EINVAL and creates nothing.
bool template_ok(const char *templ, int suffix) {
  size_t n = templ ? std::strlen(templ) : 0;
  if (suffix < 0 || n < size_t(suffix) + 6) return false;
  return std::strncmp(templ + n - size_t(suffix) - 6, "XXXXXX", 6) == 0;
}

bool refused_template(const char *templ, int suffix) {
  return template_ok(templ, suffix) && refused(AT_FDCWD, templ, create);
}

bool refused_mount(const char *path) { return refused_at_node(AT_FDCWD, path, EPERM, false); }

}  // namespace

#define REFUSE(type, name, params, args, ...) \
  WRAP type name params __THROW {             \
    if (__VA_ARGS__) return -1;               \
    return REAL(name) args;                   \
  }

REFUSE(int, unlink, (const char *p), (p), refused(AT_FDCWD, p, entry))
REFUSE(int, unlinkat, (int d, const char *p, int f), (d, p, f), refused(d, p, entry))
REFUSE(int, rmdir, (const char *p), (p), refused(AT_FDCWD, p, entry))
REFUSE(int, mkdir, (const char *p, mode_t m), (p, m), refused(AT_FDCWD, p, create))
REFUSE(int, mkdirat, (int d, const char *p, mode_t m), (d, p, m), refused(d, p, create))
REFUSE(int, rename, (const char *a, const char *b), (a, b),
       refused_pair(AT_FDCWD, a, entry, AT_FDCWD, b, entry))
REFUSE(int, renameat, (int da, const char *a, int db, const char *b), (da, a, db, b),
       refused_pair(da, a, entry, db, b, entry))
REFUSE(int, renameat2, (int da, const char *a, int db, const char *b, unsigned f),
       (da, a, db, b, f), refused_pair(da, a, entry, db, b, entry))
REFUSE(int, truncate, (const char *p, off_t n), (p, n), refused(AT_FDCWD, p, existing))
REFUSE(int, truncate64, (const char *p, off64_t n), (p, n), refused(AT_FDCWD, p, existing))
REFUSE(int, chmod, (const char *p, mode_t m), (p, m), refused(AT_FDCWD, p, existing))
REFUSE(int, lchmod, (const char *p, mode_t m), (p, m), refused(AT_FDCWD, p, existing, false))
REFUSE(int, fchmodat, (int d, const char *p, mode_t m, int f), (d, p, m, f),
       refused(d, p, existing, follows(f)))
REFUSE(int, chown, (const char *p, uid_t u, gid_t g), (p, u, g), refused(AT_FDCWD, p, existing))
REFUSE(int, lchown, (const char *p, uid_t u, gid_t g), (p, u, g),
       refused(AT_FDCWD, p, existing, false))
REFUSE(int, fchownat, (int d, const char *p, uid_t u, gid_t g, int f), (d, p, u, g, f),
       refused(d, p, existing, follows(f)))
REFUSE(int, mknod, (const char *p, mode_t m, dev_t v), (p, m, v), refused(AT_FDCWD, p, create))
REFUSE(int, mknodat, (int d, const char *p, mode_t m, dev_t v), (d, p, m, v), refused(d, p, create))
REFUSE(int, mkfifo, (const char *p, mode_t m), (p, m), refused(AT_FDCWD, p, create))
REFUSE(int, mkfifoat, (int d, const char *p, mode_t m), (d, p, m), refused(d, p, create))
// The old link's name must exist; the new one is made.
REFUSE(int, link, (const char *a, const char *b), (a, b),
       refused_pair(AT_FDCWD, a, existing, AT_FDCWD, b, create))
REFUSE(int, linkat, (int da, const char *a, int db, const char *b, int f), (da, a, db, b, f),
       refused_pair(da, a, existing, db, b, create))
// A link's text is no path of the caller's: only where it is made counts.
REFUSE(int, symlink, (const char *a, const char *b), (a, b), refused(AT_FDCWD, b, create))
REFUSE(int, symlinkat, (const char *a, int d, const char *b), (a, d, b), refused(d, b, create))

// Times. A null path with utimensat is futimens on dirfd: the host's to serve.
REFUSE(int, utime, (const char *p, const struct utimbuf *t), (p, t), refused(AT_FDCWD, p, existing))
REFUSE(int, utimes, (const char *p, const struct timeval t[2]), (p, t),
       refused(AT_FDCWD, p, existing))
REFUSE(int, lutimes, (const char *p, const struct timeval t[2]), (p, t),
       refused(AT_FDCWD, p, existing, false))
REFUSE(int, futimesat, (int d, const char *p, const struct timeval t[2]), (d, p, t),
       given(p) && refused(d, p, existing))
REFUSE(int, utimensat, (int d, const char *p, const struct timespec t[2], int f), (d, p, t, f),
       given(p) && refused(d, p, existing, follows(f)))

// Extended attributes: reading them is served from the backing tree (wrap_stat.cpp).
REFUSE(int, setxattr, (const char *p, const char *n, const void *v, size_t s, int f),
       (p, n, v, s, f), refused(AT_FDCWD, p, existing))
REFUSE(int, lsetxattr, (const char *p, const char *n, const void *v, size_t s, int f),
       (p, n, v, s, f), refused(AT_FDCWD, p, existing, false))
REFUSE(int, removexattr, (const char *p, const char *n), (p, n), refused(AT_FDCWD, p, existing))
REFUSE(int, lremovexattr, (const char *p, const char *n), (p, n),
       refused(AT_FDCWD, p, existing, false))

// Temporary names made in the board's tree: glibc creates them with its own open. Elsewhere the
// descriptor made is a host file, as the descriptor table learns here.
#define TEMPORARY(name, params, args, ...) \
  WRAP int name params {                   \
    if (__VA_ARGS__) return -1;            \
    int fd = REAL(name) args;              \
    fd_table::set_host(fd);                \
    return fd;                             \
  }

TEMPORARY(mkstemp, (char *t), (t), refused_template(t, 0))
TEMPORARY(mkstemp64, (char *t), (t), refused_template(t, 0))
TEMPORARY(mkostemp, (char *t, int f), (t, f), refused_template(t, 0))
TEMPORARY(mkostemp64, (char *t, int f), (t, f), refused_template(t, 0))
TEMPORARY(mkstemps, (char *t, int s), (t, s), refused_template(t, s))
TEMPORARY(mkstemps64, (char *t, int s), (t, s), refused_template(t, s))
TEMPORARY(mkostemps, (char *t, int s, int f), (t, s, f), refused_template(t, s))
TEMPORARY(mkostemps64, (char *t, int s, int f), (t, s, f), refused_template(t, s))

WRAP char *mkdtemp(char *t) __THROW {
  if (refused_template(t, 0)) return nullptr;
  return REAL(mkdtemp)(t);
}

// Process accounting written to a file of the board's tree.
REFUSE(int, acct, (const char *p), (p), given(p) && refused(AT_FDCWD, p, existing))

// The board's tree takes no mounts and holds no swap space.
REFUSE(int, mount, (const char *s, const char *t, const char *y, unsigned long f, const void *d),
       (s, t, y, f, d), refused_mount(t) || (s && refused_mount(s)))
REFUSE(int, umount, (const char *t), (t), refused_mount(t))
REFUSE(int, umount2, (const char *t, int f), (t, f), refused_mount(t))
REFUSE(int, swapon, (const char *p, int f), (p, f), refused_mount(p))
REFUSE(int, swapoff, (const char *p), (p), refused_mount(p))

// Binaries built against glibc before 2.33 make nodes through these (compatibility symbols,
// which dlsym does not find: they take the current calls' path).
extern "C" int __xmknod(int ver, const char *p, mode_t m, dev_t *v) __THROW;
extern "C" int __xmknodat(int ver, int d, const char *p, mode_t m, dev_t *v) __THROW;
WRAP int __xmknod(int, const char *p, mode_t m, dev_t *v) __THROW { return mknod(p, m, *v); }
WRAP int __xmknodat(int, int d, const char *p, mode_t m, dev_t *v) __THROW {
  return mknodat(d, p, m, *v);
}

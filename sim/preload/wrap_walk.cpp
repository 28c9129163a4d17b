// SPDX-License-Identifier: MIT
// glob, ftw and nftw, which list and stat with glibc's own calls: glob is handed the wrapped
// directory and stat calls (GLOB_ALTDIRFUNC), and a walk of a platform path walks the backing
// tree, the backing prefix taken out of every name and the board's stat patch applied.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <glob.h>
#include <limits.h>
#include <sys/stat.h>

#include <cstring>

#include "real.hpp"
#include "remote.hpp"
#include "stat_patch.hpp"
#include "wrap.hpp"

using namespace boardsim::preload;

namespace {

// The dirent and stat types of each width.
template <class Glob>
struct GlobCalls;
template <>
struct GlobCalls<glob_t> {
  static void *open_dir(const char *p) { return opendir(p); }
  static void *read_dir(void *d) { return readdir(static_cast<DIR *>(d)); }
  static void close_dir(void *d) { closedir(static_cast<DIR *>(d)); }
  static int stat_path(const char *p, void *st) { return stat(p, static_cast<struct stat *>(st)); }
  static int lstat_path(const char *p, void *st) {
    return lstat(p, static_cast<struct stat *>(st));
  }
};
template <>
struct GlobCalls<glob64_t> {
  static void *open_dir(const char *p) { return opendir(p); }
  static void *read_dir(void *d) { return readdir64(static_cast<DIR *>(d)); }
  static void close_dir(void *d) { closedir(static_cast<DIR *>(d)); }
  static int stat_path(const char *p, void *st) {
    return stat64(p, static_cast<struct stat64 *>(st));
  }
  static int lstat_path(const char *p, void *st) {
    return lstat64(p, static_cast<struct stat64 *>(st));
  }
};

// A caller's own directory functions are its business; otherwise the interposer's.
template <class Glob>
int with_wrapped_calls(int flags, Glob *g) {
  if (flags & GLOB_ALTDIRFUNC) return flags;
  using C = GlobCalls<Glob>;
  g->gl_opendir = C::open_dir;
  g->gl_readdir = reinterpret_cast<decltype(g->gl_readdir)>(C::read_dir);
  g->gl_closedir = C::close_dir;
  g->gl_stat = reinterpret_cast<decltype(g->gl_stat)>(C::stat_path);
  g->gl_lstat = reinterpret_cast<decltype(g->gl_lstat)>(C::lstat_path);
  return flags | GLOB_ALTDIRFUNC;
}

// A walk of the backing tree on behalf of one caller's callback (per thread; a callback that
// walks again nests).
struct Walk {
  int (*nftw_fn)(const char *, const struct stat *, int, struct FTW *) = nullptr;
  int (*nftw64_fn)(const char *, const struct stat64 *, int, struct FTW *) = nullptr;
  int (*ftw_fn)(const char *, const struct stat *, int) = nullptr;
  int (*ftw64_fn)(const char *, const struct stat64 *, int) = nullptr;
  size_t strip = 0;  // bytes of backing prefix before the board's path
};
thread_local Walk *t_walk = nullptr;

// The board's name for a path of the backing tree, and FTW's base moved with it.
template <class St, class Fn>
int relay(const char *backing, const St *st, int type, struct FTW *f, Fn call) {
  Walk *w = t_walk;
  const char *name = backing + w->strip;
  char root[2] = "/";
  if (!*name) name = root;
  St copy = *st;
  if (type == FTW_F && S_ISREG(copy.st_mode)) apply(&copy, board_patch(copy.st_ino), false);
  if (!f) return call(name, &copy, nullptr);
  struct FTW moved = *f;
  moved.base = f->base > int(w->strip) ? f->base - int(w->strip) : 0;
  return call(name, &copy, &moved);
}

int relay_nftw(const char *p, const struct stat *st, int type, struct FTW *f) {
  return relay(p, st, type, f, [&](const char *n, const struct stat *s, struct FTW *m) {
    return t_walk->nftw_fn(n, s, type, m);
  });
}
int relay_nftw64(const char *p, const struct stat64 *st, int type, struct FTW *f) {
  return relay(p, st, type, f, [&](const char *n, const struct stat64 *s, struct FTW *m) {
    return t_walk->nftw64_fn(n, s, type, m);
  });
}
int relay_ftw(const char *p, const struct stat *st, int type) {
  return relay(p, st, type, nullptr, [&](const char *n, const struct stat *s, struct FTW *) {
    return t_walk->ftw_fn(n, s, type);
  });
}
int relay_ftw64(const char *p, const struct stat64 *st, int type) {
  return relay(p, st, type, nullptr, [&](const char *n, const struct stat64 *s, struct FTW *) {
    return t_walk->ftw64_fn(n, s, type);
  });
}

// Runs walk(path) for a host path, walk(backing) with the callback relayed for a board path.
template <class Start>
int walk(const char *path, Walk w, Start start) {
  Target t;
  switch (route(AT_FDCWD, path, t)) {
    case Route::host: return start(path, false);
    case Route::fail: return -1;
    case Route::board: break;
  }
  w.strip = std::strlen(t.backing) - std::strlen(t.path);
  if (std::strcmp(t.path, "/") == 0) w.strip = std::strlen(t.backing);
  Walk *outer = t_walk;
  t_walk = &w;
  int r = start(t.backing, true);
  t_walk = outer;
  return r;
}

}  // namespace

WRAP int glob(const char *pattern, int flags, int (*errfunc)(const char *, int), glob_t *g) {
  return REAL(glob)(pattern, with_wrapped_calls(flags, g), errfunc, g);
}

WRAP int glob64(const char *pattern, int flags, int (*errfunc)(const char *, int), glob64_t *g) {
  return REAL(glob64)(pattern, with_wrapped_calls(flags, g), errfunc, g);
}

WRAP int nftw(const char *path, int (*fn)(const char *, const struct stat *, int, struct FTW *),
              int fds, int flags) {
  Walk w;
  w.nftw_fn = fn;
  return walk(path, w, [&](const char *p, bool relayed) {
    return REAL(nftw)(p, relayed ? relay_nftw : fn, fds, flags);
  });
}

WRAP int nftw64(const char *path, int (*fn)(const char *, const struct stat64 *, int, struct FTW *),
                int fds, int flags) {
  Walk w;
  w.nftw64_fn = fn;
  return walk(path, w, [&](const char *p, bool relayed) {
    return REAL(nftw64)(p, relayed ? relay_nftw64 : fn, fds, flags);
  });
}

WRAP int ftw(const char *path, int (*fn)(const char *, const struct stat *, int), int fds) {
  Walk w;
  w.ftw_fn = fn;
  return walk(path, w, [&](const char *p, bool relayed) {
    return REAL(ftw)(p, relayed ? relay_ftw : fn, fds);
  });
}

WRAP int ftw64(const char *path, int (*fn)(const char *, const struct stat64 *, int), int fds) {
  Walk w;
  w.ftw64_fn = fn;
  return walk(path, w, [&](const char *p, bool relayed) {
    return REAL(ftw64)(p, relayed ? relay_ftw64 : fn, fds);
  });
}

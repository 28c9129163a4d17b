// SPDX-License-Identifier: MIT
// posix_spawn and posix_spawnp. glibc carries out the file actions in the child with its own
// calls, which no wrapper sees: an open of a platform path is made here instead, through the
// board, and handed to the child as a dup2 of the descriptor it gave; a chdir into the board's
// tree leads into the backing tree. A program at a platform path runs nothing.
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "errno_guard.hpp"
#include "read_only.hpp"
#include "real.hpp"
#include "remote.hpp"
#include "wrap.hpp"

using namespace boardsim::preload;

namespace {

// glibc's own record of one file action (posix/spawn_int.h, unchanged since 2.35), read in
// place: posix_spawn_file_actions_t has no public accessor. A self-check at first use makes
// sure the layout is that one; where it is not, the actions go to the host untouched.
struct Action {
  enum { close, dup2, open, chdir, fchdir, closefrom, tcsetpgrp } tag;
  union {
    struct {
      int fd;
    } close_action;
    struct {
      int fd, newfd;
    } dup2_action;
    struct {
      int fd;
      char *path;
      int oflag;
      mode_t mode;
    } open_action;
    struct {
      char *path;
    } chdir_action;
    struct {
      int fd;
    } fchdir_action;
    struct {
      int from;
    } closefrom_action;
    struct {
      int fd;
    } setpgrp_action;
  } action;
};

const Action *actions(const posix_spawn_file_actions_t *fa) {
  return reinterpret_cast<const Action *>(fa->__actions);
}

bool layout_known() {
  static const bool known = [] {
    posix_spawn_file_actions_t fa;
    if (posix_spawn_file_actions_init(&fa) != 0) return false;
    bool ok = posix_spawn_file_actions_addopen(&fa, 5, "/probe", O_WRONLY | O_APPEND, 0640) == 0 &&
              posix_spawn_file_actions_adddup2(&fa, 1, 7) == 0 &&
              posix_spawn_file_actions_addchdir_np(&fa, "/dir") == 0 && fa.__used == 3;
    if (ok) {
      const Action *a = actions(&fa);
      ok = a[0].tag == Action::open && a[0].action.open_action.fd == 5 &&
           std::strcmp(a[0].action.open_action.path, "/probe") == 0 &&
           a[0].action.open_action.oflag == (O_WRONLY | O_APPEND) &&
           a[0].action.open_action.mode == 0640 && a[1].tag == Action::dup2 &&
           a[1].action.dup2_action.fd == 1 && a[1].action.dup2_action.newfd == 7 &&
           a[2].tag == Action::chdir && std::strcmp(a[2].action.chdir_action.path, "/dir") == 0;
    }
    posix_spawn_file_actions_destroy(&fa);
    if (!ok)
      warn(
          "boardsim: posix_spawn's file actions are not laid out as expected; they "
          "reach the host unchanged\n");
    return ok;
  }();
  return known;
}

// Where the child stands when an action names a relative path: its parent's working
// directory, or the one a chdir or fchdir action before it chose.
struct ChildDir {
  int fd = AT_FDCWD;
  char path[PATH_MAX] = "";

  bool resolve(const char *given, char (&out)[PATH_MAX]) const {
    if (given[0] == '/' || !path[0]) return std::snprintf(out, sizeof out, "%s", given) < PATH_MAX;
    return std::snprintf(out, sizeof out, "%s/%s", path, given) < PATH_MAX;
  }
};

bool touches_board(const posix_spawn_file_actions_t *fa) {
  ChildDir dir;
  char path[PATH_MAX];
  Target t;
  for (int i = 0; i < fa->__used; ++i) {
    const Action &a = actions(fa)[i];
    const char *p = a.tag == Action::open    ? a.action.open_action.path
                    : a.tag == Action::chdir ? a.action.chdir_action.path
                                             : nullptr;
    if (a.tag == Action::fchdir) {
      dir.fd = a.action.fchdir_action.fd;
      dir.path[0] = 0;
    }
    if (!p || !dir.resolve(p, path)) continue;
    {
      ErrnoGuard keep;
      if (route(dir.fd, path, t) != Route::host) return true;
    }
    if (a.tag == Action::chdir) std::snprintf(dir.path, sizeof dir.path, "%s", path);
  }
  return false;
}

// A copy of fa in which the board's opens are descriptors opened here (listed in `opened`,
// to close after the spawn) and chdir into the board leads into the backing tree. 0 or the
// error number that posix_spawn returns.
int rewrite(const posix_spawn_file_actions_t *fa, posix_spawn_file_actions_t *out, int *opened,
            int &nopened) {
  ChildDir dir;
  char path[PATH_MAX];
  for (int i = 0; i < fa->__used; ++i) {
    const Action &a = actions(fa)[i];
    int r = 0;
    switch (a.tag) {
      case Action::close:
        r = posix_spawn_file_actions_addclose(out, a.action.close_action.fd);
        break;
      case Action::dup2:
        r = posix_spawn_file_actions_adddup2(out, a.action.dup2_action.fd,
                                             a.action.dup2_action.newfd);
        break;
      case Action::fchdir:
        dir.fd = a.action.fchdir_action.fd;
        dir.path[0] = 0;
        r = posix_spawn_file_actions_addfchdir_np(out, dir.fd);
        break;
      case Action::closefrom:
        r = posix_spawn_file_actions_addclosefrom_np(out, a.action.closefrom_action.from);
        break;
      case Action::tcsetpgrp:
        r = posix_spawn_file_actions_addtcsetpgrp_np(out, a.action.setpgrp_action.fd);
        break;
      case Action::open:
      case Action::chdir: {
        const char *given =
            a.tag == Action::open ? a.action.open_action.path : a.action.chdir_action.path;
        if (!dir.resolve(given, path)) return ENAMETOOLONG;
        Target t;
        Route route_taken = route(dir.fd, path, t);
        if (route_taken == Route::fail) return errno;
        if (a.tag == Action::chdir) {
          r = posix_spawn_file_actions_addchdir_np(out,
                                                   route_taken == Route::board ? t.backing : given);
          std::snprintf(dir.path, sizeof dir.path, "%s", path);
        } else if (route_taken == Route::host) {
          r = posix_spawn_file_actions_addopen(out, a.action.open_action.fd, given,
                                               a.action.open_action.oflag,
                                               a.action.open_action.mode);
        } else {
          int fd =
              open_on_board(t, a.action.open_action.oflag | O_CLOEXEC, a.action.open_action.mode);
          if (fd < 0) return errno;
          opened[nopened++] = fd;
          r = posix_spawn_file_actions_adddup2(out, fd, a.action.open_action.fd);
        }
        break;
      }
      default: return EINVAL;
    }
    if (r != 0) return r;
  }
  return 0;
}

template <class Host>
int spawn(const posix_spawn_file_actions_t *fa, Host host) {
  if (!fa || fa->__used <= 0 || !layout_known() || !touches_board(fa)) return host(fa);
  posix_spawn_file_actions_t copy;
  if (int r = posix_spawn_file_actions_init(&copy)) return r;
  int *opened = static_cast<int *>(__builtin_alloca(sizeof(int) * size_t(fa->__used)));
  int nopened = 0;
  int r = rewrite(fa, &copy, opened, nopened);
  if (r == 0) r = host(&copy);
  posix_spawn_file_actions_destroy(&copy);
  ErrnoGuard keep;
  for (int i = 0; i < nopened; ++i) close(opened[i]);
  return r;
}

}  // namespace

WRAP int posix_spawn(pid_t *pid, const char *path, const posix_spawn_file_actions_t *fa,
                     const posix_spawnattr_t *attr, char *const argv[], char *const envp[]) {
  {
    ErrnoGuard keep;
    if (refused_exec(AT_FDCWD, path)) return errno;
  }
  return spawn(fa, [&](const posix_spawn_file_actions_t *actions) {
    return REAL(posix_spawn)(pid, path, actions, attr, argv, envp);
  });
}

WRAP int posix_spawnp(pid_t *pid, const char *file, const posix_spawn_file_actions_t *fa,
                      const posix_spawnattr_t *attr, char *const argv[], char *const envp[]) {
  if (std::strchr(file, '/')) {
    ErrnoGuard keep;
    if (refused_exec(AT_FDCWD, file)) return errno;
  }
  return spawn(fa, [&](const posix_spawn_file_actions_t *actions) {
    return REAL(posix_spawnp)(pid, file, actions, attr, argv, envp);
  });
}

// SPDX-License-Identifier: MIT
#include "read_only.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "real.hpp"

namespace boardsim::preload {
namespace {

// errno for the directory that holds the backing path's last name: 0 when it is one.
int parent_error(const char *backing) {
  char parent[PATH_MAX];
  const char *slash = std::strrchr(backing, '/');
  // Everything before the last slash is the parent; an empty one means the name sits directly
  // under "/".
  size_t n = slash ? size_t(slash - backing) : 0;
  std::memcpy(parent, backing, n);
  parent[n] = 0;
  if (n == 0) std::memcpy(parent, "/", 2);
  struct stat st;
  if (REAL(stat)(parent, &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

}  // namespace

void refuse(const Target &t, Change kind, bool follow) {
  struct stat st;
  int error = EROFS;
  // A failed lookup takes precedence over EROFS, so EROFS is reported only once the node or its
  // directory has been found.
  if (kind == Change::existing) {
    if ((follow ? REAL(stat) : REAL(lstat))(t.backing, &st) != 0) error = errno;
  } else if (int e = parent_error(t.backing)) {
    // Only a new entry can clash with a taken name. lstat makes a dangling symbolic link count as
    // taken too.
    error = e;
  } else if (kind == Change::create && REAL(lstat)(t.backing, &st) == 0) {
    error = EEXIST;
  }
  errno = error;
}

bool refused(int dirfd, const char *path, Change kind, bool follow) {
  Target t;
  Route r = route(dirfd, path, t);
  // On Route::fail errno already holds route()'s answer and t.backing has not been filled in, so
  // refuse() must not run.
  if (r == Route::board) refuse(t, kind, follow);
  return r != Route::host;
}

bool refused_at_node(int dirfd, const char *path, int present, bool follow) {
  Target t;
  Route r = route(dirfd, path, t);
  struct stat st;
  // follow decides whether a symbolic link in the last place is itself the node or leads to it.
  if (r == Route::board)
    errno = (follow ? REAL(stat) : REAL(lstat))(t.backing, &st) == 0 ? present : errno;
  return r != Route::host;
}

}  // namespace boardsim::preload

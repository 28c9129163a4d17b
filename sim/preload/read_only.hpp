// SPDX-License-Identifier: MIT
// The board's tree is read-only to the program: it changes only through the board's objects
// (an export creates gpioN). A call that would change it fails as the kernel fails that call
// on a read-only mount, after the lookups the kernel makes first.
#pragma once

#include <cerrno>

#include "paths.hpp"

namespace boardsim::preload {

enum class Change {
  existing,  // changes a node that must exist (chmod, utimes, setxattr, truncate): ENOENT, or EROFS
  entry,     // removes or renames an entry of an existing directory (unlink, rmdir, rename):
             // ENOENT or ENOTDIR for the directory, or EROFS
  create,    // makes a new entry (mkdir, mknod, symlink, bind): ENOENT or ENOTDIR for the
             // directory, EEXIST for a name taken, or EROFS
};

// Sets errno as a read-only tree would for this change at t (a board path).
void refuse(const Target &t, Change kind, bool follow = true);

// For a wrapper: true when path (relative to dirfd) is a platform path, with errno set (by
// refuse, or by route when no board serves it); false when the call is the host's to make.
bool refused(int dirfd, const char *path, Change kind, bool follow = true);

// For a call that finds nothing in the board's tree to act on: true when path is a platform
// path, with errno `present` where the board has a node there and the lookup's own error
// (ENOENT) where it has none, or as route() set it without a board.
bool refused_at_node(int dirfd, const char *path, int present, bool follow = true);

// Exec and spawn: the board's tree holds no programs.
inline bool refused_exec(int dirfd, const char *path) {
  return refused_at_node(dirfd, path, EACCES);
}

}  // namespace boardsim::preload

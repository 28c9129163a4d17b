// SPDX-License-Identifier: MIT
// Which paths belong to the board, and where they lead in its backing directory.
#pragma once

#include <limits.h>

#include <cstddef>
#include <cstring>
#include <string_view>

namespace boardsim::preload {

// string_view::starts_with, without libstdc++'s throwing substr: the interposer links nothing
// of the C++ runtime.
inline bool has_prefix(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}

// The platform paths: /sys, /dev (less the host's own terminals and pseudo devices) and
// /etc/hostname. A path is given absolute and normalised.
bool is_platform_path(std::string_view path);

enum class Route {
  host,   // not a platform path: the call goes to the host unchanged
  board,  // a platform path: use the target
  fail,   // a platform path that cannot be served (no board): errno is set
};

struct Target {
  char path[PATH_MAX];     // the board's view, absolute and normalised
  char backing[PATH_MAX];  // the same place in the backing directory
};

// Classifies the path a wrapped call was given, relative to dirfd (AT_FDCWD for the working
// directory) when it is relative. Never lets a platform path reach the host.
Route route(int dirfd, const char *path, Target &t);

// Removes the backing directory from a path the host produced (realpath, getcwd, readlink),
// in place. Returns the new length.
size_t strip_backing(char *path, size_t len);

}  // namespace boardsim::preload

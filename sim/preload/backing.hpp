// SPDX-License-Identifier: MIT
// The shape of every wrapper that a platform path serves from the backing tree: the host's call
// for a host path, the same call on the backing path for a board path, and a failure when no
// board serves platform paths.
#pragma once

#include "paths.hpp"

namespace boardsim::preload {

template <class Host, class Backing>
auto on_backing(int dirfd, const char *path, Host host, Backing backing) -> decltype(host()) {
  Target t;
  switch (route(dirfd, path, t)) {
    case Route::host: return host();
    case Route::fail: return decltype(host())(-1);
    case Route::board: break;
  }
  return backing(t.backing);
}

// The same for a call that returns a pointer (null on failure).
template <class Host, class Backing>
auto on_backing_ptr(int dirfd, const char *path, Host host, Backing backing) -> decltype(host()) {
  Target t;
  switch (route(dirfd, path, t)) {
    case Route::host: return host();
    case Route::fail: return nullptr;
    case Route::board: break;
  }
  return backing(t.backing);
}

}  // namespace boardsim::preload

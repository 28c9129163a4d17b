// SPDX-License-Identifier: MIT
#pragma once

#include <cerrno>

namespace boardsim::preload {

// Keeps errno as the caller left it across the interposer's own system calls.
class ErrnoGuard {
 public:
  ErrnoGuard() : saved_(errno) {}
  ~ErrnoGuard() { errno = saved_; }
  ErrnoGuard(const ErrnoGuard &) = delete;
  ErrnoGuard &operator=(const ErrnoGuard &) = delete;

 private:
  int saved_;
};

}  // namespace boardsim::preload

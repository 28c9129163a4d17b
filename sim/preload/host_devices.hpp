// SPDX-License-Identifier: MIT
// The entries of /dev that stay the host's on a board: terminals and pseudo devices that a
// program needs and that change nothing of the machine (the interposer passes them through,
// the launcher's wall binds them back in).
#pragma once

#include <string_view>

namespace boardsim::preload {

inline constexpr std::string_view host_devices[] = {
    "null",  "zero",   "full",   "random", "urandom", "tty", "console", "ptmx",
    "stdin", "stdout", "stderr", "pts",    "shm",     "fd",  "mqueue",  "hugepages",
};

// A virtual console, ttyN: the host's for the interposer (the wall has none of them).
inline bool is_virtual_console(std::string_view name) {
  if (name.size() <= 3 || name[0] != 't' || name[1] != 't' || name[2] != 'y') return false;
  for (size_t i = 3; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

// An entry directly under /dev (its first name) that stays the host's.
inline bool is_host_device(std::string_view entry) {
  for (std::string_view host : host_devices)
    if (entry == host) return true;
  return is_virtual_console(entry);
}

}  // namespace boardsim::preload

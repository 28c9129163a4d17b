// SPDX-License-Identifier: MIT
// Puts into a stat result what a placeholder file of the backing tree cannot show: a device
// node's type and numbers, a sysfs attribute's size; with `identity`, the board's device and
// inode numbers for a descriptor it handed out.
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "remote.hpp"

namespace boardsim::preload {

template <class St>
void apply(St *st, const StatPatch &p, bool identity) {
  if (!p.mode) return;
  st->st_mode = p.mode;
  st->st_rdev = makedev(p.rdev_major, p.rdev_minor);
  st->st_size = p.size;
  if (identity) {
    st->st_dev = dev_t(p.dev);
    st->st_ino = p.ino;
    st->st_nlink = 1;
  }
}

inline void apply(struct statx *sx, const StatPatch &p, bool identity) {
  if (!p.mode) return;
  sx->stx_mode = uint16_t(p.mode);
  sx->stx_rdev_major = p.rdev_major;
  sx->stx_rdev_minor = p.rdev_minor;
  sx->stx_size = uint64_t(p.size);
  if (identity) {
    sx->stx_dev_major = major(dev_t(p.dev));
    sx->stx_dev_minor = minor(dev_t(p.dev));
    sx->stx_ino = p.ino;
    sx->stx_nlink = 1;
  }
}

}  // namespace boardsim::preload

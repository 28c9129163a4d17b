// SPDX-License-Identifier: MIT
// The second wall around a program on a board, which does not depend on the interposer: a
// private mount namespace in which /sys and /etc/hostname are the board's backing tree, read
// only, and /dev is a read-only tree holding the board's nodes and the host's harmless ones
// (null, zero, ptmx, pts/, shm/, ...). Raw system calls, static and setuid binaries then meet
// the board or nothing, never the host. Everything else (the working directory, /tmp, /proc,
// the program's files) stays as it is.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/board.hpp"

namespace boardsim {

// How raising the wall went in the child, as it tells the parent (over a pipe).
struct WallReport {
  enum Stage : int32_t {
    refused,  // the machine allows no mount namespace here, or no mount in it: the program runs
              // without the wall
    failed,   // the namespace was made but the wall could not be completed: the program does
              // not run
    exec,     // the wall is up (or refused) but the program could not be started
  };
  int32_t stage = 0;
  int32_t step = 0;  // which system call failed (see Wall::step_name)
  int32_t error = 0;
};

class Wall {
 public:
  // Gathers in the parent what the child will mount: the board's entries and the host's
  // harmless /dev nodes, as they are now.
  explicit Wall(const Board &board);

  // In the child, between fork and exec: system calls only (async-signal-safe). True when the
  // wall is up; otherwise `report` says whether it was refused or failed.
  bool raise(WallReport &report) const noexcept;

  static const char *step_name(int32_t step);

 private:
  struct Entry {
    // multiplexer: the host's pseudo-terminal multiplexer (/dev/ptmx), made anew
    enum Kind { node, dir, link, multiplexer } kind;
    std::string target;  // where it goes under /dev (or the absolute mount point)
    std::string source;  // what is bound there, or a link's text
    bool board;          // the board's (read-only), or the host's
    mode_t mode = 0;     // a multiplexer's type and permissions
    dev_t rdev = 0;      // and its device number
  };
  std::vector<Entry> dev_;
  std::string sys_;       // the board's /sys, or empty: an empty tree
  std::string hostname_;  // the board's /etc/hostname, or empty: left alone
  std::string cwd_;
  std::string uid_map_, gid_map_;
  mutable std::vector<int> fds_;  // sized here, filled in the child (which allocates nothing)
};

}  // namespace boardsim

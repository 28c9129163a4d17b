// SPDX-License-Identifier: MIT
// Operations the board serves, as the wrappers call them: opening a platform path, and the
// calls on a descriptor the board handed out. Each returns what the libc call would, with
// errno set on failure.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "client.hpp"
#include "paths.hpp"

namespace boardsim::preload {

// -1 with errno from a board's negative result (EIO for none).
int fail(int64_t result);
// True, with errno EIO, for a descriptor of a board that is gone.
bool stale(const Handle &h);
// A blocking call that the device answered with EAGAIN waits, outside the connection's lock,
// until the board marks the descriptor readable; false with errno EAGAIN on a non-blocking one.
bool wait_readable(int fd);

// A descriptor for a platform path: the board's object, or the backing path (a directory)
// opened here.
int open_on_board(const Target &t, int flags, mode_t mode);

ssize_t board_read(int fd, const Handle &h, void *buf, size_t count, const int64_t *offset);
ssize_t board_write(int fd, const Handle &h, const void *buf, size_t count, const int64_t *offset);
int64_t board_lseek(int fd, const Handle &h, int64_t offset, int whence);
int board_ioctl(int fd, const Handle &h, unsigned int request, uint64_t argument);
void board_fasync(int fd, const Handle &h, bool on);
// After the real close: lets the board run the release of a last close before close returns.
void board_settle(const Handle &h);
// From now on stdio's own reads and writes use the descriptor directly (freopen).
void board_raw(int fd, const Handle &h, bool readable);
int board_socket(int family, int type, int protocol);
int board_bind(int fd, const Handle &h, const void *address, size_t len);

// What a stat result must show for a board object (st_mode 0: leave it as it is).
struct StatPatch {
  uint32_t mode = 0;
  uint32_t rdev_major = 0, rdev_minor = 0;
  int64_t size = 0;
  uint64_t dev = 0, ino = 0;
};
StatPatch board_patch(uint64_t backing_inode);
StatPatch board_fstat(const Handle &h);

}  // namespace boardsim::preload

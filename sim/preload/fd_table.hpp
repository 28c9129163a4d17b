// SPDX-License-Identifier: MIT
// What the interposer knows of each descriptor number: unknown, a host file, or a descriptor a
// board handed out (which board and which file). The wrappers that make, copy and close
// descriptors keep it in step; a number it has not seen is learnt once from the kernel
// (getsockname of the abstract name), which is how inherited descriptors are found after exec.
// Lock-free and allocation-free: a signal handler or a fork child may use it.
#pragma once

#include <cstdint>

namespace boardsim::preload::fd_table {

enum class State : uint8_t { unknown = 0, host = 1, board = 2 };

struct Entry {
  State state = State::unknown;
  char kind = 0;       // proto::mode_object, mode_seekable or mode_native
  uint32_t nonce = 0;  // of the board that handed it out
  uint64_t file = 0;
  // The board's removal count read before the last request that found the file's node there
  // (0: none yet); while the count stays the same, the node is there.
  uint32_t alive = 0;
};

Entry get(int fd);
void put(int fd, const Entry &e);
void set_host(int fd);
void set_alive(int fd, uint32_t count);
// The number was closed or is about to be reused by a call the table cannot follow.
void forget(int fd);
void forget_range(unsigned first, unsigned last);
// dup: `to` now refers to what `from` does.
void copy(int from, int to);

}  // namespace boardsim::preload::fd_table

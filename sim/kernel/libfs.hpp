// SPDX-License-Identifier: MIT
// The kernel's small helpers for files that show a buffer (fs/libfs.c, fs/read_write.c).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string_view>

#include "kernel/node.hpp"

namespace boardsim {

// Copies what `from` holds at pos into `to`, at most count bytes, and advances pos.
ssize_t simple_read_from_buffer(char *to, size_t count, int64_t &pos, std::string_view from);

// The position a seek by `offset` from `base` (0 or more) gives, or -EINVAL for one before 0
// or past the largest (where the kernel's position arithmetic wraps to below 0).
int64_t seek_from(int64_t base, int64_t offset);

// SEEK_SET, SEEK_CUR and SEEK_END for a file of `size` bytes; a position before 0 is EINVAL.
int64_t fixed_size_llseek(const OpenFile &f, int64_t offset, int whence, int64_t size);

}  // namespace boardsim

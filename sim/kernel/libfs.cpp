// SPDX-License-Identifier: MIT
#include "kernel/libfs.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace boardsim {

// Does the position arithmetic of reads and seeks; fixed_size_llseek picks a base and leaves the
// overflow check to seek_from.
ssize_t simple_read_from_buffer(char *to, size_t count, int64_t &pos, std::string_view from) {
  if (pos < 0) return -EINVAL;
  if (pos >= int64_t(from.size())) return 0;
  // Ten bytes held, pos 8 and count 4 give n = 2.
  size_t n = std::min(count, from.size() - size_t(pos));
  std::memcpy(to, from.data() + pos, n);
  pos += int64_t(n);
  return ssize_t(n);
}

int64_t fixed_size_llseek(const OpenFile &f, int64_t offset, int whence, int64_t size) {
  // -1 marks an unknown whence, refused before the offset counts.
  int64_t at = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f.pos : whence == SEEK_END ? size : -1;
  return at < 0 ? -EINVAL : seek_from(at, offset);
}

int64_t seek_from(int64_t base, int64_t offset) {
  int64_t at;
  if (__builtin_add_overflow(base, offset, &at) || at < 0) return -EINVAL;
  return at;
}

}  // namespace boardsim

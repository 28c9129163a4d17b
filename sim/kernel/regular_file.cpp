// SPDX-License-Identifier: MIT
#include "kernel/regular_file.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kernel/board.hpp"
#include "kernel/libfs.hpp"
#include "server/protocol.hpp"

namespace boardsim {

// Serves a plain file from its backing file. Reads and writes open that file by path and close it
// again, so no host descriptor outlives a call; the position is passed in by the caller and
// advances only on success.
uint32_t RegularFile::file_type() const { return S_IFREG; }

std::string RegularFile::backing() const { return board().backing_path(path()); }

int RegularFile::open(OpenFile &f) {
  // Truncation happens here, once, because later writes reopen the file without it.
  if (f.flags & proto::o_trunc && f.writable()) {
    if (::truncate(backing().c_str(), 0) != 0) return -errno;
  }
  return 0;
}

ssize_t RegularFile::read(OpenFile &, char *buf, size_t count, int64_t &pos) {
  int fd = ::open(backing().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -errno;
  ssize_t n = ::pread(fd, buf, count, pos);
  // Saved first, since close may change errno.
  int e = errno;
  ::close(fd);
  if (n < 0) return -e;
  pos += n;
  return n;
}

ssize_t RegularFile::write(OpenFile &f, const char *buf, size_t count, int64_t &pos) {
  int fd = ::open(backing().c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return -errno;
  // Append ignores the position passed in and starts at the current end, so pos finishes after the
  // new bytes.
  if (f.flags & proto::o_append) pos = ::lseek(fd, 0, SEEK_END);
  ssize_t n = ::pwrite(fd, buf, count, pos);
  int e = errno;
  ::close(fd);
  if (n < 0) return -e;
  pos += n;
  return n;
}

int64_t RegularFile::llseek(OpenFile &f, int64_t offset, int whence) {
  struct stat st;
  if (::stat(backing().c_str(), &st) != 0) return -errno;
  // -1 marks an unknown whence; SEEK_END uses the size the file has now.
  int64_t base = whence == SEEK_SET   ? 0
                 : whence == SEEK_CUR ? f.pos
                 : whence == SEEK_END ? st.st_size
                                      : -1;
  return base < 0 ? -EINVAL : seek_from(base, offset);
}

unsigned RegularFile::poll(OpenFile &) { return POLLIN | POLLRDNORM | POLLOUT | POLLWRNORM; }

// A file that cannot be opened gives the same empty string as an empty one.
std::string RegularFile::content() const {
  std::string out;
  int fd = ::open(backing().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  ::close(fd);
  return out;
}

void RegularFile::set_content(std::string_view text) {
  // Without O_CREAT a missing file is not made, and the call changes nothing.
  int fd = ::open(backing().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return;
  if (::write(fd, text.data(), text.size()) < 0) {
  }
  ::close(fd);
}

}  // namespace boardsim

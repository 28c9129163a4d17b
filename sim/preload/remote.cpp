// SPDX-License-Identifier: MIT
#include "remote.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "errno_guard.hpp"
#include "fd_table.hpp"
#include "real.hpp"

namespace boardsim::preload {
namespace {

using proto::Msg;

uint32_t wire_flags(int flags) {
  uint32_t w = 0;
  // The access mode is a field to compare, not a set of bits to test: O_RDONLY is 0 and O_RDWR is
  // a value of its own, which sets both wire bits.
  int acc = flags & O_ACCMODE;
  if (acc == O_RDONLY || acc == O_RDWR) w |= proto::o_read;
  if (acc == O_WRONLY || acc == O_RDWR) w |= proto::o_write;
  if (flags & O_CREAT) w |= proto::o_creat;
  if (flags & O_EXCL) w |= proto::o_excl;
  if (flags & O_TRUNC) w |= proto::o_trunc;
  if (flags & O_APPEND) w |= proto::o_append;
  if (flags & O_NONBLOCK) w |= proto::o_nonblock;
  if (flags & O_DIRECTORY) w |= proto::o_directory;
  if (flags & O_NOFOLLOW) w |= proto::o_nofollow;
  if (flags & O_CLOEXEC) w |= proto::o_cloexec;
  if (flags & O_NOCTTY) w |= proto::o_noctty;
#ifdef O_PATH
  if ((flags & O_PATH) == O_PATH) w |= proto::o_path;
#endif
  return w;
}

}  // namespace

int fail(int64_t result) {
  // The board sends errors as negative errno values, so -ENOENT sets ENOENT. Zero or a positive
  // value carries no error number and becomes EIO.
  errno = result < 0 ? int(-result) : EIO;
  return -1;
}

bool stale(const Handle &h) {
  if (h.current) return false;
  errno = EIO;  // the board that handed it out is gone
  return true;
}

// A blocking call that the device answered with EAGAIN waits here, outside the connection's
// lock, until the board marks the descriptor readable.
bool wait_readable(int fd) {
  // The flag is read from the descriptor at each wait, so a later change through fcntl counts.
  int flags = REAL(fcntl)(fd, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK)) {
    errno = EAGAIN;
    return false;
  }
  pollfd p{fd, POLLIN, 0};
  // There is no time limit. A signal ends the wait with poll's own EINTR, which the caller passes
  // on.
  if (poll(&p, 1, -1) < 0) return false;
  // Woken by an error or hang-up alone: there is nothing to read, and asking again would only
  // loop.
  if (!(p.revents & POLLIN)) {
    errno = EIO;
    return false;
  }
  return true;
}

namespace {

StatPatch read_patch(Call &c) {
  StatPatch p;
  if (c.result() != 0) return p;
  proto::Reader &r = c.extras();
  p.mode = r.u32();
  p.rdev_major = r.u32();
  p.rdev_minor = r.u32();
  p.size = r.i64();
  p.dev = r.u64();
  p.ino = r.u64();
  // A reply that ends early would leave some fields wrong; mode 0 makes apply() ignore the whole
  // patch.
  if (!r.ok()) p.mode = 0;
  return p;
}

}  // namespace

int open_on_board(const Target &t, int flags, mode_t mode) {
  int fd;
  uint64_t file;
  char kind;
  // Taken before the request: if something is removed while it runs, the number kept with the
  // handle is already out of date, and board_lseek waits for an answer instead of skipping it.
  uint32_t alive = removals();
  {
    Call c(Msg::open);
    c.out().u32(wire_flags(flags));
    c.out().str(t.path);
    c.cloexec(flags & O_CLOEXEC);
    if (!c.run()) return -1;
    if (c.result() < 0) return fail(c.result());
    proto::Reader &r = c.extras();
    if (r.u32() != proto::open_object) {
      // A directory is opened from the backing tree. O_CREAT is taken off so that this open cannot
      // create a file there.
      int dir = REAL(open)(t.backing, flags & ~O_CREAT, mode);
      fd_table::set_host(dir);
      return dir;
    }
    file = r.u64();
    // Read only to step over this field; the kind comes after it.
    r.bytes();
    kind = char(r.u8());
    fd = c.take_fd();
    // Kind 0 stands for a reply that was cut short or named no known object. Such a descriptor is
    // not recorded from this reply.
    if (!r.ok() || !proto::is_object(kind)) kind = 0;
  }
  if (fd < 0) return fail(-EIO);
  if (kind)
    note_handed_out(fd, file, kind, alive);
  else
    fd_table::forget(fd);  // learnt from its name on first use
  // The flag must be on the descriptor itself, since wait_readable looks for it there.
  if (flags & O_NONBLOCK) REAL(fcntl)(fd, F_SETFL, O_NONBLOCK);
  return fd;
}

ssize_t board_read(int fd, const Handle &h, void *buf, size_t count, const int64_t *offset) {
  if (stale(h)) return -1;
  // Asks again after each wait: readable is only a hint, and another reader may have taken the
  // data first.
  for (;;) {
    int64_t r;
    {
      // The inner block ends the Call before wait_readable, so other threads can use the
      // connection during the wait.
      Call c(Msg::read);
      c.out().u64(h.file);
      // A larger count gives a short read, which read() allows.
      c.out().u32(uint32_t(std::min(count, proto::max_data)));
      c.out().u8(offset != nullptr);
      // The offset field is always sent, with 0 as filler, so the layout stays the same; the byte
      // before it says whether it counts.
      c.out().u64(offset ? uint64_t(*offset) : 0);
      if (!c.run(fd)) return -1;
      r = c.result();
      if (r >= 0) {
        // The smallest of the three keeps the copy inside both the reply and the caller's buffer,
        // whatever length the result claims.
        r = int64_t(std::min({size_t(r), c.data().size(), count}));
        std::memcpy(buf, c.data().data(), size_t(r));
      }
    }
    if (r == -EAGAIN) {
      if (!wait_readable(fd)) return -1;
      continue;
    }
    return r < 0 ? fail(r) : ssize_t(r);
  }
}

ssize_t board_write(int fd, const Handle &h, const void *buf, size_t count, const int64_t *offset) {
  if (stale(h)) return -1;
  // One request with no retry: unlike board_read, EAGAIN goes straight back to the caller.
  Call c(Msg::write);
  c.out().u64(h.file);
  c.out().u8(offset != nullptr);
  c.out().u64(offset ? uint64_t(*offset) : 0);
  c.out().bytes(buf, std::min(count, proto::max_data));
  if (!c.run(fd)) return -1;
  return c.result() < 0 ? fail(c.result()) : ssize_t(c.result());
}

int64_t board_lseek(int fd, const Handle &h, int64_t offset, int whence) {
  if (stale(h)) return -1;
  // Only an absolute seek to a non-negative offset has a result known beforehand: the offset
  // itself.
  bool simple = h.kind == proto::mode_seekable && whence == SEEK_SET && offset >= 0;
  // 0 switches off both the shortcut and the recording after a successful request.
  uint32_t alive = simple ? removals() : 0;
  // The node was there at the last request, and nothing was removed since: the seek cannot
  // fail, so it goes ahead of the next request instead of waiting for its own answer.
  if (alive && alive == h.alive && send_seek(fd, offset)) return offset;
  Call c(Msg::lseek);
  c.out().u64(h.file);
  c.out().i64(offset);
  c.out().u32(uint32_t(whence));
  if (!c.run(fd)) return -1;
  if (c.result() < 0) return fail(c.result());
  // Stores the count from before the request, so the next simple seek can take the shortcut as
  // long as nothing has been removed.
  if (alive) fd_table::set_alive(fd, alive);
  return c.result();
}

int board_ioctl(int fd, const Handle &h, unsigned int request, uint64_t argument) {
  if (stale(h)) return -1;
  Call c(Msg::ioctl);
  c.out().u64(h.file);
  c.out().u32(request);
  c.out().u64(argument);
  if (!c.run(fd)) return -1;
  return c.result() < 0 ? fail(c.result()) : int(c.result());
}

void board_fasync(int fd, const Handle &h, bool on) {
  if (!h.current) return;
  // The wrapped call has its own result, so errno from this side request must not reach the
  // program.
  ErrnoGuard keep;
  Call c(Msg::fasync);
  c.out().u64(h.file);
  c.out().u8(on);
  c.run(fd);
}

void board_settle(const Handle &h) {
  if (!h.current) return;
  ErrnoGuard keep;
  Call c(Msg::close);
  c.out().u64(h.file);
  // No descriptor is passed: it is closed by now, and its number may already belong to another
  // file.
  c.run();
}

void board_raw(int fd, const Handle &h, bool readable) {
  if (!h.current) return;
  ErrnoGuard keep;
  Call c(Msg::raw);
  c.out().u64(h.file);
  c.out().u8(readable);
  c.run(fd);
}

int board_socket(int family, int type, int protocol) {
  // Linux packs these two flags into the type argument. They travel in a field of their own, so
  // the board sees the bare socket type.
  int flags = type & (SOCK_NONBLOCK | SOCK_CLOEXEC);
  Call c(Msg::socket);
  c.out().i32(family);
  c.out().i32(type & ~(SOCK_NONBLOCK | SOCK_CLOEXEC));
  c.out().i32(protocol);
  c.out().u32(((flags & SOCK_NONBLOCK) ? uint32_t(proto::o_nonblock) : 0u) |
              ((flags & SOCK_CLOEXEC) ? uint32_t(proto::o_cloexec) : 0u));
  c.cloexec(flags & SOCK_CLOEXEC);
  if (!c.run()) return -1;
  if (c.result() < 0) return fail(c.result());
  int fd = c.take_fd();
  if (fd < 0) return fail(-EIO);
  fd_table::forget(fd);
  if (flags & SOCK_NONBLOCK) REAL(fcntl)(fd, F_SETFL, O_NONBLOCK);
  return fd;
}

int board_bind(int fd, const Handle &h, const void *address, size_t len) {
  if (stale(h)) return -1;
  if (!address && len) return fail(-EFAULT);
  Call c(Msg::bind);
  c.out().u64(h.file);
  c.out().bytes(address, std::min(len, size_t(256)));
  if (!c.run(fd)) return -1;
  return c.result() < 0 ? fail(c.result()) : int(c.result());
}

// Looks the object up by the inode of its placeholder file. A failure yields an empty patch, which
// leaves the stat result as it was, and errno is kept.
StatPatch board_patch(uint64_t backing_inode) {
  ErrnoGuard keep;
  Call c(Msg::patch);
  c.out().u64(backing_inode);
  if (!c.run()) return {};
  return read_patch(c);
}

StatPatch board_fstat(const Handle &h) {
  // With its board gone, the descriptor keeps the stat result the host gave.
  if (!h.current) return {};
  ErrnoGuard keep;
  Call c(Msg::fstat);
  c.out().u64(h.file);
  if (!c.run()) return {};
  return read_patch(c);
}

}  // namespace boardsim::preload

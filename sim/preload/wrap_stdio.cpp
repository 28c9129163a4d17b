// SPDX-License-Identifier: MIT
// stdio on platform paths. glibc's fopen does not call open, and its streams read and write
// with internal calls that no wrapper sees, so a stream on a board object is a fopencookie
// stream whose callbacks go through the interposed read, write, lseek and close: errors stay
// synchronous (a refused store fails the fflush or fclose that made it). fileno() of such a
// stream gives the handed-out descriptor, so a library may ioctl what it fopened.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "fd_table.hpp"
#include "real.hpp"
#include "remote.hpp"
#include "wrap.hpp"

using namespace boardsim::preload;

namespace {

// Cookie streams by FILE *, for fileno. A fixed table: no allocation, nothing to re-lock
// after fork. A stream beyond its size still works but fileno() gives -1.
struct Stream {
  std::atomic<FILE *> file{nullptr};
  std::atomic<int> fd{-1};
};
Stream g_streams[64];

struct Cookie {
  int fd;
  int slot;  // in g_streams, -1 if the table was full
};

bool parse_mode(const char *mode, int &flags) {
  if (!mode) return false;
  switch (mode[0]) {
    case 'r': flags = O_RDONLY; break;
    case 'w': flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case 'a': flags = O_WRONLY | O_CREAT | O_APPEND; break;
    default: return false;
  }
  for (const char *p = mode + 1; *p && *p != ','; ++p) {
    if (*p == '+')
      flags = (flags & ~O_ACCMODE) | O_RDWR;
    else if (*p == 'e')
      flags |= O_CLOEXEC;
    else if (*p == 'x')
      flags |= O_EXCL;
  }
  return true;
}

ssize_t cookie_read(void *c, char *buf, size_t size) {
  return read(static_cast<Cookie *>(c)->fd, buf, size);
}

// A short store is followed by the rest, as stdio does on a descriptor.
ssize_t cookie_write(void *c, const char *buf, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(static_cast<Cookie *>(c)->fd, buf + done, size - done);
    if (n <= 0) return done ? ssize_t(done) : -1;
    done += size_t(n);
  }
  return ssize_t(done);
}

int cookie_seek(void *c, off64_t *pos, int whence) {
  off64_t r = lseek64(static_cast<Cookie *>(c)->fd, *pos, whence);
  if (r < 0) return -1;
  *pos = r;
  return 0;
}

int cookie_close(void *c) {
  auto *cookie = static_cast<Cookie *>(c);
  if (cookie->slot >= 0) g_streams[cookie->slot].file.store(nullptr);
  int r = close(cookie->fd);
  free(cookie);
  return r;
}

// A stream over a descriptor: a cookie stream for a board object, a plain one otherwise.
FILE *stream_over(int fd, const char *mode) {
  Handle h;
  if (!identify(fd, h) || !boardsim::proto::is_object(h.kind)) return REAL(fdopen)(fd, mode);
  auto *cookie = static_cast<Cookie *>(malloc(sizeof(Cookie)));
  if (!cookie) {
    errno = ENOMEM;
    return nullptr;
  }
  cookie->fd = fd;
  cookie->slot = -1;
  FILE *f = fopencookie(cookie, mode, {cookie_read, cookie_write, cookie_seek, cookie_close});
  if (!f) {
    free(cookie);
    return nullptr;
  }
  for (int i = 0; i < int(std::size(g_streams)); ++i) {
    FILE *none = nullptr;
    if (g_streams[i].file.compare_exchange_strong(none, f)) {
      g_streams[i].fd.store(fd);
      cookie->slot = i;
      break;
    }
  }
  return f;
}

template <class Host>
FILE *fopen_common(const char *path, const char *mode, Host host) {
  Target t;
  switch (route(AT_FDCWD, path, t)) {
    case Route::host: return host();
    case Route::fail: return nullptr;
    case Route::board: break;
  }
  int flags;
  if (!parse_mode(mode, flags)) {
    errno = EINVAL;
    return nullptr;
  }
  int fd = open_on_board(t, flags, 0666);
  if (fd < 0) return nullptr;
  FILE *f = stream_over(fd, mode);
  if (!f) {
    int e = errno;
    close(fd);
    errno = e;
  }
  return f;
}

// freopen must keep the caller's FILE, which a cookie stream cannot take over. The stream is
// reopened on /dev/null and the board's descriptor put in its place; stdio then reads and
// writes that descriptor directly, and the board serves it raw: a read gets what the object
// showed at this moment, each write is a store whose errors are not reported to the caller.
template <class Host>
FILE *freopen_common(const char *path, const char *mode, FILE *stream, Host host) {
  Target t;
  Route r = path ? route(AT_FDCWD, path, t) : Route::host;
  if (r == Route::host) return host();
  int flags;
  if (r == Route::fail || !parse_mode(mode, flags)) {
    int e = r == Route::fail ? errno : EINVAL;
    fclose(stream);
    errno = e;
    return nullptr;
  }
  int fd = open_on_board(t, flags, 0666);
  Handle h;
  if (fd < 0 || !identify(fd, h)) {
    int e = errno;
    if (fd >= 0) REAL(close)(fd);
    if (fd >= 0) return REAL(freopen)(t.backing, mode, stream);
    fclose(stream);
    errno = e;
    return nullptr;
  }
  FILE *f = REAL(freopen)("/dev/null", mode, stream);
  if (!f) {
    int e = errno;
    close(fd);
    errno = e;
    return nullptr;
  }
  int target = REAL(fileno)(f);
  REAL(dup3)(fd, target, (flags & O_CLOEXEC) ? O_CLOEXEC : 0);
  fd_table::copy(fd, target);
  REAL(close)(fd);
  fd_table::forget(fd);
  board_raw(target, h, (flags & O_ACCMODE) != O_WRONLY);
  return f;
}

}  // namespace

WRAP FILE *fopen(const char *path, const char *mode) {
  return fopen_common(path, mode, [&] { return REAL(fopen)(path, mode); });
}

WRAP FILE *fopen64(const char *path, const char *mode) {
  return fopen_common(path, mode, [&] { return REAL(fopen64)(path, mode); });
}

WRAP FILE *freopen(const char *path, const char *mode, FILE *stream) {
  return freopen_common(path, mode, stream, [&] { return REAL(freopen)(path, mode, stream); });
}

WRAP FILE *freopen64(const char *path, const char *mode, FILE *stream) {
  return freopen_common(path, mode, stream, [&] { return REAL(freopen64)(path, mode, stream); });
}

WRAP FILE *fdopen(int fd, const char *mode) __THROW { return stream_over(fd, mode); }

WRAP int fileno(FILE *f) __THROW {
  for (Stream &s : g_streams)
    if (f && s.file.load() == f) return s.fd.load();
  return REAL(fileno)(f);
}

WRAP int fileno_unlocked(FILE *f) __THROW { return fileno(f); }

// glibc closes a stream's descriptor inside libc: the table forgets the number, and a board's
// descriptor under a plain stream (fdopen of a native one, freopen) is settled.
WRAP int fclose(FILE *f) {
  int fd = f ? REAL(fileno)(f) : -1;
  Handle h;
  bool ours = fd >= 0 && identify(fd, h);
  int r = REAL(fclose)(f);
  if (fd >= 0) fd_table::forget(fd);
  if (ours) board_settle(h);
  return r;
}

// SPDX-License-Identifier: MIT
// tcsetattr and tcgetattr on a serial line of the board. Its descriptors are pty slaves, which
// force CS8 and clear PARENB; a UART keeps what the caller set. So the board is told the
// character size and parity each tcsetattr asked for (the line runs at them), and tcgetattr
// shows them again. Other terminals are left alone.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "client.hpp"
#include "errno_guard.hpp"
#include "real.hpp"
#include "wrap.hpp"

using namespace boardsim::preload;

namespace {

constexpr int pts_path_max = 64;

// The pty slave a descriptor is open on ("/dev/pts/N"), or false.
bool pty_slave(int fd, char *path) {
  char link[40];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = REAL(readlink)(link, path, pts_path_max - 1);
  if (n <= 0) return false;
  path[n] = 0;
  return std::strncmp(path, "/dev/pts/", 9) == 0;
}

// The line's character size and parity after an optional change; false for a terminal that
// is not the board's.
bool line_format(int fd, const termios *set, int &bits, bool &parity) {
  if (mode() != Mode::active) return false;
  ErrnoGuard keep;
  char path[pts_path_max];
  if (!pty_slave(fd, path)) return false;
  static constexpr struct {
    tcflag_t size;
    int bits;
  } sizes[] = {{CS5, 5}, {CS6, 6}, {CS7, 7}, {CS8, 8}};
  int asked = 8;
  if (set)
    for (const auto &s : sizes)
      if ((set->c_cflag & CSIZE) == s.size) asked = s.bits;
  Call c(boardsim::proto::Msg::termios);
  c.out().str(path);
  c.out().u8(set != nullptr);
  c.out().u8(uint8_t(asked));
  c.out().u8(set && (set->c_cflag & PARENB));
  if (!c.run() || c.result() != 0) return false;
  bits = c.extras().u8();
  parity = c.extras().u8();
  return c.extras().ok();
}

void show_format(termios *t, int bits, bool parity) {
  static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
  if (bits < 5 || bits > 8) return;
  t->c_cflag = (t->c_cflag & ~(CSIZE | PARENB)) | sizes[bits - 5] | (parity ? PARENB : 0);
}

}  // namespace

WRAP int tcsetattr(int fd, int when, const struct termios *t) __THROW {
  int r = REAL(tcsetattr)(fd, when, t);
  int bits;
  bool parity;
  if (r == 0 && t) line_format(fd, t, bits, parity);
  return r;
}

WRAP int tcgetattr(int fd, struct termios *t) __THROW {
  int r = REAL(tcgetattr)(fd, t);
  int bits;
  bool parity;
  if (r == 0 && line_format(fd, nullptr, bits, parity)) show_format(t, bits, parity);
  return r;
}

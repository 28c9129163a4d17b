// SPDX-License-Identifier: MIT
// The standard Linux watchdog: armed once with a 60 s timeout, fed by one-byte writes.
#include "qzlib.h"

#include "devapi.h"
#include "lazy_setup.h"

#include <fcntl.h>
#include <linux/watchdog.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

dog_ctl_t g_Dog_t = {-1, 0};

namespace {

constexpr const char *kWatchdogPath = "/dev/watchdog";
constexpr int kTimeoutSeconds = 60;

constexpr unsigned int kSetTimeout = 0xC0045706u;
static_assert(kSetTimeout == WDIOC_SETTIMEOUT, "read-write, type 'W', number 6, an int");

// Opening started the watchdog. Unless this process armed it before, the magic close stops it
// again, so that a failed arm neither resets the board later nor keeps a single-opener device
// busy for the retry. An armed descriptor stays in charge: its timer must not be stopped.
void release_unarmed(int fd) {
  if (g_Dog_t.init_flag == 0) {
    (void)!write(fd, "V", 1);
  }
  close(fd);
}

}  // namespace

int kavri_watchdog_init(void) {
  qzlib::ensure_setup();
  const int fd = open(kWatchdogPath, O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    std::printf("Failed to open %s \n", kWatchdogPath);
    return -1;
  }
  // The driver may round the timeout; it writes the one in effect back.
  int timeout = kTimeoutSeconds;
  if (ioctl(fd, kSetTimeout, &timeout) < 0) {
    std::printf("Failed to set watchdog timeout\n");
    release_unarmed(fd);
    return -1;
  }
  g_Dog_t.fd_dev = fd;
  g_Dog_t.init_flag = 1;
  return timeout;
}

int kavri_watchdog_keep_alive(void) {
  qzlib::ensure_setup();
  if (g_Dog_t.init_flag == 0) {
    return -1;
  }
  const char feed = 0;
  return write(g_Dog_t.fd_dev, &feed, 1) == 1 ? 0 : -1;
}

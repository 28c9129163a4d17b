// SPDX-License-Identifier: MIT
// The board watchdog on "/dev/watchdog", driven with the board driver's own requests.
#include "devapi.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr const char *kWatchdogPath = "/dev/watchdog";
constexpr int kTimeoutSeconds = 8;

// No direction and no size in the request layout: type 0x20, numbers 1 to 4. The timeout
// travels as the argument value itself, not through a pointer.
constexpr unsigned int TI_WDT_FEED = 0x2001u;
constexpr unsigned int TI_WDT_START = 0x2002u;
constexpr unsigned int TI_WDT_STOP = 0x2003u;
constexpr unsigned int TI_WDT_SET_TIMEOUT = 0x2004u;

int wdt_fd = -1;
int ti_wdt_timeout = 0;

bool request(unsigned int code, unsigned long argument = 0) {
  return ioctl(wdt_fd, code, argument) >= 0;
}

}  // namespace

int kavri_watchdog_init(void) {
  // A descriptor kept from an earlier call (one that failed halfway, or a second init) is
  // used again: opening anew would leak it, and a driver that allows one opener would
  // refuse every retry.
  if (wdt_fd < 0) {
    wdt_fd = open(kWatchdogPath, O_RDWR);
    if (wdt_fd < 0) {
      return -1;
    }
  }
  // A failure leaves the device open in wdt_fd: kavri_watchdog_close still stops it.
  if (!request(TI_WDT_STOP)) {
    return -1;
  }
  ti_wdt_timeout = kTimeoutSeconds;
  if (!request(TI_WDT_SET_TIMEOUT, static_cast<unsigned long>(ti_wdt_timeout))) {
    return -1;
  }
  if (!request(TI_WDT_START)) {
    return -1;
  }
  return ti_wdt_timeout;
}

int kavri_watchdog_keep_alive(void) { return request(TI_WDT_FEED) ? 0 : -1; }

int kavri_watchdog_close(int handle) {
  if (handle != 0 || !request(TI_WDT_STOP)) {
    return -1;
  }
  close(wdt_fd);
  wdt_fd = -1;
  return 0;
}

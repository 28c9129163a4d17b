// SPDX-License-Identifier: MIT
// Hardware watchdog: discovery through "/sys/class/watchdog" and the Linux watchdog device API.
#include "kelvar-watchdog.h"

#include "scoped-lock.h"
#include "uevent.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <error.h>
#include <fcntl.h>
#include <linux/watchdog.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Request codes of the watchdog API, the same on every architecture (the argument is an int).
constexpr unsigned long wdioc_setoptions = 0x80045704u;
constexpr unsigned long wdioc_settimeout = 0xC0045706u;
constexpr unsigned long wdioc_gettimeout = 0x80045707u;
constexpr int wdios_disablecard = 1;
static_assert(wdioc_setoptions == WDIOC_SETOPTIONS && wdioc_settimeout == WDIOC_SETTIMEOUT &&
              wdioc_gettimeout == WDIOC_GETTIMEOUT && wdios_disablecard == WDIOS_DISABLECARD);

constexpr char class_dir[] = "/sys/class/watchdog/";
constexpr std::size_t uevent_size = 4096;
constexpr char kick[] = "kick";
constexpr int ruv_failure = -11;

struct wdt_record {
  int fd;  // the watchdog descriptor, -1 while closed
  pthread_mutex_t lock;
};

wdt_record g_wdt = {-1, PTHREAD_MUTEX_INITIALIZER};

// Reports a failure in error_at_line's form and ends the process with status 255. Called with
// g_wdt.lock held, which is given up first so that the application's exit handlers may still
// reach the watchdog.
[[noreturn]] __attribute__((format(printf, 4, 5))) void wdt_fatal(const char *where,
                                                                  unsigned int number, int errnum,
                                                                  const char *format, ...) {
  char message[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  pthread_mutex_unlock(&g_wdt.lock);
  error_at_line(255, errnum, where, number, "%s", message);
  std::exit(255);  // error_at_line returns only when error_one_per_line drops a repeated report
}

int is_symlink(const dirent *entry) { return entry->d_type == DT_LNK; }

// The device path of the first watchdog in sysfs, by name, as its uevent file names it. Every
// failure is fatal. The result is the caller's to free.
char *find_wdt_chardev() {
  dirent **entries = nullptr;
  int count = scandir(class_dir, &entries, is_symlink, alphasort);
  if (count <= 0)
    wdt_fatal("find_wdt_chardev", 72, count < 0 ? errno : 0, "can not find watchdog device");

  char *uevent_path = nullptr;
  if (asprintf(&uevent_path, "%s%s/uevent", class_dir, entries[0]->d_name) < 0)
    wdt_fatal("find_wdt_chardev", 84, errno, "out of memory");
  int fd = open(uevent_path, O_RDWR);
  if (fd < 0) wdt_fatal("find_wdt_chardev", 96, errno, "Can not open file '%s'", uevent_path);

  // One byte more than is read, so the text always ends.
  char *text = static_cast<char *>(std::calloc(uevent_size + 1, 1));
  if (text == nullptr) wdt_fatal("find_wdt_chardev", 104, errno, "out of memory");
  if (read(fd, text, uevent_size) < 0)
    wdt_fatal("find_wdt_chardev", 111, errno, "Failed to read uevent file");
  std::string_view name;
  if (!vorq::uevent_devname(text, &name))
    wdt_fatal("find_wdt_chardev", 118, 0, "Failed to find DEVNAME");
  char *device = nullptr;
  if (asprintf(&device, "/dev/%.*s", static_cast<int>(name.size()), name.data()) < 0)
    wdt_fatal("find_wdt_chardev", 133, errno, "out of memory");

  close(fd);
  std::free(text);
  std::free(uevent_path);
  for (int i = 0; i < count; ++i) std::free(entries[i]);
  std::free(entries);
  return device;
}

// The watchdog descriptor, found and opened on first use; -1 when the device cannot be opened.
// Called with g_wdt.lock held.
int wdt_open() {
  if (g_wdt.fd >= 0) return g_wdt.fd;
  char *device = find_wdt_chardev();
  // Not inherited by programs the application starts: the device takes one opener, so a copy
  // held by such a child would make the reopen after a disable fail (EBUSY), which is fatal.
  g_wdt.fd = open(device, O_RDWR | O_CLOEXEC);
  int saved = errno;  // for the caller's report
  std::free(device);
  errno = saved;
  return g_wdt.fd;
}

}  // namespace

int vorq_watchdog_settimeout(int seconds) {
  vorq::scoped_lock hold(g_wdt.lock);
  int fd = wdt_open();
  if (fd < 0) wdt_fatal("vorq_watchdog_settimeout", 240, errno, "Failed to open watchdog");
  if (ioctl(fd, wdioc_settimeout, &seconds) < 0)
    wdt_fatal("vorq_watchdog_settimeout", 247, errno, "Failed to setup timeout of the watchdog");
  return 0;
}

int vorq_watchdog_enable(int seconds) {
  if (seconds == 0) {
    errno = EINVAL;
    return -1;
  }
  return vorq_watchdog_settimeout(seconds);
}

int vorq_watchdog_gettimeout(int *seconds) {
  if (seconds == nullptr) {
    errno = EINVAL;
    return -1;
  }
  vorq::scoped_lock hold(g_wdt.lock);
  int fd = wdt_open();
  if (fd < 0) wdt_fatal("vorq_watchdog_gettimeout", 274, errno, "Failed to open watchdog");
  if (ioctl(fd, wdioc_gettimeout, seconds) < 0)
    wdt_fatal("vorq_watchdog_gettimeout", 281, errno, "Failed to setup timeout of the watchdog");
  return 0;
}

int vorq_watchdog_kick(void) {
  vorq::scoped_lock hold(g_wdt.lock);
  int fd = wdt_open();
  if (fd < 0) wdt_fatal("vorq_watchdog_kick", 302, errno, "Failed to open watchdog");
  ssize_t put = write(fd, kick, sizeof kick - 1);
  if (put != static_cast<ssize_t>(sizeof kick - 1))
    wdt_fatal("vorq_watchdog_kick", 308, put < 0 ? errno : 0, "Failed to kick the watchdog");
  return 0;
}

int vorq_watchdog_disable(int) {
  vorq::scoped_lock hold(g_wdt.lock);
  int fd = wdt_open();
  if (fd < 0) return 0;  // nothing to stop when the device cannot be opened
  int options = wdios_disablecard;
  if (ioctl(fd, wdioc_setoptions, &options) < 0)
    wdt_fatal("vorq_watchdog_disable", 216, errno, "Failed to stop the watchdog");
  close(fd);
  g_wdt.fd = -1;
  return 0;
}

int RUV_WdtEnable(void) { return vorq_watchdog_settimeout(60) != 0 ? -1 : 0; }

int RUV_WdtDisable(void) { return vorq_watchdog_disable(0) != 0 ? -1 : 0; }

int RUV_WdtSetTime(int seconds) { return vorq_watchdog_settimeout(seconds) != 0 ? ruv_failure : 0; }

int RUV_WdtFeed(void) { return vorq_watchdog_kick() != 0 ? ruv_failure : 0; }

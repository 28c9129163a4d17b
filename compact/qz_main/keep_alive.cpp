// SPDX-License-Identifier: MIT
// The watchdog of "/dev/qzio", fed by a thread of the library for as long as the application
// keeps resetting keep_count: ten half-second ticks without a reset end the thread for good, and
// the driver's watchdog then resets the board.
#include "qz_main.h"

#include "devapi.h"
#include "qzio.h"

#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

int32_t keep_count = 0;
pthread_t tid;

namespace {

constexpr int32_t kTicksAllowed = 10;
constexpr long kTickNanoseconds = 500'000'000;
constexpr time_t kEnableDelaySeconds = 3;
// What the application has between two keep-alives, the result of a successful init.
constexpr int kKeepAliveWindowSeconds = 5;

static_assert(std::atomic_ref<int32_t>::is_always_lock_free);
static_assert(alignof(int32_t) >= std::atomic_ref<int32_t>::required_alignment);

std::atomic_ref<int32_t> counter() { return std::atomic_ref<int32_t>(keep_count); }

// Whether a keep-alive thread is running, so that init never starts a second one.
std::atomic<bool> feeding{false};

void sleep_for(time_t seconds, long nanoseconds) {
  timespec left = {seconds, nanoseconds};
  while (nanosleep(&left, &left) < 0 && errno == EINTR) {
  }
}

// The enable request on a descriptor of its own; true when the driver accepted it.
bool enable_watchdog() {
  const int fd = QZ_OpenDevice();
  if (fd < 0) {
    return false;
  }
  const bool enabled = ioctl(fd, qzio::QZIO_WDT_ENABLE, static_cast<void *>(nullptr)) >= 0;
  close(fd);
  return enabled;
}

}  // namespace

void *th_keep_alive(void *) {
  const int fd = QZ_OpenDevice();
  while (counter().load() < kTicksAllowed) {
    if (fd >= 0) {
      // A missed feed shows as the board's reset; there is nobody here to tell.
      (void)ioctl(fd, qzio::QZIO_WDT_FEED, static_cast<void *>(nullptr));
    }
    counter().fetch_add(1);
    sleep_for(0, kTickNanoseconds);
  }
  if (fd >= 0) {
    close(fd);
  }
  feeding.store(false);
  return nullptr;
}

int kavri_watchdog_init(void) {
  if (!feeding.exchange(true)) {
    // A thread that ended left the count at its limit; the new one starts afresh.
    counter().store(0);
    if (pthread_create(&tid, nullptr, th_keep_alive, nullptr) != 0) {
      feeding.store(false);
      return -1;
    }
  }
  sleep_for(kEnableDelaySeconds, 0);
  return enable_watchdog() ? kKeepAliveWindowSeconds : -1;
}

int kavri_watchdog_keep_alive(void) {
  counter().store(0);
  return feeding.load() ? 0 : -1;
}

// SPDX-License-Identifier: MIT
// libqz_arm, ioctl build: the keep-alive thread on the qzio board, in real time. The thread
// feeds every 0.5 s and ends after ten ticks without a keep-alive; the driver's watchdog
// (3 s) then resets the board. Waits are asserted with room for a loaded machine: lower bounds
// where the library sleeps, generous upper bounds where the test waits for it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "boardsim.hpp"
#include "drivers/platform/qzio_device.hpp"
#include "devapi.h"
#include "qz_main.h"

namespace {

using namespace boardsim;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string qzio = "/dev/qzio";

int count() { return __atomic_load_n(&keep_count, __ATOMIC_SEQ_CST); }

class KeepAlive : public ::testing::Test {
 protected:
  WatchdogState watchdog() { return board.device<QzioDevice>(qzio).watchdog(); }
  size_t feeds() { return board.events().only("ioctl").on(qzio).size() - enables(); }
  size_t enables() {
    size_t n = 0;
    for (const Event &e : board.events().only("ioctl")) n += e.request == QzioDevice::wdt_enable;
    return n;
  }
  // Starts the thread and enables the watchdog; returns when init does.
  void init() {
    const auto start = Clock::now();
    ASSERT_EQ(kavri_watchdog_init(), 5);
    EXPECT_GE(Clock::now() - start, 3s);
    ASSERT_TRUE(watchdog().running);
  }
  TestBoard board{"qzio"};
};

TEST_F(KeepAlive, InitFeedsFromTheStartAndEnablesAfterThreeSeconds) {
  init();
  const EventLog log = board.events();
  // The thread's own descriptor, fed before the enable; the enable on a descriptor of its own.
  EXPECT_TRUE(in_order(
      log, {opened(qzio), ioctl_on(qzio, QzioDevice::wdt_feed).with_argument(0).returns(0),
            ioctl_on(qzio, QzioDevice::wdt_feed), opened(qzio),
            ioctl_on(qzio, QzioDevice::wdt_enable).with_argument(0).returns(0), closed(qzio)}));
  EXPECT_GE(feeds(), 4u);                 // about six in the three seconds
  EXPECT_EQ(log.left_open().size(), 1u);  // the thread's
}

// Counted from the call of init: its own three seconds are part of the first interval.
TEST_F(KeepAlive, KeepAliveEveryFourSecondsKeepsTheThreadFeeding) {
  const auto start = Clock::now();
  init();
  for (int i = 1; i <= 4; ++i) {
    std::this_thread::sleep_until(start + i * 4s);
    EXPECT_EQ(kavri_watchdog_keep_alive(), 0) << i;
    EXPECT_LE(count(), 1);  // the thread may have ticked since
  }
  const size_t fed = feeds();
  std::this_thread::sleep_for(2s);
  EXPECT_GT(feeds(), fed);  // still feeding
  EXPECT_FALSE(watchdog().expired);
  EXPECT_TRUE(board.events().only("reset").empty());
  EXPECT_GE(watchdog().keepalives, 20);  // about 36 in 18 s
}

TEST_F(KeepAlive, SixSecondsWithoutKeepAliveEndTheThreadForGood) {
  init();
  ASSERT_EQ(kavri_watchdog_keep_alive(), 0);
  std::this_thread::sleep_for(6s);
  // Ten ticks after the last keep-alive the thread ends and closes its descriptor. Waiting
  // for that, not calling keep-alive, keeps a late thread from being kept alive by the test.
  EXPECT_TRUE(wait_until([&] { return board.events().left_open().empty(); }, 5s));
  EXPECT_GE(count(), 10);
  EXPECT_TRUE(wait_until([] { return kavri_watchdog_keep_alive() == -1; }, 1s));
  const size_t fed = feeds();

  // Nothing feeds any more: the driver resets the board, and keep-alives change nothing.
  EXPECT_TRUE(wait_until([&] { return watchdog().expired; }, 10s));
  EXPECT_TRUE(board.saw({reset_of(qzio)}));
  EXPECT_EQ(kavri_watchdog_keep_alive(), -1);
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(feeds(), fed);
  EXPECT_EQ(count(), 0);
}

TEST_F(KeepAlive, InitFailsWhenTheEnableIsRefused) {
  board.fail_next_ioctl(qzio, QzioDevice::wdt_enable, EIO);
  EXPECT_EQ(kavri_watchdog_init(), -1);
  EXPECT_FALSE(watchdog().running);
  EXPECT_EQ(kavri_watchdog_keep_alive(), 0);  // the thread feeds on
  // A second init starts no second thread: it enables, with the one that feeds.
  EXPECT_EQ(kavri_watchdog_init(), 5);
  size_t threads = 0;
  for (const Event &e : board.events().only("open")) threads += e.result >= 0;
  EXPECT_EQ(threads, 3u);  // the thread's, and one per enable
}

}  // namespace

// SPDX-License-Identifier: MIT
// A board watchdog with its own requests (0x2001 to 0x2004): start, feed, stop, timeout as
// the argument value, expiry.
#include <sys/ioctl.h>

#include "board_fixture.hpp"
#include "drivers/watchdog/ti_watchdog.hpp"

namespace boardsim::testing {
namespace {

using namespace std::chrono_literals;

// Gives each test a fresh "dido" board and a snapshot of the driver's state, so that the result of
// a request can be compared with its effect. The tests open the device, set a timeout with 0x2004,
// start it with 0x2002, then feed with 0x2001 or stop with 0x2003.
class TiWdt : public ::testing::Test {
 protected:
  WatchdogState state() { return board.device<TiWatchdog>("/dev/watchdog").state(); }
  TestBoard board{"dido"};
};

TEST_F(TiWdt, RequestsStartFeedStopAndSetTheTimeout) {
  int fd = open("/dev/watchdog", O_RDWR);
  ASSERT_GE(fd, 0);
  // The first descriptor is still open, and the device takes one opener at a time.
  EXPECT_EQ(open("/dev/watchdog", O_RDWR), -1);
  EXPECT_EQ(errno, EBUSY);
  EXPECT_FALSE(state().running);  // opening does not start it
  EXPECT_EQ(ioctl(fd, 0x2004, 8UL), 0);
  EXPECT_EQ(state().timeout, 8u);
  for (unsigned long bad : {0UL, 61UL}) {
    EXPECT_EQ(ioctl(fd, 0x2004, bad), -1);
    EXPECT_EQ(errno, EINVAL);
  }
  EXPECT_EQ(ioctl(fd, 0x2002, 0UL), 0);
  EXPECT_TRUE(state().running);
  EXPECT_EQ(ioctl(fd, 0x2001, 0UL), 0);
  EXPECT_EQ(state().keepalives, 1);
  EXPECT_EQ(ioctl(fd, 0x2003, 0UL), 0);
  EXPECT_FALSE(state().running);
  EXPECT_EQ(ioctl(fd, 0x2005, 0UL), -1);
  EXPECT_EQ(errno, ENOTTY);
  // Unlike a watchdog with the magic close, this one refuses the 'V' write, so stopping goes
  // through 0x2003.
  EXPECT_EQ(write(fd, "V", 1), -1);
  EXPECT_EQ(errno, EINVAL);
  // Started again because 0x2003 stopped it above; otherwise the check after close would prove
  // nothing.
  EXPECT_EQ(ioctl(fd, 0x2002, 0UL), 0);
  close(fd);
  EXPECT_TRUE(state().running);  // closing does not stop it
  EXPECT_TRUE(board.saw({ioctl_on("/dev/watchdog", 0x2004).with_argument(8).returns(0),
                         ioctl_on("/dev/watchdog", 0x2004).with_argument(61).fails(EINVAL)}));
}

TEST_F(TiWdt, SettingsLimitTheDriver) {
  ASSERT_EQ(board.set("watchdog.nowayout", "1"), "");
  ASSERT_EQ(board.set("watchdog.max_timeout", "5"), "");
  EXPECT_NE(board.set("watchdog.bogus", "1"), "");
  int fd = open("/dev/watchdog", O_RDWR);
  // 8 is accepted in the test above; here the maximum of 5 refuses it.
  EXPECT_EQ(ioctl(fd, 0x2004, 8UL), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(ioctl(fd, 0x2002, 0UL), 0);
  // With nowayout set, a running watchdog refuses to stop.
  EXPECT_EQ(ioctl(fd, 0x2003, 0UL), -1);
  EXPECT_EQ(errno, EBUSY);
  close(fd);
}

TEST_F(TiWdt, ExpiresWhenNotFedAndRecordsABoardReset) {
  int fd = open("/dev/watchdog", O_RDWR);
  ASSERT_EQ(ioctl(fd, 0x2004, 1UL), 0);
  ASSERT_EQ(ioctl(fd, 0x2002, 0UL), 0);
  // The timeout is one second; the ten seconds only bound the wait on a slow machine.
  EXPECT_TRUE(wait_until([&] { return state().expired; }, 10s));
  EXPECT_FALSE(state().running);
  EXPECT_TRUE(board.saw({reset_of("/dev/watchdog")}));
  close(fd);
}

}  // namespace
}  // namespace boardsim::testing

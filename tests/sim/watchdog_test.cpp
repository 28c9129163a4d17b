// SPDX-License-Identifier: MIT
// The standard watchdog device: requests, feeding, magic close, single opener, expiry.
#include <linux/watchdog.h>
#include <sys/ioctl.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "board_fixture.hpp"

namespace boardsim::testing {
namespace {

using namespace std::chrono_literals;

// Drives the simulated watchdog through ordinary open, write, ioctl and close calls on its device
// node, then compares two views of the result: the state the device reports and the steps the
// board recorded. GoogleTest builds a new fixture for each test, so the counters and options held
// by the board member start over each time.
class WatchdogTest : public ::testing::Test {
 protected:
  Watchdog &dog() { return board.watchdog(); }
  // Copies the current options, changes the copy and sets it back whole, so fields the callback
  // leaves alone keep their values. The parameter is a plain function pointer, so a lambda passed
  // here cannot capture anything.
  void configure(void (*change)(WatchdogOptions &)) {
    WatchdogOptions o = dog().options();
    change(o);
    dog().set_options(o);
  }
  TestBoard board{"qzlib"};
};

TEST_F(WatchdogTest, StandardSequence) {
  int fd = open("/dev/watchdog", O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int timeout = 60;
  // A request held in an int sign-extends on its way to ioctl.
  int request = int(WDIOC_SETTIMEOUT);
  ASSERT_EQ(ioctl(fd, request, &timeout), 0);
  EXPECT_EQ(timeout, 60);
  int got = 0;
  ASSERT_EQ(ioctl(fd, WDIOC_GETTIMEOUT, &got), 0);
  EXPECT_EQ(got, 60);
  watchdog_info info{};
  ASSERT_EQ(ioctl(fd, WDIOC_GETSUPPORT, &info), 0);
  EXPECT_EQ(info.options & (WDIOF_SETTIMEOUT | WDIOF_MAGICCLOSE),
            unsigned(WDIOF_SETTIMEOUT | WDIOF_MAGICCLOSE));
  // The length of 1 sends the literal's terminating NUL, which counts as a feed like any other
  // byte.
  EXPECT_EQ(write(fd, "", 1), 1);
  EXPECT_EQ(write(fd, "", 0), 0);  // no ping
  ASSERT_EQ(ioctl(fd, WDIOC_KEEPALIVE, 0), 0);
  WatchdogState s = dog().state();
  EXPECT_EQ(s.opens, 1);
  EXPECT_TRUE(s.running);
  // One from the one-byte write and one from WDIOC_KEEPALIVE; neither the open, the empty write
  // nor setting the timeout adds to it.
  EXPECT_EQ(s.keepalives, 2);
  EXPECT_EQ(s.timeout, 60u);
  // The request is expected in its 32-bit form, although the negative int reached ioctl as
  // 0xFFFFFFFFC0045706 where long has 64 bits.
  EXPECT_TRUE(board.saw({opened("/dev/watchdog"), ioctl_on("/dev/watchdog", 0xC0045706),
                         wrote("/dev/watchdog", std::string(1, '\0'))}));
}

TEST_F(WatchdogTest, ErrorsOfTheDevice) {
  int fd = open("/dev/watchdog", O_RDWR);
  ASSERT_GE(fd, 0);
  char c;
  EXPECT_EQ(read(fd, &c, 1), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(lseek(fd, 0, SEEK_SET), -1);
  EXPECT_EQ(errno, ESPIPE);
  EXPECT_EQ(ioctl(fd, 0x80045799u, &c), -1);
  EXPECT_EQ(errno, ENOTTY);
  int zero = 0;
  EXPECT_EQ(ioctl(fd, WDIOC_SETTIMEOUT, &zero), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(ioctl(fd, WDIOC_SETTIMEOUT, nullptr), -1);
  EXPECT_EQ(errno, EFAULT);
  // Takes effect on the descriptor that is already open. The 10 below is an acceptable timeout, so
  // the refusal can only come from this option.
  configure([](WatchdogOptions &o) { o.settimeout = false; });
  int t = 10;
  EXPECT_EQ(ioctl(fd, WDIOC_SETTIMEOUT, &t), -1);
  EXPECT_EQ(errno, EOPNOTSUPP);
  close(fd);
}

TEST_F(WatchdogTest, DriverRoundsTheTimeoutAndWritesBackWhatItSet) {
  configure([](WatchdogOptions &o) { o.granularity = 60; });
  int fd = open("/dev/watchdog", O_RDWR);
  int timeout = 45;
  ASSERT_EQ(ioctl(fd, WDIOC_SETTIMEOUT, &timeout), 0);
  // With a granularity of 60, the requested 45 becomes 60, and the caller's own variable is
  // overwritten with it.
  EXPECT_EQ(timeout, 60);
  EXPECT_EQ(dog().state().timeout, 60u);
  close(fd);
}

TEST_F(WatchdogTest, OneOpenerAtATimeUnlessTheDriverAllowsMore) {
  int first = open("/dev/watchdog", O_RDWR);
  ASSERT_GE(first, 0);
  EXPECT_EQ(open("/dev/watchdog0", O_RDWR), -1);  // the same device
  EXPECT_EQ(errno, EBUSY);
  configure([](WatchdogOptions &o) { o.single_open = false; });
  int second = open("/dev/watchdog", O_RDWR);
  EXPECT_GE(second, 0);
  close(second);
  close(first);
  // The refused open is not counted, only the two that succeeded.
  EXPECT_EQ(dog().state().opens, 2);
  EXPECT_TRUE(board.saw({opened("/dev/watchdog0").fails(EBUSY)}));
}

TEST_F(WatchdogTest, MagicCloseStopsItAndAnyOtherCloseDoesNot) {
  int fd = open("/dev/watchdog", O_RDWR);
  ASSERT_EQ(write(fd, "V", 1), 1);
  close(fd);  // settled before close returns
  EXPECT_FALSE(dog().state().running);

  fd = open("/dev/watchdog", O_RDWR);
  ASSERT_EQ(write(fd, "V", 1), 1);
  ASSERT_EQ(write(fd, "x", 1), 1);  // only the last write counts
  close(fd);
  EXPECT_TRUE(dog().state().running);
  EXPECT_TRUE(board.saw({Step{"/dev/watchdog", "warn", "watchdog did not stop!", {}, {}}}));
}

TEST_F(WatchdogTest, NowayoutKeepsItRunning) {
  // Both ways of stopping must fail under this option: the disable request is refused with EBUSY,
  // while the "V" is accepted as a write but has no effect at close.
  configure([](WatchdogOptions &o) { o.nowayout = true; });
  int fd = open("/dev/watchdog", O_RDWR);
  int off = WDIOS_DISABLECARD;
  EXPECT_EQ(ioctl(fd, WDIOC_SETOPTIONS, &off), -1);
  EXPECT_EQ(errno, EBUSY);
  ASSERT_EQ(write(fd, "V", 1), 1);
  close(fd);
  EXPECT_TRUE(dog().state().running);
}

TEST_F(WatchdogTest, SetOptionsDisablesAndEnables) {
  int fd = open("/dev/watchdog", O_RDWR);
  int off = WDIOS_DISABLECARD, on = WDIOS_ENABLECARD;
  ASSERT_EQ(ioctl(fd, WDIOC_SETOPTIONS, &off), 0);
  EXPECT_FALSE(dog().state().running);
  ASSERT_EQ(ioctl(fd, WDIOC_SETOPTIONS, &on), 0);
  EXPECT_TRUE(dog().state().running);
  close(fd);
}

TEST_F(WatchdogTest, ExpiresWhenNotFedAndRecordsABoardReset) {
  int fd = open("/dev/watchdog", O_RDWR);
  int timeout = 2;
  ASSERT_EQ(ioctl(fd, WDIOC_SETTIMEOUT, &timeout), 0);
  // Fed every 100 ms for longer than the timeout, it holds.
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(write(fd, "k", 1), 1);
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_FALSE(dog().state().expired);
  // Feeding has stopped, so expiry is due about 2 s after the last write; the 10 s limit leaves
  // room for a slow machine.
  EXPECT_TRUE(wait_until([&] { return dog().state().expired; }, 10s));
  WatchdogState s = dog().state();
  EXPECT_FALSE(s.running);
  EXPECT_EQ(s.resets, 1);
  EXPECT_TRUE(board.saw({reset_of("/dev/watchdog")}));
  close(fd);
}

}  // namespace
}  // namespace boardsim::testing

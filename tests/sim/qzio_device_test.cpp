// SPDX-License-Identifier: MIT
// The "/dev/qzio" driver: the output and input words, the run state, the watchdog.
#include <sys/ioctl.h>

#include "board_fixture.hpp"
#include "drivers/platform/qzio_device.hpp"

namespace boardsim::testing {
namespace {

using namespace std::chrono_literals;

// The explicit length keeps the zero bytes: 9 becomes all sizeof v bytes of the int in host order,
// to compare with the data logged for a request.
std::string word(int32_t v) { return std::string(reinterpret_cast<const char *>(&v), sizeof v); }

class Qzio : public ::testing::Test {
 protected:
  QzioDevice &dev() { return board.device<QzioDevice>("/dev/qzio"); }
  TestBoard board{"qzio"};
};

TEST_F(Qzio, RequestsReadAndWriteTheDriversWords) {
  ASSERT_EQ(board.set("qzio.input", "0x10"), "");
  EXPECT_NE(board.set("qzio.run", "2"), "");
  int fd = open("/dev/qzio", O_RDWR);
  ASSERT_GE(fd, 0);
  int v = 0;
  ASSERT_EQ(ioctl(fd, QzioDevice::get_di, &v), 0);
  EXPECT_EQ(v, 0x10);
  v = 0x9;
  ASSERT_EQ(ioctl(fd, QzioDevice::set_do, &v), 0);
  v = 0;
  ASSERT_EQ(ioctl(fd, QzioDevice::get_do, &v), 0);
  EXPECT_EQ(v, 0x9);
  v = 1;
  ASSERT_EQ(ioctl(fd, QzioDevice::set_run, &v), 0);
  // The refused 2 must leave the earlier 1 in place. The read below overwrites v, so its 1 comes
  // from the driver.
  v = 2;
  EXPECT_EQ(ioctl(fd, QzioDevice::set_run, &v), -1);
  EXPECT_EQ(errno, EINVAL);
  ASSERT_EQ(ioctl(fd, QzioDevice::get_run, &v), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(ioctl(fd, QzioDevice::get_do, nullptr), -1);
  EXPECT_EQ(errno, EFAULT);
  for (unsigned unused : {0xC0045501u, 0xC0045508u}) {
    EXPECT_EQ(ioctl(fd, unused, &v), -1);
    EXPECT_EQ(errno, ENOTTY);
  }
  close(fd);
  // The state is read after the close: the words and the run state outlast the descriptor.
  QzioState s = dev().state();
  EXPECT_EQ(s.output, 0x9u);
  EXPECT_EQ(s.run, 1);
  EXPECT_TRUE(board.saw({ioctl_on("/dev/qzio", QzioDevice::set_do).with_data(word(9))}));
  std::string state = board.state_json();
  // The requests used hex, the JSON prints decimal: 0x10 set as input appears as 16.
  EXPECT_NE(state.find("\"qzio\": {\n    \"output\": 9,\n    \"input\": 16,\n    \"run\": 1\n  }"),
            std::string::npos)
      << state;
}

TEST_F(Qzio, EnabledWatchdogExpiresWithoutFeeds) {
  ASSERT_EQ(board.set("qzio.watchdog_timeout", "1"), "");
  int fd = open("/dev/qzio", O_RDWR);
  ASSERT_EQ(ioctl(fd, QzioDevice::wdt_feed, nullptr), 0);
  EXPECT_FALSE(dev().watchdog().running);  // fed before the enable: nothing runs
  // One feed and one enable end with a keepalive count of 1 below, so just one of the two counts.
  ASSERT_EQ(ioctl(fd, QzioDevice::wdt_enable, nullptr), 0);
  EXPECT_TRUE(dev().watchdog().running);
  // The 10s is only an upper bound for the expiry to show.
  EXPECT_TRUE(wait_until([&] { return dev().watchdog().expired; }, 10s));
  EXPECT_EQ(dev().watchdog().keepalives, 1);
  // The null pointer passed with the enable is logged as argument 0.
  EXPECT_TRUE(board.saw(
      {ioctl_on("/dev/qzio", QzioDevice::wdt_enable).with_argument(0), reset_of("/dev/qzio")}));
  close(fd);
}

}  // namespace
}  // namespace boardsim::testing

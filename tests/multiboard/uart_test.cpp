// SPDX-License-Identifier: MIT
// The uart unit of the controller lines (mirt, tollen), on one of the pelk board's ports: the
// rate from `speed`, blocking reads, and UartRead's second per byte.
#include <unistd.h>

#include <cstring>

#include "morvek.h"
#include "pelk_fixture.hpp"

namespace morvek_test {
namespace {

using namespace std::chrono_literals;

TEST_F(PelkBoard, OpenUartTakesTheRateFromSpeed) {
  const struct {
    int32_t index;
    speed_t code;
  } cases[] = {{2, B115200}, {4, B9600}, {0, B38400}, {7, B0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.index);
    speed = c.index;
    int fd = OpenUart("/dev/ttyS3");
    ASSERT_GE(fd, 0);
    termios t = board.serial("/dev/ttyS3").settings();
    EXPECT_EQ(cfgetospeed(&t), c.code);
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    UartClose(fd);
  }
  speed = 2;
  Printed p = printed([] { EXPECT_EQ(OpenUart("/dev/ttyS9"), -1); });
  EXPECT_EQ(p.out + p.err, "");
}

class Uart : public PelkBoard {
 protected:
  void SetUp() override { ASSERT_GE(fd = OpenUart("/dev/ttyS3"), 0); }
  void TearDown() override { UartClose(fd); }
  SerialLine &line() { return board.serial("/dev/ttyS3"); }
  int fd = -1;
};

TEST_F(Uart, SendIsOneWriteOfTheBytes) {
  const uint8_t frame[] = {0x55, 0xAA, 0x00, 0x03};
  EXPECT_EQ(UartSend(fd, frame, sizeof frame), 4);
  EXPECT_EQ(UartSend(fd, frame, 0), 0);
  EXPECT_EQ(line().written(), bytes({0x55, 0xAA, 0x00, 0x03}));
  EXPECT_EQ(UartSend(-1, frame, 1), -1);
}

TEST_F(Uart, ReadGivesEachByteASecondAndStopsAtTheFirstSilence) {
  uint8_t buf[8] = {};
  EXPECT_EQ(UartRead(fd, buf, 0), 0);
  Pacing trickle;
  trickle.gap = 400ms;  // late, but within a second of the byte before
  line().send("abcdef", trickle);
  int32_t r = -1;
  Seconds took = timed([&] { r = UartRead(fd, buf, 7); });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(std::memcmp(buf, "abcdef", 6), 0);
  EXPECT_GE(took.count(), 5 * 0.4 + 0.95);  // five gaps, then a second of silence
  EXPECT_LT(took.count(), 6.0);

  line().send("xyz");
  EXPECT_EQ(UartRead(fd, buf, 2), 0);
  EXPECT_EQ(std::memcmp(buf, "xy", 2), 0);
  // The byte beyond the count stays on the line for the next read.
  EXPECT_EQ(corvela_UartRead(fd, buf, 1), 1);
  EXPECT_EQ(buf[0], 'z');
  EXPECT_EQ(corvela_UartRead(fd, buf, 0), 0);
}

}  // namespace
}  // namespace morvek_test

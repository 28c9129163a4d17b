// SPDX-License-Identifier: MIT
// The application's serial ports on the pelk board: raw set-up at the caller's speed, one
// write per text, and the receive loop's limits on a timed line.
#include <unistd.h>

#include <cstring>

#include "morvek.h"
#include "pelk_fixture.hpp"

namespace morvek_test {
namespace {

using namespace std::chrono_literals;

class PelkPort : public PelkBoard {
 protected:
  void SetUp() override {
    fd = pelk_OpenUart("/dev/ttyS1", B115200);
    ASSERT_GE(fd, 0);
  }
  void TearDown() override { close(fd); }
  SerialLine &line() { return board.serial("/dev/ttyS1"); }
  int fd = -1;
};

TEST_F(PelkPort, OpensRawAtTheCallersSpeedWithTimedReads) {
  termios t = line().settings();
  EXPECT_EQ(cfgetospeed(&t), speed_t(B115200));
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 1);
  EXPECT_EQ(pelk_OpenUart("/dev/ttyS9", B9600), -1);
}

TEST_F(PelkPort, SendsTheTextUpToItsZero) {
  EXPECT_EQ(pelk_send_data(fd, "AT\r\n"), 0);
  EXPECT_EQ(pelk_send_data(fd, ""), 0);
  EXPECT_EQ(line().written(), "AT\r\n");  // raw: no line feed turned into CR LF
  EXPECT_EQ(pelk_send_data(fd, nullptr), -1);
}

TEST_F(PelkPort, ReceiveStoresAtMostLengthMinusOneBytes) {
  line().send("0123456789");
  char buf[16];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(pelk_receive_data(fd, buf, 6), 0);
  EXPECT_STREQ(buf, "01234");
  EXPECT_EQ(buf[6], 'x');
  // Length 1 has room for the zero alone, and takes nothing off the line.
  EXPECT_EQ(pelk_receive_data(fd, buf, 1), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(pelk_receive_data(fd, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "56789");
}

TEST_F(PelkPort, ReceiveEndsAfterATenthOfASecondOfSilence) {
  char buf[32];
  Seconds took = timed([&] { EXPECT_EQ(pelk_receive_data(fd, buf, sizeof buf), 0); });
  EXPECT_STREQ(buf, "");
  EXPECT_GE(took.count(), 0.09);
  EXPECT_LT(took.count(), 1.0);

  // Bytes closer together than that make one text; a longer pause ends it.
  Pacing trickle;
  trickle.gap = 30ms;
  line().send("abc", trickle);
  Pacing later;
  later.delay = 500ms;
  line().send("def", later);
  EXPECT_EQ(pelk_receive_data(fd, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "abc");
  usleep(600 * 1000);
  EXPECT_EQ(pelk_receive_data(fd, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "def");
}

TEST_F(PelkPort, ReceiveRefusesALengthWithoutRoomForTheZero) {
  line().send("abc");
  char buf[4] = {'x', 'x', 'x', 'x'};
  for (int32_t length : {0, -1, INT32_MIN}) {
    EXPECT_EQ(pelk_receive_data(fd, buf, length), -1) << length;
    EXPECT_EQ(buf[0], 'x');
  }
  EXPECT_EQ(pelk_receive_data(fd, nullptr, 4), -1);
  EXPECT_EQ(pelk_receive_data(fd, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "abc");
}

}  // namespace
}  // namespace morvek_test

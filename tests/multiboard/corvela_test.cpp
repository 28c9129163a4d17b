// SPDX-License-Identifier: MIT
// The corvela light controller on the tollen board: the port and its open frame, commands with
// their wait and trace line, the queries and their checks, and the bound on a reply's wait.
#include <unistd.h>

#include <cstring>

#include "drivers/tty/mcu/corvela_light.hpp"
#include "morvek.h"
#include "pelk_fixture.hpp"

namespace morvek_test {
namespace {

using namespace std::chrono_literals;

class Corvela : public ::testing::Test {
 protected:
  void TearDown() override { corvela_uart_close(); }
  SerialLine &controller_line() { return board.serial("/dev/ttyS0"); }
  CorvelaLight &controller() { return controller_line().far_end_as<CorvelaLight>(); }
  TestBoard board{"tollen"};
  LineWatch line{controller_line()};
};

const std::string light_info =
    bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});

TEST_F(Corvela, OpenSendsTheOpenFrameOnARawBlockingLineAndCloseEndsIt) {
  EXPECT_EQ(MyUartFd, -1);
  EXPECT_EQ(corvela_uart_open(), 1);
  EXPECT_GE(MyUartFd, 0);
  EXPECT_EQ(line.written(), bytes({0x57, 0xFF, 0xFF, 0xFF, 0x00}));
  EXPECT_EQ(controller().opens(), 1);
  termios t = controller_line().settings();
  EXPECT_EQ(cfgetospeed(&t), speed_t(B115200));
  EXPECT_EQ(t.c_iflag | t.c_oflag | t.c_lflag, 0u);
  EXPECT_EQ(t.c_cc[VMIN], 1);
  EXPECT_EQ(t.c_cc[VTIME], 0);

  EXPECT_EQ(corvela_uart_close(), 0);
  EXPECT_EQ(MyUartFd, -1);
  EXPECT_EQ(controller_line().descriptors(getpid()), 0);
  errno = 0;
  EXPECT_EQ(corvela_uart_close(), -1);
  EXPECT_EQ(errno, EBADF);

  EXPECT_EQ(tollen_init(), 0);
  EXPECT_EQ(line.written(), bytes({0x57, 0xFF, 0xFF, 0xFF, 0x00}));
  EXPECT_EQ(controller().opens(), 2);
  EXPECT_EQ(tollen_exit(), 0);
  EXPECT_EQ(controller_line().descriptors(getpid()), 0);

  board.vanish("/dev/ttyS0");
  Printed p = printed([] { EXPECT_EQ(corvela_uart_open(), -1); });
  EXPECT_EQ(p.out + p.err, "");
  EXPECT_EQ(MyUartFd, -1);
}

TEST_F(Corvela, CommandsA3ToAEWaitATenthOfASecondAndPrintTheirFrame) {
  ASSERT_EQ(corvela_uart_open(), 1);
  line.written();
  const struct {
    uint8_t command, first, second;
    std::string frame, trace;
  } cases[] = {
      {0xAB, 0x50, 0xFF, bytes({0x57, 0xAB, 0x50, 0xFF, 0xFB}),
       "cmd:ab, data1:50, data2:ff ,sendData4:fb\r\n"},
      {0xA3, 0x00, 0x01, bytes({0x57, 0xA3, 0x00, 0x01, 0x5D}),
       "cmd:a3, data1:0, data2:1 ,sendData4:5d\r\n"},
      {0xAE, 0x12, 0x34, bytes({0x57, 0xAE, 0x12, 0x34, 0x77}),
       "cmd:ae, data1:12, data2:34 ,sendData4:77\r\n"},
      {0xA2, 0xFF, 0xFF, bytes({0x57, 0xA2, 0xFF, 0xFF, 0x5D}), ""},
      {0xAF, 0x01, 0x02, bytes({0x57, 0xAF, 0x01, 0x02, 0x53}), ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.trace);
    int32_t r = 0;
    Seconds took{};
    Printed p =
        printed([&] { took = timed([&] { r = corvela_cmd_send(c.command, c.first, c.second); }); });
    EXPECT_EQ(r, 3);
    EXPECT_EQ(line.written(), c.frame);
    EXPECT_EQ(p.out, c.trace);
    // Nothing but a 100 ms sleep makes a call take that long.
    if (c.trace.empty())
      EXPECT_LT(took.count(), 0.1);
    else
      EXPECT_GE(took.count(), 0.1);
  }
  EXPECT_EQ(controller().last_command(), bytes({0xAF, 0x01, 0x02}));

  // The line closed: the trace line all the same, and -1.
  ASSERT_EQ(corvela_uart_close(), 0);
  Printed p = printed([] { EXPECT_EQ(corvela_cmd_send(0xAB, 0x50, 0xFF), -1); });
  EXPECT_EQ(p.out, "cmd:ab, data1:50, data2:ff ,sendData4:fb\r\n");
  EXPECT_EQ(line.written(), "");
}

TEST_F(Corvela, QueriesHandOverTheInputWordTheStateAndTheLightInformation) {
  ASSERT_EQ(corvela_uart_open(), 1);
  line.written();
  controller().set_inputs(0x1234);
  controller().set_state(1);
  controller().set_light(light_info);

  uint32_t word = 0;
  int32_t r = 0;
  Seconds took = timed([&] { r = corvela_gpio_in(&word); });
  EXPECT_EQ(r, 2);
  EXPECT_EQ(word, 0x1234u);
  EXPECT_GE(took.count(), 0.0032);  // 2.7 ms before the query, 0.5 ms after
  EXPECT_EQ(line.written(), bytes({0x57, 0xA2, 0xFF, 0xFF, 0x5D}));
  EXPECT_EQ(controller_line().answered(), bytes({0x57, 0xA2, 0x34, 0x12, 0x01, 0x7A}));

  EXPECT_EQ(corvela_get_state(), 1);
  controller().set_state(0);
  EXPECT_EQ(corvela_get_state(), 0);
  controller().set_state(2);
  EXPECT_EQ(corvela_get_state(), -1);
  EXPECT_EQ(line.written(), bytes({0x57, 0xA2, 0xFF, 0xFF, 0x5D, 0x57, 0xA2, 0xFF, 0xFF, 0x5D, 0x57,
                                   0xA2, 0xFF, 0xFF, 0x5D}));

  uint8_t info[20] = {};
  EXPECT_EQ(corvela_light_info_get(info), 20);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(info), 20), light_info);
  EXPECT_EQ(line.written(), bytes({0x57, 0xB1, 0xFF, 0xFF, 0x4E}));

  // A reply a command left unread is not taken for the next query's.
  ASSERT_EQ(corvela_cmd_send(0xA2, 0xFF, 0xFF), 3);
  line.written();  // answered with the old word
  controller().set_inputs(0x0042);
  EXPECT_EQ(corvela_gpio_in(&word), 2);
  EXPECT_EQ(word, 0x42u);

  EXPECT_EQ(corvela_gpio_in(nullptr), -1);
  EXPECT_EQ(corvela_light_info_get(nullptr), -1);
}

TEST_F(Corvela, AWrongEchoIsABadReply) {
  ASSERT_EQ(corvela_uart_open(), 1);
  controller().set_state(1);
  controller().plan(ReplyPlan(Fault::command));
  uint32_t word = 0xDEADBEEF;
  uint8_t info[20];
  std::memset(info, 0xA5, sizeof info);
  EXPECT_EQ(corvela_gpio_in(&word), -1);
  EXPECT_EQ(word, 0xDEADBEEFu);
  EXPECT_EQ(corvela_light_info_get(info), -1);
  EXPECT_EQ(info[0], 0xA5);
  EXPECT_EQ(corvela_get_state(), 1);  // the state is taken without looking at the echo
}

// The line waits for every byte, but a reply is given at most a second per byte: a short or
// missing reply is a bad one, and the late bytes of one are not taken for the next reply.
TEST_F(Corvela, AShortReplyIsABadReplyAfterASecond) {
  ASSERT_EQ(corvela_uart_open(), 1);
  controller().next(ReplyPlan(Fault::length));
  uint32_t word = 0xDEADBEEF;
  int32_t r = 0;
  Seconds took = timed([&] { r = corvela_gpio_in(&word); });
  EXPECT_EQ(r, -1);
  EXPECT_EQ(word, 0xDEADBEEFu);
  EXPECT_GE(took.count(), 0.95);
  EXPECT_LT(took.count(), 2.5);
}

TEST_F(Corvela, ALateReplyIsABadReplyAndItsTailIsDropped) {
  ASSERT_EQ(corvela_uart_open(), 1);
  controller().set_inputs(0x0102);
  ReplyPlan late;
  late.pacing.gap = 1500ms;
  late.pacing.chunk = 13;
  controller().next(late);
  uint8_t info[20];
  std::memset(info, 0xA5, sizeof info);
  int32_t r = 0;
  Seconds took = timed([&] { r = corvela_light_info_get(info); });
  EXPECT_EQ(r, -1);
  EXPECT_EQ(info[0], 0xA5);
  EXPECT_LT(took.count(), 1.45);  // given up before the tail came
  while (controller_line().answered().size() < 26) usleep(20 * 1000);
  uint32_t word = 0;
  EXPECT_EQ(corvela_gpio_in(&word), 2);
  EXPECT_EQ(word, 0x0102u);
}

TEST_F(Corvela, QueriesWithoutAnOpenLineFailAtTheirWrite) {
  uint32_t word = 0xDEADBEEF;
  uint8_t info[20] = {0xA5};
  EXPECT_EQ(corvela_gpio_in(&word), -2);
  EXPECT_EQ(corvela_get_state(), -2);
  EXPECT_EQ(corvela_light_info_get(info), -2);
  EXPECT_EQ(word, 0xDEADBEEFu);
  EXPECT_EQ(info[0], 0xA5);
  EXPECT_EQ(controller_line().written(), "");
}

}  // namespace
}  // namespace morvek_test

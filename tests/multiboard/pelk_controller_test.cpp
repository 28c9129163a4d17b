// SPDX-License-Identifier: MIT
// The pelk I/O controller line: request frames byte for byte, the read-back and its 0.1 s
// time-out, and the controller descriptor outside pelk_init and pelk_exit.
#include <unistd.h>

#include "drivers/tty/mcu/pelk_io.hpp"
#include "morvek.h"
#include "pelk_fixture.hpp"

namespace morvek_test {
namespace {

// The fourth byte of a frame is the low byte of the sum of the first three: 0xA0 + 0xFF + 0x0F is
// 0x1AE, sent as 0xAE. Channel 255 sets all outputs from the bits of the value, so the last frame
// alone decides the final 0x0F.
TEST_F(PelkBoard, OutputWritesAreUnansweredFramesOnARawLineAt9600) {
  ASSERT_EQ(pelk_init(), 0);
  const struct {
    uint8_t channel, value;
    std::string frame;
  } cases[] = {
      {2, 1, bytes({0xA0, 0x02, 0x01, 0xA3})},
      {0, 0, bytes({0xA0, 0x00, 0x00, 0xA0})},
      {255, 0x0F, bytes({0xA0, 0xFF, 0x0F, 0xAE})},
  };
  std::string expected;
  for (const auto &c : cases) {
    EXPECT_EQ(pelk_gpio_out(c.channel, c.value), 0);
    expected += c.frame;
  }
  EXPECT_EQ(controller_line().written(), expected);
  EXPECT_EQ(controller_line().answered(), "");
  EXPECT_EQ(controller_line().far_end_as<PelkIo>().outputs(), 0x0F);

  termios t = controller_line().settings();
  EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
  EXPECT_EQ(cfgetispeed(&t), speed_t(B9600));
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CREAD | CLOCAL), tcflag_t(CS8 | CREAD | CLOCAL));
  // With no input, output or local flags set, the terminal layer neither translates nor swallows
  // bytes, which binary frames depend on.
  EXPECT_EQ(t.c_iflag, 0u);
  EXPECT_EQ(t.c_oflag, 0u);
  EXPECT_EQ(t.c_lflag, 0u);
  // VMIN 0 with VTIME 1 makes a read return empty after 0.1 s without a byte; the read-back's
  // time-out rests on this pair.
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 1);
}

// A request carries 0xFF in the value position: 0xA1 + 0x03 + 0xFF is 0x1A3, so its check byte is
// 0xA3. The state 0x0A has bit 3 set, hence the answer 1 for channel 3.
TEST_F(PelkBoard, ReadBackGetsTheControllersByte) {
  ASSERT_EQ(pelk_init(), 0);
  ASSERT_EQ(pelk_gpio_out(255, 0x0A), 0);
  uint32_t all = 0, three = 7;
  EXPECT_EQ(pelk_do_get(255, &all), 0);
  EXPECT_EQ(all, 0x0Au);
  EXPECT_EQ(pelk_do_get(3, &three), 0);
  EXPECT_EQ(three, 1u);
  EXPECT_EQ(controller_line().written(),
            bytes({0xA0, 0xFF, 0x0A, 0xA9, 0xA1, 0xFF, 0xFF, 0x9F, 0xA1, 0x03, 0xFF, 0xA3}));
  EXPECT_EQ(controller_line().answered(), bytes({0x0A, 0x01}));
}

TEST_F(PelkBoard, ReadBackWithoutAnAnswerFailsAfterATenthOfASecond) {
  ASSERT_EQ(pelk_init(), 0);
  controller().plan(ReplyPlan(Fault::silent));
  uint32_t result = 0xDEAD;
  int r = 0;
  Seconds took = timed([&] { r = pelk_do_get(3, &result); });
  EXPECT_EQ(r, -1);
  EXPECT_EQ(result, 0xDEADu);
  // The lower bound sits just under the 0.1 s time-out, and the upper one leaves room for a loaded
  // machine.
  EXPECT_GE(took.count(), 0.09);
  EXPECT_LT(took.count(), 1.0);
  EXPECT_EQ(controller_line().written(), bytes({0xA1, 0x03, 0xFF, 0xA3}));
}

TEST_F(PelkBoard, ALateAnswerIsNotTakenForTheNextReadBack) {
  ASSERT_EQ(pelk_init(), 0);
  ASSERT_EQ(pelk_gpio_out(255, 0x05), 0);
  ReplyPlan late;
  // The delay outlasts the 0.1 s wait but ends within the 600 ms sleep below, so the old byte is
  // already waiting when the second request is made. The states 0x05 and 0x06 differ so that a
  // stale answer would show.
  late.pacing.delay = std::chrono::milliseconds(400);
  controller().next(late);
  uint32_t result = 0;
  EXPECT_EQ(pelk_do_get(255, &result), -1);
  usleep(600 * 1000);
  // The stale byte is dropped: the answer is the state now, not the one asked for before.
  ASSERT_EQ(pelk_gpio_out(255, 0x06), 0);
  EXPECT_EQ(pelk_do_get(255, &result), 0);
  EXPECT_EQ(result, 0x06u);
}

TEST_F(PelkBoard, AGarbageAnswerIsTakenAsTheState) {
  ASSERT_EQ(pelk_init(), 0);
  ReplyPlan garbage(Fault::garbage);
  garbage.garbage = bytes({0x5A});
  controller().next(garbage);
  uint32_t result = 0;
  // Even for a single channel the byte is stored as it came, not reduced to 0 or 1.
  EXPECT_EQ(pelk_do_get(0, &result), 0);  // the frame has no check byte to tell
  EXPECT_EQ(result, 0x5Au);
}

TEST_F(PelkBoard, ControllerRequestsOutsideInitAndExitAreRefusedWithNothingWritten) {
  uint32_t result = 0xDEAD;
  // Cleared so that the EBADF below can only come from this call.
  errno = 0;
  EXPECT_EQ(pelk_gpio_out(2, 1), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(pelk_do_get(2, &result), -1);

  ASSERT_EQ(pelk_init(), 0);
  EXPECT_EQ(controller_line().descriptors(getpid()), 1);
  EXPECT_EQ(pelk_exit(), 0);
  EXPECT_EQ(controller_line().descriptors(getpid()), 0);
  EXPECT_EQ(pelk_exit(), 0);
  EXPECT_EQ(pelk_gpio_out(2, 1), -1);
  EXPECT_EQ(pelk_do_get(2, &result), -1);
  EXPECT_EQ(result, 0xDEADu);
  // Covers the whole test: neither pelk_init nor pelk_exit sends anything to the controller.
  EXPECT_EQ(controller_line().written(), "");
  EXPECT_EQ(pelk_do_get(2, nullptr), -1);
}

TEST_F(PelkBoard, InitFailsWhenTheControllerLineCannotBeOpened) {
  board.vanish("/dev/ttyS0");
  Printed p = printed([] { EXPECT_EQ(pelk_init(), -1); });
  EXPECT_EQ(p.out + p.err, "");
  // The failed init leaves no descriptor, so writes are refused as they are before pelk_init.
  EXPECT_EQ(pelk_gpio_out(0, 1), -1);
}

}  // namespace
}  // namespace morvek_test

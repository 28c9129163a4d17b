// SPDX-License-Identifier: MIT
// The mirt I/O controller line: request frames byte for byte, the replies the decoders take
// and those they refuse, the second allowed for each reply byte, and the controller
// descriptor outside mirt_init and mirt_exit.
#include <unistd.h>

#include <functional>

#include "drivers/tty/mcu/mirt_io.hpp"
#include "morvek.h"
#include "pelk_fixture.hpp"

namespace morvek_test {
namespace {

using namespace std::chrono_literals;

// Fixture for a test board of the mirt kind. Tests call the driver's mirt_ functions and compare
// what went over the line with what the controller at its far end holds. Opening the line is left
// to each test, because one of them needs it closed at first.
class Mirt : public ::testing::Test {
 protected:
  SerialLine &controller_line() { return board.serial("/dev/ttyS0"); }
  MirtIo &controller() { return controller_line().far_end_as<MirtIo>(); }
  // Must stay ahead of `line`: members are built in declaration order, and the initialiser of
  // `line` calls controller_line(), which uses the board. Destruction runs the other way round, so
  // the watch goes before the board it watches.
  TestBoard board{"mirt"};
  LineWatch line{controller_line()};
};

// Placed in a result before a call. Finding it there afterwards shows that the driver stored
// nothing, which a zero could not show, since zero is also a possible reading.
constexpr uint32_t untouched = 0xDEADBEEF;
constexpr uint64_t untouched_wide = 0xDEADBEEFCAFEF00D;

TEST_F(Mirt, RequestsAndRepliesByteForByteOnARawBlockingLine) {
  ASSERT_EQ(mirt_init(), 0);
  termios t = controller_line().settings();
  EXPECT_EQ(cfgetospeed(&t), speed_t(B115200));
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CREAD | CLOCAL), tcflag_t(CS8 | CREAD | CLOCAL));
  // With every input, output and local flag off, the terminal layer neither translates nor
  // swallows bytes. The frames depend on it: commands 0x11 and 0x13 are also the XON and XOFF
  // characters, which software flow control would take out of the stream.
  EXPECT_EQ(t.c_iflag | t.c_oflag | t.c_lflag, 0u);
  // One byte satisfies a read and no timer runs, so a plain read would block for ever on a silent
  // controller. The one-second limit tested further down therefore cannot come from these
  // settings.
  EXPECT_EQ(t.c_cc[VMIN], 1);
  EXPECT_EQ(t.c_cc[VTIME], 0);

  // Output writes go unanswered.
  EXPECT_EQ(mirt_gpio_out(1, 1), 0);
  // Channel 255 addresses all outputs as a bit mask and replaces the whole word: 5 sets outputs 0
  // and 2 and clears output 1, which the call before had set.
  EXPECT_EQ(mirt_gpio_out(255, 5), 0);
  // A frame is 0x55 0xAA, command, data length, channel, data and a checksum, the inverted XOR of
  // all bytes before it. For the first frame the XOR runs 0xFF, 0xEF, 0xED, 0xEC, 0xED, and
  // inverting 0xED gives 0x12. Channel 255 also changes the command from 0x10 to 0x11.
  EXPECT_EQ(controller_line().written(), bytes({0x55, 0xAA, 0x10, 0x02, 0x01, 0x01, 0x12, 0x55,
                                                0xAA, 0x11, 0x02, 0xFF, 0x05, 0xE9}));
  EXPECT_EQ(line.answered(), "");
  EXPECT_EQ(controller().outputs(), 5);

  controller().set_inputs(0x1234);
  controller().set_adc(0, 300);
  // Channels 0 and 3 are the two ends of the combined reading. 300 is 0x012C and lands in the top
  // 16 bits, 0x0405 lands in the lowest, and channels 1 and 2 stay zero between them, giving
  // 0x012C000000000405.
  controller().set_adc(3, 0x0405);
  // Each call widens its result to 64 bits, so that one loop can check the 32-bit outputs and
  // inputs along with the 64-bit analogue readings.
  const struct {
    const char *what;
    std::function<int32_t(uint64_t &)> call;
    std::string request, reply;
    uint64_t value;
  } cases[] = {
      {"output 2",
       [](uint64_t &v) {
         uint32_t r = 0;
         int32_t x = mirt_do_get(2, &r);
         v = r;
         return x;
       },
       bytes({0x55, 0xAA, 0x08, 0x01, 0x02, 0x0B}),
       bytes({0x55, 0xAA, 0x08, 0x02, 0x02, 0x01, 0x09}), 1},
      {"all outputs",
       [](uint64_t &v) {
         uint32_t r = 0;
         int32_t x = mirt_do_get(255, &r);
         v = r;
         return x;
       },
       bytes({0x55, 0xAA, 0x09, 0x01, 0xFF, 0xF7}),
       bytes({0x55, 0xAA, 0x09, 0x02, 0xFF, 0x05, 0xF1}), 5},
      {"all inputs",
       [](uint64_t &v) {
         uint32_t r = 0;
         int32_t x = mirt_gpio_in(255, &r);
         v = r;
         return x;
       },
       bytes({0x55, 0xAA, 0x14, 0x01, 0xFF, 0xEA}),
       bytes({0x55, 0xAA, 0x14, 0x04, 0xFF, 0x00, 0x12, 0x34, 0xC9}), 0x1234},
      {"input 2",
       [](uint64_t &v) {
         uint32_t r = 0;
         int32_t x = mirt_gpio_in(2, &r);
         v = r;
         return x;
       },
       bytes({0x55, 0xAA, 0x13, 0x01, 0x02, 0x10}),
       bytes({0x55, 0xAA, 0x13, 0x02, 0x02, 0x01, 0x12}), 1},
      {"analogue 0", [](uint64_t &v) { return mirt_adc_get(0, &v); },
       bytes({0x55, 0xAA, 0x20, 0x01, 0x00, 0x21}),
       bytes({0x55, 0xAA, 0x20, 0x03, 0x00, 0x01, 0x2C, 0x0E}), 300},
      {"all analogue", [](uint64_t &v) { return mirt_adc_get(255, &v); },
       bytes({0x55, 0xAA, 0x21, 0x01, 0xFF, 0xDF}),
       bytes({0x55, 0xAA, 0x21, 0x09, 0xFF, 0x01, 0x2C, 0, 0, 0, 0, 0x04, 0x05, 0xFB}),
       0x012C000000000405},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Discards what was written before this case. Without it the first case would still see the
    // two output frames in front of its own request.
    line.written();
    // No case expects zero, so a call that returned 0 without storing a result would fail the
    // comparison below.
    uint64_t value = 0;
    EXPECT_EQ(c.call(value), 0);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(line.written(), c.request);
    EXPECT_EQ(line.answered(), c.reply);
  }
  controller().set_inputs(0x8);
  uint32_t level = 0;
  EXPECT_EQ(mirt_gpio_in(3, &level), 0);
  EXPECT_EQ(level, 1u);
  EXPECT_EQ(line.written(), bytes({0x55, 0xAA, 0x13, 0x01, 0x03, 0x11}));
  EXPECT_EQ(line.answered(), bytes({0x55, 0xAA, 0x13, 0x02, 0x03, 0x01, 0x13}));
}

// Every reply form through the board: whole and right, or wrong in one respect. A whole reply
// is taken (0) whatever it holds; only a right one sets the result.
TEST_F(Mirt, DecodersTakeOnlyAReplyThatPassesEveryTest) {
  ASSERT_EQ(mirt_init(), 0);
  // 0x0C sets outputs 2 and 3, so the query for output 3 must give 1. In the same way 0xABCDEF has
  // its lowest bit set for input 0, and 0x0FFF on channel 1 fills the second 16-bit group from the
  // top.
  ASSERT_EQ(mirt_gpio_out(255, 0x0C), 0);
  controller().set_inputs(0xABCDEF);
  controller().set_adc(1, 0x0FFF);
  const struct {
    const char *what;
    std::function<int32_t(uint64_t &)> call;
    uint64_t value;
  } queries[] = {
      {"output 3",
       [](uint64_t &v) {
         // Starts from the caller's value instead of zero and copies it back afterwards, so that a
         // result the driver left alone reaches the loop unchanged.
         uint32_t r = uint32_t(v);
         int32_t x = mirt_do_get(3, &r);
         v = r;
         return x;
       },
       1},
      {"all outputs",
       [](uint64_t &v) {
         uint32_t r = uint32_t(v);
         int32_t x = mirt_do_get(255, &r);
         v = r;
         return x;
       },
       0x0C},
      {"input 0",
       [](uint64_t &v) {
         uint32_t r = uint32_t(v);
         int32_t x = mirt_gpio_in(0, &r);
         v = r;
         return x;
       },
       1},
      {"all inputs",
       [](uint64_t &v) {
         uint32_t r = uint32_t(v);
         int32_t x = mirt_gpio_in(255, &r);
         v = r;
         return x;
       },
       0xABCDEF},
      {"analogue 1", [](uint64_t &v) { return mirt_adc_get(1, &v); }, 0x0FFF},
      {"all analogue", [](uint64_t &v) { return mirt_adc_get(255, &v); }, 0x00000FFF00000000},
  };
  for (const auto &q : queries) {
    SCOPED_TRACE(q.what);
    // The 32-bit marker is used even for the analogue queries, as the other calls pass the value
    // through a uint32_t and would cut a wider one short.
    uint64_t value = untouched;
    ASSERT_EQ(q.call(value), 0);
    EXPECT_EQ(value, q.value);
    std::string right = line.answered();
    ASSERT_GE(right.size(), 7u);

    // Built from the right reply with its second header byte changed from 0xAA to 0x55. The length
    // stays the same, so the driver reads a whole reply and does not run into the time limit.
    ReplyPlan wrong_header(Fault::garbage);
    wrong_header.garbage = right;
    wrong_header.garbage[1] = char(0x55);
    for (const ReplyPlan &plan : {wrong_header, ReplyPlan(Fault::command), ReplyPlan(Fault::length),
                                  ReplyPlan(Fault::checksum)}) {
      controller().next(plan);
      value = q.value == 1 ? 0 : untouched;  // a value the reply would change
      const uint64_t before = value;
      // Success means here that a whole reply arrived. A caller can tell a refused one only by its
      // result staying as it was.
      EXPECT_EQ(q.call(value), 0);
      EXPECT_EQ(value, before);
      std::string got = line.answered();
      EXPECT_EQ(got.size(), right.size());  // whole, wrong in one respect
      EXPECT_NE(got, right);
    }
  }
}

TEST_F(Mirt, EachReplyByteMayTakeUpToASecond) {
  ASSERT_EQ(mirt_init(), 0);
  controller().set_inputs(0x800000);
  ReplyPlan trickle;
  trickle.pacing.gap = 250ms;  // 2 s for the nine bytes, no gap a second long
  controller().next(trickle);
  uint32_t inputs = 0;
  int32_t r = -1;
  Seconds took = timed([&] { r = mirt_gpio_in(255, &inputs); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(inputs, 0x800000u);
  // Nine bytes have eight gaps, 2 s in all, less 0.05 s of tolerance. Taking longer than a second
  // and still succeeding shows that the limit starts anew with each byte and does not cover the
  // reply as a whole.
  EXPECT_GE(took.count(), 8 * 0.25 - 0.05);
}

TEST_F(Mirt, ARequestGivesUpAfterASecondWithoutAByte) {
  ASSERT_EQ(mirt_init(), 0);
  uint32_t level = untouched;
  controller().next(ReplyPlan(Fault::silent));
  int32_t r = -1;
  Seconds took = timed([&] { r = mirt_gpio_in(3, &level); });
  // Failure is 1 for the output and input queries but -1 for mirt_adc_get, so callers cannot test
  // both for the same value.
  EXPECT_EQ(r, 1);
  EXPECT_EQ(level, untouched);
  EXPECT_GE(took.count(), 0.95);
  EXPECT_LT(took.count(), 2.5);
}

TEST_F(Mirt, TheLateBytesOfAReplyThatGaveUpAreNotTakenForTheNextOne) {
  ASSERT_EQ(mirt_init(), 0);
  // Four bytes at once, the other four more than a second later.
  controller().set_adc(2, 0x0123);
  ReplyPlan late;
  // The eight-byte reply leaves in two chunks 1.5 s apart. The driver gets four bytes, waits its
  // second and gives up before the rest arrives.
  late.pacing.gap = 1500ms;
  late.pacing.chunk = 4;
  controller().next(late);
  uint64_t reading = untouched_wide;
  EXPECT_EQ(mirt_adc_get(2, &reading), -1);
  EXPECT_EQ(reading, untouched_wide);
  while (controller_line().answered().size() < 8) usleep(20 * 1000);
  // The late half is on the line by now. Read as the start of this reply, it would fail the header
  // test and leave the marker in place, so the value checked next matters more than the 0 returned
  // here.
  EXPECT_EQ(mirt_adc_get(2, &reading), 0);
  EXPECT_EQ(reading, 0x0123u);
  // A query of another kind checks that the line is still in step, since leftover bytes would
  // shift the replies that follow.
  controller().set_inputs(0x8);
  uint32_t level = untouched;
  EXPECT_EQ(mirt_gpio_in(3, &level), 0);
  EXPECT_EQ(level, 1u);
}

// The controller descriptor is -1 outside mirt_init and mirt_exit: requests are refused at
// once, and nothing reaches the line.
TEST_F(Mirt, RequestsWithoutAnOpenLineAreRefusedAtOnceWithNothingWritten) {
  uint32_t word = untouched;
  uint64_t wide = untouched_wide;
  // Run in three states: before mirt_init, after mirt_exit, and after an init that found no line
  // to open.
  auto expect_refused = [&] {
    Seconds took = timed([&] {
      // Cleared first, so that the EBADF expected below must come from this call and not from an
      // earlier one.
      errno = 0;
      EXPECT_EQ(mirt_gpio_out(2, 1), -1);
      EXPECT_EQ(errno, EBADF);
      EXPECT_EQ(mirt_do_get(2, &word), 1);
      EXPECT_EQ(mirt_gpio_in(255, &word), 1);
      EXPECT_EQ(mirt_adc_get(0, &wide), -1);
    });
    // Half a second is less than the wait for one reply byte, so none of the four calls can have
    // waited for an answer.
    EXPECT_LT(took.count(), 0.5);
    EXPECT_EQ(word, untouched);
    EXPECT_EQ(wide, untouched_wide);
    EXPECT_TRUE(board.events().on("/dev/ttyS0").only("write").empty());
  };
  EXPECT_EQ(fd, -1);
  expect_refused();

  ASSERT_EQ(mirt_init(), 0);
  EXPECT_EQ(controller_line().descriptors(getpid()), 1);
  EXPECT_EQ(mirt_exit(), 0);
  EXPECT_EQ(controller_line().descriptors(getpid()), 0);
  EXPECT_EQ(fd, -1);
  // A second exit with the line already closed still succeeds, so a caller need not keep track of
  // whether it has closed it.
  EXPECT_EQ(mirt_exit(), 0);
  expect_refused();

  // No line at all: init still succeeds, saying so.
  board.vanish("/dev/ttyS0");
  Printed p = printed([] { EXPECT_EQ(mirt_init(), 0); });
  EXPECT_EQ(p.out, "open fail !\n");
  EXPECT_EQ(p.err, "");
  expect_refused();
}

TEST_F(Mirt, NullResultsAreRefusedWithoutARequest) {
  // The line is open here, so the refusals below can come only from the null pointers.
  ASSERT_EQ(mirt_init(), 0);
  EXPECT_EQ(mirt_do_get(0, nullptr), 1);
  EXPECT_EQ(mirt_gpio_in(0, nullptr), 1);
  EXPECT_EQ(mirt_adc_get(0, nullptr), -1);
  EXPECT_EQ(controller_line().written(), "");
}

}  // namespace
}  // namespace morvek_test

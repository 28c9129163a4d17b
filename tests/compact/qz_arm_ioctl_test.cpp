// SPDX-License-Identifier: MIT
// libqz_arm, ioctl build, on the qzio board: the output word read-modified-written, the input
// word as the driver gives it, the run state passed through, the lamp on a descriptor of its
// own. The keep-alive thread's waits are in slow/.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boardsim.hpp"
#include "drivers/platform/qzio_device.hpp"
#include "devapi.h"
#include "qz_main.h"

namespace {

using namespace boardsim;

// Runs the library's calls against a simulated board and checks their return values, the state the
// driver ends up with and the requests that reached it. The fixture opens the device and then
// clears the event log, so a test sees only what happened after that open. Tests clear the log
// again before an exact comparison, and inject failures one request at a time.
const std::string qzio = "/dev/qzio";

// The raw bytes of the word in native order, as the log records a request's data; not its digits.
std::string word(uint32_t v) { return std::string(reinterpret_cast<const char *>(&v), sizeof v); }

class Ioctl : public ::testing::Test {
 protected:
  // A failed assertion here makes GoogleTest skip the test body, so no test runs with a bad
  // descriptor.
  void SetUp() override {
    fd = QZ_OpenDevice();
    ASSERT_GE(fd, 0);
    board.clear_events();
  }
  EventLog events() { return board.events(); }
  QzioState state() { return board.device<QzioDevice>(qzio).state(); }
  // The assertion leaves only this helper: the test is marked failed but goes on.
  void set(const std::string &key, uint32_t v) {
    ASSERT_EQ(board.set("qzio." + key, std::to_string(v)), "");
  }

  // GoogleTest builds a new fixture for each test, so board state and failures do not carry over.
  TestBoard board{"qzio"};
  int fd = -1;
};

// Each call reads the whole word, changes one bit and writes the word back: channel 3 on over 0x1
// gives 0x1 | 0x8 = 0x9.
TEST_F(Ioctl, SetDoWritesBackTheOtherOutputsAsTheyWereRead) {
  struct Case {
    uint32_t before;
    int channel, value;
    uint32_t after;
  } cases[] = {
      {0x1, 3, 1, 0x9},
      {0x1, 0, 1, 0x1},
      {0x9, 0, 0, 0x8},
      {0x0, 31, 1, 0x80000000},
      {0xffffffff, 31, 0, 0x7fffffff},
      {0xf0, 4, 0, 0xe0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "channel " << c.channel << " value " << c.value);
    set("output", c.before);
    board.clear_events();
    EXPECT_EQ(QZ_SetDo(fd, c.channel, c.value), 0);
    EXPECT_EQ(state().output, c.after);
    EXPECT_TRUE(exactly(events(), {ioctl_on(qzio, QzioDevice::get_do).returns(0),
                                   ioctl_on(qzio, QzioDevice::set_do).with_data(word(c.after))}));
  }
  // The last case left 0xe0; bit 1 adds 0x2, which makes 0xe2.
  EXPECT_EQ(kavri_set_do(fd, 1, 1), 0);
  EXPECT_EQ(state().output, 0xe2u);
}

TEST_F(Ioctl, SetDoRefusalsWriteNothing) {
  set("output", 0x5);
  board.clear_events();
  EXPECT_EQ(QZ_SetDo(fd, 1, 2), -1);  // the word is read, nothing is written
  EXPECT_TRUE(exactly(events(), {ioctl_on(qzio, QzioDevice::get_do)}));

  board.clear_events();
  EXPECT_EQ(QZ_SetDo(fd, 32, 1), -1);  // no such bit: no request at all
  EXPECT_EQ(QZ_SetDo(fd, -1, 1), -1);
  EXPECT_TRUE(events().empty()) << events().describe();

  // Each injected failure hits one request. The first call stops at its read; the second reads,
  // then fails at its write, so three requests are logged and the output keeps 0x5.
  board.fail_next_ioctl(qzio, QzioDevice::get_do);
  EXPECT_EQ(QZ_SetDo(fd, 1, 1), -1);
  board.fail_next_ioctl(qzio, QzioDevice::set_do);
  EXPECT_EQ(QZ_SetDo(fd, 1, 1), -1);  // a write the driver refused is no success
  EXPECT_TRUE(exactly(events().only("ioctl"), {ioctl_on(qzio, QzioDevice::get_do).fails(EIO),
                                               ioctl_on(qzio, QzioDevice::get_do).returns(0),
                                               ioctl_on(qzio, QzioDevice::set_do).fails(EIO)}));
  EXPECT_EQ(state().output, 0x5u);
  EXPECT_EQ(QZ_SetDo(-1, 1, 1), -1);
}

TEST_F(Ioctl, InputsAreTheBitsOfTheDriversWordNotInverted) {
  set("input", 0x80000010);
  // 0x80000010 has only bits 4 and 31 set, so these two channels read 1.
  for (int channel = 0; channel < 32; ++channel) {
    EXPECT_EQ(QZ_GetDi(fd, channel), channel == 4 || channel == 31 ? 1 : 0) << channel;
  }
  EXPECT_EQ(kavri_get_di(fd, 4), 1);
  board.clear_events();
  EXPECT_EQ(QZ_GetDi(fd, 32), -1);
  EXPECT_EQ(QZ_GetDi(fd, -1), -1);
  EXPECT_TRUE(events().empty()) << events().describe();
  board.fail_next_ioctl(qzio, QzioDevice::get_di);
  EXPECT_EQ(QZ_GetDi(fd, 4), -1);  // no word: no bit of it
  EXPECT_TRUE(in_order(events(), {ioctl_on(qzio, QzioDevice::get_di).fails(EIO)}));
}

TEST_F(Ioctl, RunStateIsTheDriversOwnAnswer) {
  // 7 is neither run state, so it shows whether a call stored anything.
  int run = 7;
  EXPECT_EQ(QZ_GetRun(fd, &run), 0);
  EXPECT_EQ(run, 0);
  EXPECT_EQ(QZ_SetRun(fd, 1), 0);
  EXPECT_EQ(state().run, 1);
  EXPECT_EQ(QZ_GetRun(fd, &run), 0);
  EXPECT_EQ(run, 1);
  EXPECT_EQ(QZ_SetRun(fd, 2), -1);  // refused by the driver, passed through
  EXPECT_EQ(state().run, 1);
  // The request's argument is the address of run itself: the driver stores its answer straight
  // into the caller's variable.
  EXPECT_TRUE(in_order(
      events(), {ioctl_on(qzio, QzioDevice::get_run).with_argument(uint64_t(uintptr_t(&run))),
                 ioctl_on(qzio, QzioDevice::set_run).with_data(word(1)),
                 ioctl_on(qzio, QzioDevice::set_run).with_data(word(2)).fails(EINVAL)}));

  board.clear_events();
  // A null pointer is refused before any request is made.
  EXPECT_EQ(QZ_GetRun(fd, nullptr), -1);
  EXPECT_TRUE(events().empty()) << events().describe();
  run = 7;
  board.fail_next_ioctl(qzio, QzioDevice::get_run);
  EXPECT_EQ(QZ_GetRun(fd, &run), -1);
  EXPECT_EQ(run, 7);
}

// The system lamp is the run indicator, switched on a descriptor the call opens and closes.
TEST_F(Ioctl, LampCallsLeaveNoDescriptorOpen) {
  EXPECT_EQ(kavri_sys_led_on(), 0);
  EXPECT_EQ(state().run, 1);
  EXPECT_TRUE(
      exactly(events(), {opened(qzio).with_flags("O_RDWR"),
                         ioctl_on(qzio, QzioDevice::set_run).with_data(word(1)), closed(qzio)}));
  EXPECT_EQ(kavri_sys_led_off(), 0);
  EXPECT_EQ(state().run, 0);

  // Here the open succeeds and the request fails, so the descriptor must still be closed; in the
  // next call the open itself fails.
  board.fail_next_ioctl(qzio, QzioDevice::set_run);
  EXPECT_EQ(kavri_sys_led_on(), -1);
  board.refuse_open(qzio, ENOENT);
  EXPECT_EQ(kavri_sys_led_off(), -1);
  EXPECT_TRUE(events().left_open().empty()) << events().describe();
}

TEST_F(Ioctl, HandlesAreTheCallersDescriptors) {
  const int other = kavri_open_dido();
  ASSERT_GE(other, 0);
  EXPECT_NE(other, fd);
  EXPECT_EQ(kavri_close_dido(other), 0);
  EXPECT_EQ(QZ_CloseDevice(fd), 0);
  EXPECT_EQ(QZ_CloseDevice(fd), -1);  // closed already
  // The two closes are those of other and fd; the repeated close of fd fails and adds no event.
  EXPECT_TRUE(exactly(events(), {opened(qzio), closed(qzio), closed(qzio)}));
}

TEST_F(Ioctl, KeepAliveBeforeInitOnlyResetsTheCounter) {
  // Starting from 7 makes the reset to 0 visible, although the call itself returns -1.
  __atomic_store_n(&keep_count, 7, __ATOMIC_SEQ_CST);
  EXPECT_EQ(kavri_watchdog_keep_alive(), -1);  // nobody feeds
  EXPECT_EQ(__atomic_load_n(&keep_count, __ATOMIC_SEQ_CST), 0);
  EXPECT_TRUE(events().empty()) << events().describe();
  EXPECT_FALSE(board.device<QzioDevice>(qzio).watchdog().running);
}

}  // namespace

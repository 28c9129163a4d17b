// SPDX-License-Identifier: MIT
// libqz_arm, character-device build, on the dido board: handle checks, the command record
// byte for byte, the inverted snapshot and its SIGIO refresh, the lamp lines prepared by shell
// commands, and the board watchdog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "boardsim.hpp"
#include "drivers/platform/dido_device.hpp"
#include "drivers/watchdog/ti_watchdog.hpp"
#include "devapi.h"

namespace {

using namespace boardsim;
using namespace std::chrono_literals;

const std::string dido = "/dev/dido_test";
const std::string dog = "/dev/watchdog";
const std::string gpio = "/sys/class/gpio/";
std::string lamp_value(int line) { return gpio + "gpio" + std::to_string(line) + "/value"; }

// The 16 bytes of a command record, native order.
std::string record(int32_t command, int32_t channel, int32_t mode, int32_t value) {
  const int32_t words[4] = {command, channel, mode, value};
  return std::string(reinterpret_cast<const char *>(words), sizeof words);
}

class Chardev : public ::testing::Test {
 protected:
  EventLog events() { return board.events(); }
  DidoDevice &driver() { return board.device<DidoDevice>(dido); }
  WatchdogState watchdog() { return board.device<TiWatchdog>(dog).state(); }
  TestBoard board{"dido"};
};

// Digital I/O.

TEST_F(Chardev, OpenArmsSigioConfiguresEightInputsAndTakesTheSnapshot) {
  EXPECT_EQ(kavri_open_dido(), 0);
  EXPECT_TRUE(exactly(events(), {opened(dido).with_flags("O_RDWR"),
                                 Step{dido, "fasync", "1", {}, {}}, wrote(dido, record(0, 0, 3, 0)),
                                 wrote(dido, record(0, 1, 3, 0)), wrote(dido, record(0, 2, 3, 0)),
                                 wrote(dido, record(0, 3, 3, 0)), wrote(dido, record(0, 4, 3, 0)),
                                 wrote(dido, record(0, 5, 3, 0)), wrote(dido, record(0, 6, 3, 0)),
                                 wrote(dido, record(0, 7, 3, 0)), read_from(dido).returns(52)}));
  EXPECT_EQ(driver().state().input_mode, (std::array<int32_t, 8>{3, 3, 3, 3, 3, 3, 3, 3}));
}

// The record is one static block: each command writes its own words and sends all four.
TEST_F(Chardev, CommandRecordsCarryTheWordsThePreviousCommandLeft) {
  EXPECT_EQ(kavri_set_do(0, 2, 1), -1);  // no device yet: the record is filled, nothing sent
  EXPECT_TRUE(events().empty());
  ASSERT_EQ(kavri_open_dido(), 0);
  EXPECT_TRUE(
      in_order(events(), {wrote(dido, record(0, 0, 3, 1)), wrote(dido, record(0, 7, 3, 1))}));

  board.clear_events();
  EXPECT_EQ(kavri_set_do(0, 2, 0), 0);
  EXPECT_EQ(QZ_SetDo(0, 3, 1), 0);
  EXPECT_TRUE(
      exactly(events(), {wrote(dido, record(1, 2, 3, 0)), wrote(dido, record(1, 3, 3, 1))}));
  EXPECT_EQ(driver().state().output, (std::array<int32_t, 4>{0, 0, 0, 1}));

  // A second open closes the first descriptor; its configure commands carry the last value.
  board.clear_events();
  ASSERT_EQ(kavri_open_dido(), 0);
  EXPECT_TRUE(in_order(events(), {closed(dido), opened(dido), wrote(dido, record(0, 0, 3, 1))}));

  board.fail_next_write(dido);
  EXPECT_EQ(kavri_set_do(0, 1, 1), -1);
}

TEST_F(Chardev, BadHandlesAndArgumentsTouchNothing) {
  ASSERT_EQ(kavri_open_dido(), 0);
  ASSERT_EQ(QZ_OpenDevice(), 0);
  ASSERT_EQ(kavri_watchdog_init(), 8);
  board.clear_events();
  const size_t shells = board.processes().size();
  int state = 5;
  struct Case {
    const char *call;
    int result;
  } cases[] = {
      {"kavri_set_do(1, 0, 1)", kavri_set_do(1, 0, 1)},
      {"kavri_set_do(-1, 0, 1)", kavri_set_do(-1, 0, 1)},
      {"kavri_set_do(0, 4, 1)", kavri_set_do(0, 4, 1)},
      {"kavri_set_do(0, -1, 1)", kavri_set_do(0, -1, 1)},
      {"kavri_set_do(0, 0, 2)", kavri_set_do(0, 0, 2)},
      {"kavri_set_do(0, 0, -1)", kavri_set_do(0, 0, -1)},
      {"QZ_SetDo(1, 0, 1)", QZ_SetDo(1, 0, 1)},
      {"kavri_get_di(1, 0)", kavri_get_di(1, 0)},
      {"kavri_get_di(0, 8)", kavri_get_di(0, 8)},
      {"kavri_get_di(0, -1)", kavri_get_di(0, -1)},
      {"kavri_close_dido(1)", kavri_close_dido(1)},
      {"QZ_GetRun(1, &state)", QZ_GetRun(1, &state)},
      {"QZ_GetRunLed(1, &state)", QZ_GetRunLed(1, &state)},
      {"QZ_GetAlarm(1, &state)", QZ_GetAlarm(1, &state)},
      {"QZ_GetFuncLed(1, &state)", QZ_GetFuncLed(1, &state)},
      {"QZ_GetRun(0, nullptr)", QZ_GetRun(0, nullptr)},
      {"QZ_SetRun(1, 1)", QZ_SetRun(1, 1)},
      {"QZ_SetRunLed(1, 1)", QZ_SetRunLed(1, 1)},
      {"QZ_SetAlarm(1, 1)", QZ_SetAlarm(1, 1)},
      {"QZ_SetFuncLed(1, 1)", QZ_SetFuncLed(1, 1)},
      {"QZ_SetAlarm(0, 2)", QZ_SetAlarm(0, 2)},
      {"QZ_SetRun(0, -1)", QZ_SetRun(0, -1)},
      {"QZ_CloseDevice(1)", QZ_CloseDevice(1)},
      {"QZ_CloseFuncLed(1)", QZ_CloseFuncLed(1)},
      {"QZ_CloseRunLed(1)", QZ_CloseRunLed(1)},
      {"kavri_watchdog_close(1)", kavri_watchdog_close(1)},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.result, -1) << c.call;
  }
  EXPECT_EQ(state, 5);
  EXPECT_TRUE(events().empty()) << events().describe();
  EXPECT_EQ(board.processes().size(), shells);  // no shell command ran
}

// The driver gives levels; the API reports them inverted, from the snapshot alone.
TEST_F(Chardev, InputsReadInvertedFromTheSnapshot) {
  EXPECT_EQ(kavri_get_di(0, 0), -1);  // no snapshot read yet: no level to report
  for (int channel : {1, 4, 7}) {
    ASSERT_EQ(board.set("di." + std::to_string(channel), "1"), "");
  }
  ASSERT_EQ(kavri_open_dido(), 0);
  board.clear_events();
  for (int channel = 0; channel < 8; ++channel) {
    const bool high = channel == 1 || channel == 4 || channel == 7;
    EXPECT_EQ(kavri_get_di(0, channel), high ? 0 : 1) << channel;
  }
  EXPECT_TRUE(events().empty()) << events().describe();
}

// The driver's change raises a real SIGIO in this process; the library's handler reads the new
// snapshot on its own.
TEST_F(Chardev, AnInputChangeRefreshesTheSnapshotThroughSigio) {
  ASSERT_EQ(kavri_open_dido(), 0);
  ASSERT_EQ(kavri_get_di(0, 5), 1);
  board.clear_events();
  EXPECT_TRUE(driver().set_input(5, 1));
  EXPECT_TRUE(wait_until([] { return kavri_get_di(0, 5) == 0; }, 5s));
  EXPECT_TRUE(
      in_order(events(), {Step{dido, "input", "5=1", {}, {}}, read_from(dido).returns(52)}));

  // A change made by another process on the board, at a moment of its own choosing.
  ASSERT_EQ(std::system("boardsim-set di.6=1"), 0);
  EXPECT_TRUE(wait_until([] { return kavri_get_di(0, 6) == 0; }, 5s));
  EXPECT_EQ(kavri_get_di(0, 5), 0);

  // Closed, the device signals nobody; the answers come from the last snapshot.
  ASSERT_EQ(kavri_close_dido(0), 0);
  board.clear_events();
  EXPECT_TRUE(driver().set_input(6, 0));
  EXPECT_EQ(kavri_get_di(0, 6), 0);
  EXPECT_TRUE(events().on(dido).only("read").empty());
  EXPECT_EQ(kavri_set_do(0, 0, 1), -1);
}

TEST_F(Chardev, FailedOpenStepsLeaveTheDeviceOpenForClose) {
  board.fail_next_write(dido);
  EXPECT_EQ(kavri_open_dido(), -1);
  EXPECT_EQ(events().on(dido).only("write").size(), 1u);  // later channels not configured
  EXPECT_EQ(events().left_open(), std::vector<std::string>{dido});
  EXPECT_EQ(kavri_close_dido(0), 0);
  EXPECT_TRUE(events().left_open().empty());

  board.fail_next_read(dido);
  EXPECT_EQ(kavri_open_dido(), -1);
  EXPECT_EQ(kavri_get_di(0, 0), -1);
  board.refuse_open(dido, ENOENT);
  EXPECT_EQ(kavri_open_dido(), -1);
  EXPECT_EQ(kavri_open_dido(), 0);
  EXPECT_EQ(events().left_open(), std::vector<std::string>{dido});
}

// Lamps.

TEST_F(Chardev, OpenDevicePreparesBothLampsThroughTheShell) {
  EXPECT_EQ(QZ_OpenDevice(), 0);
  EXPECT_TRUE(exactly(
      events().only("write"),
      {wrote(gpio + "export", "103\n"), wrote(gpio + "gpio103/direction", "out\n"),
       wrote(gpio + "gpio103/active_low", "1\n"), wrote(gpio + "export", "83\n"),
       wrote(gpio + "gpio83/direction", "out\n"), wrote(gpio + "gpio83/active_low", "1\n")}));
  EXPECT_GE(board.processes().size(), 6u);  // one shell each
  for (int line : {83, 103}) {
    const LineState s = board.line(line);
    EXPECT_TRUE(s.exported && s.output && s.active_low) << line;
  }
  // Again: the kernel refuses the second export, which nobody looks at.
  EXPECT_EQ(QZ_OpenDevice(), 0);
  EXPECT_TRUE(in_order(events(), {wrote(gpio + "export", "103\n").fails(EBUSY)}));

  EXPECT_EQ(QZ_CloseDevice(0), 0);
  EXPECT_TRUE(
      in_order(events(), {wrote(gpio + "unexport", "103\n"), wrote(gpio + "unexport", "83\n")}));
  EXPECT_FALSE(board.line(83).exported);
  EXPECT_FALSE(board.line(103).exported);
}

TEST_F(Chardev, EachLampOpensAndClosesOnItsOwn) {
  EXPECT_EQ(QZ_OpenFuncLed(), 0);
  EXPECT_TRUE(board.line(103).exported);
  EXPECT_FALSE(board.line(83).exported);
  EXPECT_EQ(QZ_OpenRunLed(), 0);
  EXPECT_TRUE(board.line(83).exported);
  EXPECT_EQ(QZ_CloseFuncLed(0), 0);
  EXPECT_FALSE(board.line(103).exported);
  EXPECT_TRUE(board.line(83).exported);
  EXPECT_EQ(QZ_CloseRunLed(0), 0);
  EXPECT_FALSE(board.line(83).exported);
}

TEST_F(Chardev, LampCallsFailUntilTheLinesArePrepared) {
  int state = 5;
  EXPECT_EQ(kavri_sys_led_on(), -1);
  EXPECT_EQ(QZ_SetRun(0, 1), -1);
  EXPECT_EQ(QZ_GetRun(0, &state), -1);
  EXPECT_EQ(state, 5);
}

// Both lamp lines are active-low outputs: logical 1 drives the pin low.
TEST_F(Chardev, LampWritesAreOneByteAndReadsTakeTheFirstByte) {
  ASSERT_EQ(QZ_OpenDevice(), 0);
  board.clear_events();
  EXPECT_EQ(kavri_sys_led_on(), 0);
  EXPECT_EQ(board.line(103).level, 0);
  EXPECT_TRUE(exactly(events(), {opened(lamp_value(103)).with_flags("O_WRONLY"),
                                 wrote(lamp_value(103), "1"), closed(lamp_value(103))}));
  EXPECT_EQ(kavri_sys_led_off(), 0);
  EXPECT_EQ(board.line(103).level, 1);

  struct Lamp {
    int line;
    int (*set)(int, int);
    int (*get)(int, int *);
  } lamps[] = {{103, QZ_SetAlarm, QZ_GetAlarm},
               {103, QZ_SetFuncLed, QZ_GetFuncLed},
               {83, QZ_SetRun, QZ_GetRun},
               {83, QZ_SetRunLed, QZ_GetRunLed}};
  for (const Lamp &lamp : lamps) {
    SCOPED_TRACE(lamp.line);
    for (int state : {1, 0}) {
      board.clear_events();
      int got = -1;
      EXPECT_EQ(lamp.set(0, state), 0);
      EXPECT_EQ(board.line(lamp.line).value, state);
      EXPECT_EQ(lamp.get(0, &got), 0);
      EXPECT_EQ(got, state);
      EXPECT_TRUE(exactly(
          events(),
          {opened(lamp_value(lamp.line)).with_flags("O_WRONLY"),
           wrote(lamp_value(lamp.line), std::to_string(state)), closed(lamp_value(lamp.line)),
           opened(lamp_value(lamp.line)).with_flags("O_RDONLY"),
           read_from(lamp_value(lamp.line)).returns(1), closed(lamp_value(lamp.line))}));
    }
  }

  // Only a first byte "0" or "1" is a state; anything else is a failure that stores nothing.
  struct Read {
    const char *bytes;
    int result, state;
  } reads[] = {{"1", 0, 1}, {"0\n", 0, 0},  {"x", -1, 9},
               {"", -1, 9}, {"2\n", -1, 9}, {" 1", -1, 9}};
  for (const Read &r : reads) {
    SCOPED_TRACE(::testing::PrintToString(std::string(r.bytes)));
    board.next_read_gives(lamp_value(83), r.bytes);
    int state = 9;
    EXPECT_EQ(QZ_GetRun(0, &state), r.result);
    EXPECT_EQ(state, r.state);
  }
  board.fail_next_read(lamp_value(103));
  int state = 9;
  EXPECT_EQ(QZ_GetAlarm(0, &state), -1);
  EXPECT_EQ(state, 9);
  board.fail_next_write(lamp_value(103));
  EXPECT_EQ(kavri_sys_led_on(), -1);  // a write that did not reach the line is no success
  EXPECT_TRUE(events().left_open().empty());
}

// The board watchdog.

TEST_F(Chardev, WatchdogStopsSetsEightSecondsAsTheValueAndStarts) {
  EXPECT_EQ(kavri_watchdog_keep_alive(), -1);  // before init
  EXPECT_TRUE(events().empty()) << events().describe();
  EXPECT_EQ(kavri_watchdog_init(), 8);
  EXPECT_EQ(kavri_watchdog_keep_alive(), 0);
  EXPECT_TRUE(exactly(events(), {opened(dog).with_flags("O_RDWR"),
                                 ioctl_on(dog, 0x2003).with_argument(0).returns(0),
                                 ioctl_on(dog, 0x2004).with_argument(8).returns(0),
                                 ioctl_on(dog, 0x2002).with_argument(0).returns(0),
                                 ioctl_on(dog, 0x2001).with_argument(0).returns(0)}));
  WatchdogState s = watchdog();
  EXPECT_TRUE(s.running);
  EXPECT_EQ(s.timeout, 8u);
  EXPECT_EQ(s.keepalives, 1);

  board.clear_events();
  EXPECT_EQ(kavri_watchdog_close(0), 0);
  EXPECT_TRUE(exactly(events(), {ioctl_on(dog, 0x2003), closed(dog)}));
  EXPECT_FALSE(watchdog().running);
  EXPECT_EQ(kavri_watchdog_keep_alive(), -1);
  EXPECT_EQ(kavri_watchdog_close(0), -1);
}

TEST_F(Chardev, WatchdogFailuresKeepTheDeviceForTheRetryAndTheClose) {
  board.refuse_open(dog, EACCES);
  EXPECT_EQ(kavri_watchdog_init(), -1);

  struct Case {
    uint32_t request;
    const char *name;
  } refused[] = {{0x2003, "stop"}, {0x2004, "set timeout"}, {0x2002, "start"}};
  for (const Case &c : refused) {
    SCOPED_TRACE(c.name);
    board.fail_next_ioctl(dog, c.request, EIO);
    EXPECT_EQ(kavri_watchdog_init(), -1);
    // The device stays open in the library; the retry uses it again.
    EXPECT_EQ(kavri_watchdog_init(), 8);
    EXPECT_TRUE(watchdog().running);
  }
  EXPECT_EQ(watchdog().opens, 1);  // one descriptor all along

  board.fail_next_ioctl(dog, 0x2001, EIO);
  EXPECT_EQ(kavri_watchdog_keep_alive(), -1);
  EXPECT_EQ(kavri_watchdog_keep_alive(), 0);

  // A watchdog that refuses to stop stays open, fed and running.
  ASSERT_EQ(board.set("watchdog.nowayout", "1"), "");
  EXPECT_EQ(kavri_watchdog_close(0), -1);
  EXPECT_EQ(kavri_watchdog_keep_alive(), 0);
  EXPECT_EQ(events().left_open(), std::vector<std::string>{dog});
}

TEST_F(Chardev, WatchdogTimeoutTheDriverRefusesFailsTheInit) {
  ASSERT_EQ(board.set("watchdog.max_timeout", "5"), "");
  EXPECT_EQ(kavri_watchdog_init(), -1);
  EXPECT_TRUE(in_order(events(), {ioctl_on(dog, 0x2004).with_argument(8).fails(EINVAL)}));
  EXPECT_TRUE(events().only("ioctl").on(dog).size() == 2u);  // not started
  EXPECT_FALSE(watchdog().running);
  EXPECT_EQ(kavri_watchdog_close(0), 0);
}

}  // namespace

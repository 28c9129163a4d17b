// SPDX-License-Identifier: MIT
// qzlib on its simulated board: lazy line set-up with its exact bytes, the channel tables,
// inverted inputs, the run state last written, reopening after failures, closing, the
// watchdog, and every message it prints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boardsim.hpp"
#include "devapi.h"
#include "qzlib.h"

namespace {

using namespace boardsim;

// Initialisation within one file runs from top to bottom, so this string has to stay above
// exporter, which is built from it.
const std::string gpio = "/sys/class/gpio/";
const std::string exporter = gpio + "export";
// Joins the path of one attribute of an exported line, so attr(203, "value") is
// /sys/class/gpio/gpio203/value.
std::string attr(int line, const char *name) {
  return gpio + "gpio" + std::to_string(line) + "/" + name;
}

// GoogleTest builds a new fixture object, and with it a new TestBoard, for each test. Levels,
// faults and logged events therefore do not carry over, and tests count their events from an empty
// log.
class Qzlib : public ::testing::Test {
 protected:
  EventLog events() { return board.events(); }
  TestBoard board{"qzlib"};
};

TEST_F(Qzlib, FirstUseOfALineExportsItAndKeepsItsValueFileOpen) {
  // The shared set-up has not run before the first call. The same flag reads 1 further down, after
  // a single kavri_set_do.
  EXPECT_EQ(all_init_flag, 0);
  EXPECT_EQ(kavri_set_do(0, 0, 1), 0);
  // The list must match the log in full, so an extra system call fails the test too. The export
  // comes first because the gpio203 directory appears only through it. The list has no close of
  // the value file: that descriptor stays open for later calls.
  EXPECT_TRUE(exactly(
      events(),
      {opened(exporter).with_flags("O_WRONLY"), wrote(exporter, "203"),
       opened(attr(203, "direction")).with_flags("O_RDWR"), wrote(attr(203, "direction"), "out"),
       opened(attr(203, "value")).with_flags("O_RDWR"), closed(exporter),
       closed(attr(203, "direction")), lseek_on(attr(203, "value")).returns(0),
       wrote(attr(203, "value"), "1")}));
  EXPECT_EQ(all_init_flag, 1);
  EXPECT_EQ(g_Do1_t.num, 203);
  EXPECT_EQ(g_Do1_t.init_flag, 1);
  EXPECT_GE(g_Do1_t.fd_dev, 0);
  EXPECT_EQ(g_Do1_t.value, 1);
  EXPECT_EQ(board.line(203).value, 1);

  // Later uses: one seek and one small write or read on the open file.
  board.clear_events();
  EXPECT_EQ(kavri_set_do(0, 0, 0), 0);
  // The value file stays open between calls, so the offset has to go back to the start before the
  // next write.
  EXPECT_TRUE(exactly(events(), {lseek_on(attr(203, "value")), wrote(attr(203, "value"), "0")}));

  board.clear_events();
  // Raised before the first read, so the answer 0 below comes from a high level that was inverted.
  board.set_input(132, 1);
  EXPECT_EQ(kavri_get_di(0, 0), 0);
  EXPECT_EQ(kavri_get_di(0, 0), 0);
  // Two calls give one set-up and two seek and read pairs, which shows that the second call reuses
  // the open file.
  EXPECT_TRUE(exactly(
      events(),
      {opened(exporter), wrote(exporter, "132"), opened(attr(132, "direction")),
       wrote(attr(132, "direction"), "in"), opened(attr(132, "value")), closed(exporter),
       closed(attr(132, "direction")), lseek_on(attr(132, "value")), read_from(attr(132, "value")),
       lseek_on(attr(132, "value")), read_from(attr(132, "value"))}));
}

TEST_F(Qzlib, OutputChannelsRunDownFrom203AndAnyPositiveValueIsOn) {
  struct Case {
    int channel, value, line;
    const char *written;
  } cases[] = {
      {0, 1, 203, "1"}, {1, 1, 202, "1"},  {2, 1, 201, "1"}, {3, 1, 200, "1"},
      {0, 5, 203, "1"}, {0, -3, 203, "0"}, {3, 0, 200, "0"}, {2, 2, 201, "1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "channel " << c.channel << " value " << c.value);
    board.clear_events();
    EXPECT_EQ(kavri_set_do(0, c.channel, c.value), 0);
    EXPECT_TRUE(in_order(events(), {wrote(attr(c.line, "value"), c.written)}));
    // Turns the written digit into a number: '1' - '0' is 1, the level the simulated line must now
    // hold.
    EXPECT_EQ(board.line(c.line).value, c.written[0] - '0');
  }
}

// The valid channels are 0 to 3, so -1 and 4 are the nearest values outside on either side.
TEST_F(Qzlib, ChannelsOutsideTheTablesTouchNoLine) {
  EXPECT_EQ(kavri_set_do(0, 4, 1), -1);
  EXPECT_EQ(kavri_set_do(0, -1, 1), -1);
  EXPECT_EQ(kavri_get_di(0, -1), -1);
  EXPECT_EQ(kavri_get_di(0, 4), -1);
  // The device calls of this board do nothing.
  EXPECT_EQ(QZ_OpenDevice(), 0);
  EXPECT_EQ(QZ_SetDo(0, 0, 1), 0);
  EXPECT_EQ(QZ_CloseDevice(0), 0);
  // The log is not cleared in this test, so this one check covers the refused channels as well as
  // the device calls.
  EXPECT_TRUE(events().empty()) << events().describe();
}

TEST_F(Qzlib, InputsReadInvertedFrom132Up) {
  for (int channel = 0; channel < 4; ++channel) {
    const int line = 132 + channel;
    SCOPED_TRACE(line);
    board.set_input(line, 0);
    EXPECT_EQ(kavri_get_di(0, channel), 1);
    board.set_input(line, 1);
    EXPECT_EQ(kavri_get_di(0, channel), 0);
    EXPECT_FALSE(board.line(line).output);
  }
}

TEST_F(Qzlib, OpenDidoPreparesInputsThenOutputsAndStopsAtTheFirstFailure) {
  EXPECT_EQ(kavri_open_dido(), 0);
  std::vector<std::string> exported;
  // The data written to the export file is the line number, so this collects the lines in the
  // order they were set up: inputs upwards, then outputs downwards.
  for (const Event &e : events().on(exporter).only("write")) exported.push_back(e.data);
  EXPECT_EQ(exported,
            (std::vector<std::string>{"132", "133", "134", "135", "203", "202", "201", "200"}));

  kavri_close_dido(0);
  board.clear_events();
  board.refuse_open(attr(134, "value"), EACCES);
  EXPECT_EQ(kavri_open_dido(), -1);
  EXPECT_TRUE(events().on(attr(135, "direction")).empty());
  EXPECT_EQ(kavri_open_dido(), 0);  // nothing left that blocks a retry
}

TEST_F(Qzlib, GetRunAnswersTheStateLastWrittenWithoutReadingTheLine) {
  // Neither 0 nor 1, so a failed QZ_GetRun that still wrote to its argument would be noticed.
  int run = 7;
  EXPECT_EQ(QZ_GetRun(0, &run), -1);  // nothing written yet, though the line opens
  EXPECT_EQ(run, 7);
  EXPECT_EQ(g_Run_t.init_flag, 1);
  EXPECT_EQ(QZ_SetRun(0, 1), 0);
  EXPECT_EQ(board.line(140).value, 1);
  board.clear_events();
  EXPECT_EQ(QZ_GetRun(0, &run), 0);
  EXPECT_EQ(run, 1);
  EXPECT_TRUE(events().empty()) << events().describe();

  // A failed write leaves the real level in doubt, so the remembered state is dropped. QZ_GetRun
  // then fails and leaves run at the earlier 1 until a write succeeds.
  board.fail_next_write(attr(140, "value"));
  EXPECT_EQ(QZ_SetRun(0, 0), -1);
  EXPECT_EQ(QZ_GetRun(0, &run), -1);  // unknown again
  EXPECT_EQ(run, 1);
  EXPECT_EQ(QZ_SetRun(0, 0), 0);
  EXPECT_EQ(QZ_GetRun(0, &run), 0);
  EXPECT_EQ(run, 0);
  // The state is known to be 0 at this point, so the -1 can only come from the null pointer.
  EXPECT_EQ(QZ_GetRun(0, nullptr), -1);
}

TEST_F(Qzlib, SystemLampIsLitByALowLine) {
  EXPECT_EQ(kavri_sys_led_on(), 0);
  EXPECT_EQ(board.line(141).value, 0);
  EXPECT_EQ(kavri_sys_led_off(), 0);
  EXPECT_EQ(board.line(141).value, 1);
  // The export appears before both levels: "0" for on, then "1" for off.
  EXPECT_TRUE(in_order(events(), {wrote(exporter, "141"), wrote(attr(141, "value"), "0"),
                                  wrote(attr(141, "value"), "1")}));
}

// A failed read or write closes the line; its next use exports it again (the kernel then
// answers EBUSY, which set-up ignores) and reopens it.
TEST_F(Qzlib, AFailedReadOrWriteReopensTheLineOnItsNextUse) {
  ASSERT_EQ(kavri_get_di(0, 0), 1);
  board.fail_next_read(attr(132, "value"));
  EXPECT_EQ(kavri_get_di(0, 0), -1);
  // With the flag cleared and the descriptor at -1, the next call goes through set-up instead of
  // using a closed descriptor.
  EXPECT_EQ(g_Di1_t.init_flag, 0);
  EXPECT_EQ(g_Di1_t.fd_dev, -1);
  // The first read answered 1. Changing the level makes the expected answer 0, so a remembered
  // value could not pass for a new read.
  board.set_input(132, 1);
  EXPECT_EQ(kavri_get_di(0, 0), 0);
  EXPECT_TRUE(
      in_order(events(), {read_from(attr(132, "value")).fails(EIO), closed(attr(132, "value")),
                          wrote(exporter, "132").fails(EBUSY), wrote(attr(132, "direction"), "in"),
                          opened(attr(132, "value")), read_from(attr(132, "value"))}));

  ASSERT_EQ(kavri_set_do(0, 1, 1), 0);
  board.fail_next_write(attr(202, "value"));
  EXPECT_EQ(kavri_set_do(0, 1, 0), -1);
  EXPECT_EQ(g_Do2_t.init_flag, 0);
  // -1 marks the output level as unknown, as neither the old 1 nor the refused 0 can be relied on.
  EXPECT_EQ(g_Do2_t.value, -1);
  EXPECT_EQ(kavri_set_do(0, 1, 0), 0);
  EXPECT_EQ(board.line(202).value, 0);
  EXPECT_TRUE(
      in_order(events(), {wrote(attr(202, "value"), "0").fails(EIO), closed(attr(202, "value")),
                          wrote(exporter, "202").fails(EBUSY), wrote(attr(202, "direction"), "out"),
                          opened(attr(202, "value")), wrote(attr(202, "value"), "0")}));
}

// The value file answers "0\n" or "1\n"; a read that brings anything else is no level, so it
// is never taken for an active input, and the line stays open.
TEST_F(Qzlib, AReadThatIsNoLevelIsAFailureAndKeepsTheLineOpen) {
  ASSERT_EQ(kavri_get_di(0, 2), 1);
  // In turn: an empty read, a line end without a digit, a digit that is neither 0 nor 1, and a
  // letter.
  for (const char *text : {"", "\n", "2\n", "x"}) {
    SCOPED_TRACE(::testing::PrintToString(text));
    board.next_read_gives(attr(134, "value"), text);
    EXPECT_EQ(kavri_get_di(0, 2), -1);
    EXPECT_EQ(g_Di3_t.init_flag, 1);
  }
  board.clear_events();
  EXPECT_EQ(kavri_get_di(0, 2), 1);
  // No new export means the line was not set up again, so the good read used the descriptor that
  // had survived the bad ones.
  EXPECT_TRUE(events().on(exporter).empty());
}

TEST_F(Qzlib, CloseDidoClosesTheEightIoLinesAndNothingElse) {
  EXPECT_EQ(kavri_close_dido(0), 0);  // before any set-up: closes nothing, sets up nothing
  EXPECT_EQ(all_init_flag, 0);
  EXPECT_TRUE(events().empty());

  ASSERT_EQ(kavri_open_dido(), 0);
  ASSERT_EQ(QZ_SetRun(0, 1), 0);
  board.clear_events();
  EXPECT_EQ(kavri_close_dido(0), 0);
  EXPECT_TRUE(exactly(
      events(), {closed(attr(132, "value")), closed(attr(133, "value")), closed(attr(134, "value")),
                 closed(attr(135, "value")), closed(attr(203, "value")), closed(attr(202, "value")),
                 closed(attr(201, "value")), closed(attr(200, "value"))}));
  for (const io_ctl_t *line : {&g_Di1_t, &g_Di4_t, &g_Do1_t, &g_Do4_t}) {
    EXPECT_EQ(line->init_flag, 0);
    EXPECT_EQ(line->fd_dev, -1);
  }
  EXPECT_EQ(g_Run_t.init_flag, 1);
  // Closing gives up the descriptor but does not unexport the line, which is why the export after
  // the close meets EBUSY.
  EXPECT_TRUE(board.line(203).exported);

  board.clear_events();
  EXPECT_EQ(kavri_close_dido(0), 0);  // twice: each descriptor was closed once
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(kavri_set_do(0, 0, 1), 0);
  EXPECT_TRUE(
      in_order(events(), {wrote(exporter, "203").fails(EBUSY), wrote(attr(203, "direction"), "out"),
                          opened(attr(203, "value")), wrote(attr(203, "value"), "1")}));
}

// The watchdog.

const std::string dog = "/dev/watchdog";
// The request that the watchdog tests look for in the log and make fail; its argument is an int
// holding the seconds.
constexpr uint32_t kSetTimeout = 0xC0045706;

// The log holds ioctl data as raw bytes, so the expected int is copied in the machine's own byte
// order. On a little-endian machine 60 becomes 3C 00 00 00.
std::string int_bytes(int v) { return std::string(reinterpret_cast<const char *>(&v), sizeof v); }

TEST_F(Qzlib, WatchdogIsArmedForSixtySecondsAndFedWithOneByte) {
  EXPECT_EQ(kavri_watchdog_keep_alive(), -1);  // before init: nothing is written anywhere
  EXPECT_TRUE(events().empty()) << events().describe();
  EXPECT_EQ(kavri_watchdog_init(), 60);
  EXPECT_EQ(g_Dog_t.init_flag, 1);
  EXPECT_GE(g_Dog_t.fd_dev, 0);
  EXPECT_EQ(kavri_watchdog_keep_alive(), 0);
  // The feed is spelt std::string(1, '\0') because a string built from the literal "\0" would be
  // empty.
  EXPECT_TRUE(exactly(events(), {opened(dog).with_flags("O_RDWR|O_CLOEXEC"),
                                 ioctl_on(dog, kSetTimeout).with_data(int_bytes(60)).returns(0),
                                 wrote(dog, std::string(1, '\0'))}));
  const WatchdogState s = board.watchdog().state();
  EXPECT_TRUE(s.running);
  EXPECT_EQ(s.timeout, 60u);
  EXPECT_EQ(s.keepalives, 1);

  // Only one write fails. The feed after it succeeds without another init, so a failed feed does
  // not disarm the watchdog.
  board.fail_next_write(dog);
  EXPECT_EQ(kavri_watchdog_keep_alive(), -1);  // a feed that did not reach the driver
  EXPECT_EQ(kavri_watchdog_keep_alive(), 0);
}

TEST_F(Qzlib, WatchdogInitReturnsTheTimeoutTheDriverSet) {
  // With steps of 64 the driver cannot set the requested 60 and settles on 64. Init has to return
  // that figure, since a caller would plan its feeding by it.
  ASSERT_EQ(board.set("watchdog.granularity", "64"), "");
  EXPECT_EQ(kavri_watchdog_init(), 64);
  EXPECT_EQ(board.watchdog().state().timeout, 64u);
}

TEST_F(Qzlib, SecondInitOnASingleOpenerFailsAndTheFirstStaysArmed) {
  ASSERT_EQ(kavri_watchdog_init(), 60);
  // A copy taken before the second init, to show that its failure does not overwrite the
  // descriptor that feeds the timer.
  const dog_ctl_t first = g_Dog_t;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(kavri_watchdog_init(), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Failed to open /dev/watchdog \n");
  EXPECT_EQ(g_Dog_t.fd_dev, first.fd_dev);
  EXPECT_EQ(g_Dog_t.init_flag, 1);
  EXPECT_EQ(kavri_watchdog_keep_alive(), 0);
  EXPECT_TRUE(in_order(events(), {opened(dog).fails(EBUSY), wrote(dog, std::string(1, '\0'))}));
  EXPECT_TRUE(board.watchdog().state().running);
}

// Opening started the watchdog; with no armed one in this process the magic close stops it
// again, so the board is not reset later and a single opener is free for the retry.
TEST_F(Qzlib, WatchdogWhoseTimeoutIsRefusedIsStoppedAndClosed) {
  ASSERT_EQ(board.set("watchdog.settimeout", "0"), "");
  EXPECT_EQ(kavri_watchdog_init(), -1);
  EXPECT_TRUE(exactly(events(), {opened(dog), ioctl_on(dog, kSetTimeout).fails(EOPNOTSUPP),
                                 wrote(dog, "V"), closed(dog)}));
  EXPECT_FALSE(board.watchdog().state().running);
  EXPECT_EQ(g_Dog_t.init_flag, 0);
  EXPECT_EQ(kavri_watchdog_keep_alive(), -1);

  // This setting stays in force until changed, unlike the one-time faults, so it is turned back on
  // before the retry.
  ASSERT_EQ(board.set("watchdog.settimeout", "1"), "");
  EXPECT_EQ(kavri_watchdog_init(), 60);
}

// An armed watchdog stays in charge: the failed second descriptor is closed without the
// magic close, which would stop the timer the first one feeds.
TEST_F(Qzlib, RefusedTimeoutOnASecondOpenLeavesTheArmedWatchdogRunning) {
  // Lets the second open succeed, so that init gets as far as the timeout request and fails there.
  ASSERT_EQ(board.set("watchdog.single_open", "0"), "");
  ASSERT_EQ(kavri_watchdog_init(), 60);
  board.clear_events();
  // Set after the first init, which would otherwise use up the fault itself.
  board.fail_next_ioctl(dog, kSetTimeout, EINVAL);
  EXPECT_EQ(kavri_watchdog_init(), -1);
  // No write at all means no "V" either, so the timer keeps running for the first descriptor.
  EXPECT_TRUE(exactly(events().on(dog).only("write"), {}));
  EXPECT_TRUE(in_order(events(), {closed(dog)}));
  EXPECT_TRUE(board.watchdog().state().running);
  EXPECT_EQ(kavri_watchdog_keep_alive(), 0);
}

TEST_F(Qzlib, EveryFailureSaysSoOnStandardOutputAndLeavesNothingOpen) {
  // Each row arms one fault, makes one call and gives the exact output. A fault during line set-up
  // prints two messages, the cause and then the failed init; a fault in the read or write itself
  // prints one.
  struct Case {
    const char *fault;
    void (*inject)(TestBoard &);
    int (*call)();
    const char *message;
  } cases[] = {
      {"export refused", [](TestBoard &b) { b.refuse_open(exporter); },
       [] { return kavri_set_do(0, 0, 1); }, "open export error:203\ninit gpio fail:203\n"},
      {"direction refused", [](TestBoard &b) { b.refuse_open(attr(203, "direction")); },
       [] { return kavri_set_do(0, 0, 1); }, "open direction error:203\ninit gpio fail:203\n"},
      {"direction not written", [](TestBoard &b) { b.fail_next_write(attr(203, "direction")); },
       [] { return kavri_set_do(0, 0, 1); }, "write direction error:203\ninit gpio fail:203\n"},
      {"value refused", [](TestBoard &b) { b.refuse_open(attr(203, "value")); },
       [] { return kavri_set_do(0, 0, 1); }, "open value_dev error:203\ninit gpio fail:203\n"},
      {"value not written", [](TestBoard &b) { b.fail_next_write(attr(203, "value")); },
       [] { return kavri_set_do(0, 0, 1); }, "write gpio fail:\n"},
      {"value not read", [](TestBoard &b) { b.fail_next_read(attr(135, "value")); },
       [] { return kavri_get_di(0, 3); }, "read gpio fail:\n"},
      {"watchdog refused", [](TestBoard &b) { b.refuse_open(dog); }, kavri_watchdog_init,
       "Failed to open /dev/watchdog \n"},
      {"timeout refused", [](TestBoard &b) { b.fail_next_ioctl(dog, kSetTimeout); },
       kavri_watchdog_init, "Failed to set watchdog timeout\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fault);
    // Limits the open-descriptor check below to what this row opened.
    board.clear_events();
    c.inject(board);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(c.call(), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.message);
    // This holds for the read and write faults too: set-up had opened the value file, and the
    // failure closed it again.
    EXPECT_EQ(events().left_open(), std::vector<std::string>{}) << events().describe();
  }
  // Nothing is left that blocks a retry.
  EXPECT_EQ(kavri_set_do(0, 0, 1), 0);
  EXPECT_EQ(kavri_get_di(0, 3), 1);
  EXPECT_EQ(kavri_watchdog_init(), 60);
}

}  // namespace

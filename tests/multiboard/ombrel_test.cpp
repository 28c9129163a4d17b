// SPDX-License-Identifier: MIT
// The common device API of the ombrel unit, a dovan board: digital I/O over the dispatch, the
// export of the I/O lines, the lamps and run line, and the watchdog.
#include <linux/watchdog.h>

#include <functional>

#include "board_support.hpp"
#include "devapi.h"

namespace {

using namespace boardsim;
using namespace morvek_test;
using namespace std::string_literals;

constexpr int outputs[] = {144, 5, 138, 81};
constexpr int inputs[] = {98, 99, 100, 101};

// Tests call start() first and then, for digital I/O, open_lines(). Both clear the event log, so a
// test's expectations cover its own calls and not the setup.
class Ombrel : public ::testing::Test {
 protected:
  // kavri_init first, as the application does; the board then starts with an empty log.
  void start() {
    Printed printed;
    ASSERT_EQ(printing(printed, [] { return kavri_init(); }), 0);
    ASSERT_EQ(printed.out, "Hostname: dovan\nboard_flag:3\n");
    board.clear_events();
  }
  void open_lines() {
    ASSERT_EQ(kavri_open_dido(), 0);
    board.clear_events();
  }
  Writes writes() { return board.events().writes(); }
  TestBoard board{"dovan"};
};

// A result of 0 before kavri_init does not mean that a line was driven or read: the empty log
// shows that the calls touched nothing. The keep-alive is the exception and fails, because there
// is no watchdog descriptor to write to.
TEST_F(Ombrel, BeforeInitNothingIsReached) {
  EXPECT_EQ(kavri_set_do(0, 0, 1), 0);
  EXPECT_EQ(kavri_get_di(0, 0), 0);
  EXPECT_EQ(kavri_sys_led_on(), 0);
  EXPECT_EQ(kavri_warn_led_off(), 0);
  EXPECT_EQ(QZ_SetRun(0, 1), 0);
  Printed printed;
  EXPECT_EQ(printing(printed, [] { return kavri_watchdog_keep_alive(); }), -1);
  EXPECT_EQ(printed.err, "Failed to write to watchdog device: Bad file descriptor\n");
  EXPECT_EQ(kavri_close_dido(0), 0);
  EXPECT_TRUE(board.events().empty()) << board.events().describe();
}

TEST_F(Ombrel, OpenDidoExportsTheLinesAndHoldsThemOpen) {
  start();
  EXPECT_EQ(kavri_open_dido(), 0);
  Writes expected;
  // The sequence goes channel by channel, output before input: both exports, then both directions.
  // The export number ends in a newline while the direction text has none, and the comparison is
  // exact.
  for (int i = 0; i < 4; ++i) {
    expected.insert(expected.end(), {{export_file, std::to_string(outputs[i]) + "\n"},
                                     {export_file, std::to_string(inputs[i]) + "\n"},
                                     {direction_file(outputs[i]), "out"},
                                     {direction_file(inputs[i]), "in"}});
  }
  EXPECT_EQ(writes(), expected);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(board.line(outputs[i]).output);
    EXPECT_FALSE(board.line(inputs[i]).output);
  }
  // Four outputs and four inputs each keep one value file open.
  EXPECT_EQ(board.board().open_files().size(), 8u);

  // Exported now: a second open only reopens, closing what each slot held.
  board.clear_events();
  EXPECT_EQ(kavri_open_dido(), 0);
  EXPECT_TRUE(writes().empty());
  EXPECT_EQ(board.board().open_files().size(), 8u);
  EXPECT_EQ(kavri_close_dido(0), 0);
  EXPECT_TRUE(board.board().open_files().empty());
  // The second open closed the 8 files held from the first, and kavri_close_dido closed the 8 that
  // replaced them, which makes 16.
  EXPECT_EQ(board.events().only("close").size(), 16u);
  EXPECT_TRUE(board.saw({closed(value_file(144)), closed(value_file(98)), closed(value_file(5)),
                         closed(value_file(99))}));
}

TEST_F(Ombrel, OpenDidoReportsTheStepThatFailed) {
  start();
  const struct {
    std::string refused;
    const char *message;
  } cases[] = {
      {export_file, "Failed to open GPIO export file: Permission denied\n"},
      {direction_file(144), "Failed to open GPIO direction file: Permission denied\n"},
      {value_file(98), "Failed to open GPIO value file after export: Permission denied\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.refused);
    // The first open of the value file fails since the line is not exported yet; the
    // refusal hits the open after the export.
    board.refuse_open(c.refused, EACCES, c.refused == value_file(98) ? 2 : 1);
    Printed printed;
    EXPECT_EQ(printing(printed, [] { return kavri_open_dido(); }), -1);
    EXPECT_EQ(printed.err, c.message);
  }
  // The three failed attempts leave nothing behind that keeps a later call from succeeding.
  EXPECT_EQ(kavri_open_dido(), 0);  // the whole sequence again
}

// Only the low byte of each argument counts: channel 256 is channel 0, and -1 is 255, which
// addresses all four outputs. There bit n of the value goes to channel n, so 0b1010 writes 0, 1,
// 0, 1, and 0x1F writes four ones with bit 4 ignored. A single channel gets its value as a number,
// so 2 is written as "2". Other channels give -1 and write nothing.
TEST_F(Ombrel, OutputsTakeChannelAndValueModulo256) {
  start();
  open_lines();
  const struct {
    int channel, value, result;
    Writes writes;
  } cases[] = {
      {2, 1, 0, {{value_file(138), "1"}}},
      {256, 1, 0, {{value_file(144), "1"}}},
      {0, 256, 0, {{value_file(144), "0"}}},
      {1, 2, 0, {{value_file(5), "2"}}},
      {-1,
       0b1010,
       0,
       {{value_file(144), "0"},
        {value_file(5), "1"},
        {value_file(138), "0"},
        {value_file(81), "1"}}},
      {255,
       0x1F,
       0,
       {{value_file(144), "1"},
        {value_file(5), "1"},
        {value_file(138), "1"},
        {value_file(81), "1"}}},
      {4, 1, -1, {}},
      {254, 1, -1, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.channel) + " <- " + std::to_string(c.value));
    board.clear_events();
    // The first argument is 7 here and 0 in the other tests, and the same lines are reached.
    EXPECT_EQ(kavri_set_do(7, c.channel, c.value), c.result);
    EXPECT_EQ(writes(), c.writes);
  }
  EXPECT_EQ(board.line(138).level, 1);
}

TEST_F(Ombrel, InputsGiveTheLineLevelAsRead) {
  start();
  open_lines();
  board.set_input(99, 1);
  board.set_input(101, 1);
  const struct {
    int channel, result;
  } cases[] = {{0, 0}, {1, 1}, {257, 1}, {3, 1}, {255, 0b1010}, {-1, 0b1010}, {4, -1}};
  for (const auto &c : cases) EXPECT_EQ(kavri_get_di(0, c.channel), c.result) << c.channel;
  // The error comes from an open, so a read opens the value file by its path even while
  // kavri_open_dido holds it open.
  board.vanish(value_file(100));
  Printed printed;
  EXPECT_EQ(printing(printed, [] { return kavri_get_di(0, 2); }), -1);
  EXPECT_EQ(printed.err, "Failed to open value file: No such file or directory\n");
}

// The lamps need no kavri_open_dido: the first call on a line exports it and makes it an output,
// and later calls write the value alone.
TEST_F(Ombrel, LampsAreLitByWritingZero) {
  start();
  const struct {
    int (*call)();
    int line;
    const char *value;
  } cases[] = {
      {kavri_warn_led_on, 58, "0"},  {kavri_warn_led_off, 58, "1"}, {kavri_time_led_on, 57, "0"},
      {kavri_time_led_off, 57, "1"}, {kavri_buff_led_on, 59, "0"},  {kavri_buff_led_off, 59, "1"},
      {kavri_sys_led_on, 148, "0"},  {kavri_sys_led_off, 148, "1"},
  };
  Writes expected;
  for (const auto &c : cases) {
    EXPECT_EQ(c.call(), 0);
    if (expected.empty() || expected.back().first != value_file(c.line)) {
      expected.emplace_back(export_file, std::to_string(c.line));
      expected.emplace_back(direction_file(c.line), "out");
    }
    expected.emplace_back(value_file(c.line), c.value);
  }
  EXPECT_EQ(writes(), expected);
}

TEST_F(Ombrel, RunLineIsTheSystemLampsLine) {
  start();
  Printed printed;
  int run = 7;
  // Reading the run line does not export it, so it fails until a write has done so. The 7 is
  // neither level, which shows that a failed read leaves the result alone.
  EXPECT_EQ(printing(printed, [&] { return QZ_GetRun(0, &run); }), -1);
  EXPECT_EQ(printed.err, "Failed to open GPIO value file: No such file or directory\n");
  EXPECT_EQ(run, 7);

  EXPECT_EQ(QZ_SetRun(0, 0), 0);
  EXPECT_EQ(board.line(148).level, 0);  // the system lamp lit
  EXPECT_EQ(QZ_GetRun(0, &run), 0);
  EXPECT_EQ(run, 0);
  EXPECT_EQ(QZ_SetRun(0, 1), 0);
  EXPECT_EQ(QZ_GetRun(0, &run), 0);
  EXPECT_EQ(run, 1);
  // The lamp call writes 0 to the same line, so it also changes what QZ_GetRun reports.
  EXPECT_EQ(kavri_sys_led_on(), 0);
  EXPECT_EQ(QZ_GetRun(0, &run), 0);
  EXPECT_EQ(run, 0);
  EXPECT_TRUE(board.saw(
      {opened(value_file(148)), read_from(value_file(148)).returns(1), closed(value_file(148))}));

  // A run value other than 0 or 1 and a null result are both refused before any file is opened.
  board.clear_events();
  EXPECT_EQ(QZ_SetRun(0, 2), -1);
  EXPECT_EQ(QZ_GetRun(0, nullptr), -1);
  EXPECT_TRUE(board.events().empty());

  board.fail_next_read(value_file(148));
  run = 7;
  EXPECT_EQ(printing(printed, [&] { return QZ_GetRun(0, &run); }), -1);
  EXPECT_EQ(printed.err, "Failed to read GPIO value: Input/output error\n");
  EXPECT_EQ(run, 7);
  // The value file is closed on the failed read too, so repeated errors do not use up descriptors.
  EXPECT_TRUE(board.saw({closed(value_file(148))}));
}

class OmbrelWatchdog : public Ombrel {
 protected:
  Watchdog &dog() { return board.watchdog(); }
};

// The message shows the timeout the device settled on, not the 10 seconds requested. Each
// keep-alive writes a single zero byte, and the exact event list has no close, since the
// keep-alives need the descriptor that kavri_watchdog_init opened.
TEST_F(OmbrelWatchdog, ArmsForTenSecondsAndKeepsTheDevice) {
  start();
  configure_watchdog(board, [](WatchdogOptions &o) { o.granularity = 4; });  // 10 becomes 12
  Printed printed;
  EXPECT_EQ(printing(printed, [] { return kavri_watchdog_init(); }), 11);
  EXPECT_EQ(printed.out, "Watchdog timeout set to 12 seconds.\n");
  EXPECT_EQ(kavri_watchdog_keep_alive(), 0);
  EXPECT_EQ(kavri_watchdog_keep_alive(), 0);
  EXPECT_TRUE(exactly(
      board.events(),
      {opened("/dev/watchdog"), ioctl_on("/dev/watchdog", WDIOC_SETTIMEOUT),
       wrote("/dev/watchdog", "\0"s).returns(1), wrote("/dev/watchdog", "\0"s).returns(1)}));
  WatchdogState s = dog().state();
  EXPECT_TRUE(s.running);
  EXPECT_EQ(s.timeout, 12u);
  EXPECT_EQ(s.keepalives, 2);

  board.fail_next_write("/dev/watchdog", EIO);
  EXPECT_EQ(printing(printed, [] { return kavri_watchdog_keep_alive(); }), -1);
  EXPECT_EQ(printed.err, "Failed to write to watchdog device: Input/output error\n");
}

TEST_F(OmbrelWatchdog, RefusedTimeoutLeavesNoWatchdogRunning) {
  start();
  Printed printed;
  board.refuse_open("/dev/watchdog");
  EXPECT_EQ(printing(printed, [] { return kavri_watchdog_init(); }), -1);
  EXPECT_EQ(printed.err, "Failed to open watchdog device: Permission denied\n");

  // With this option off the open still succeeds and the timeout request is what fails.
  configure_watchdog(board, [](WatchdogOptions &o) { o.settimeout = false; });
  EXPECT_EQ(printing(printed, [] { return kavri_watchdog_init(); }), -1);
  EXPECT_EQ(printed.err, "Failed to set watchdog timeout: Operation not supported\n");
  // Opening the device starts the timer, so the failure path writes the magic character V before
  // closing; a plain close would leave it running.
  EXPECT_TRUE(board.saw({wrote("/dev/watchdog", "V"), closed("/dev/watchdog")}));
  EXPECT_FALSE(dog().state().running);
  // The failed init leaves no usable descriptor for the keep-alive.
  EXPECT_EQ(printing(printed, [] { return kavri_watchdog_keep_alive(); }), -1);
}

}  // namespace

// SPDX-License-Identifier: MIT
// The dovan driver on the dovan board: output, input and LED lines, the buzzer's chirp and the
// watchdog, asserting on results, messages and what the board saw.
#include <linux/watchdog.h>

#include <algorithm>
#include <chrono>

#include "board_support.hpp"
#include "morvek.h"

namespace {

using namespace boardsim;
using namespace morvek_test;
using namespace std::string_literals;

// Calls the driver's functions directly, not through the morvek operations, on a simulated board
// that the fixture builds anew for each test. A test sets levels or makes a file fail, makes the
// call, then compares the result, the messages caught by printing() and the board's own record of
// writes, levels and watchdog state. The event log runs on from call to call, so a test that
// compares all of it must count its earlier writes or clear it first. Words given to a read start
// at 0xDEADBEEF, which no read of four channels can produce, so an unwanted store shows.
constexpr uint32_t untouched = 0xDEADBEEF;

class Dovan : public ::testing::Test {
 protected:
  // The start-up exports the outputs and inputs, as the morvek operations expect.
  void SetUp() override { ASSERT_EQ(board.set("startup.export_io", "1"), ""); }
  Writes writes() { return board.events().writes(); }
  TestBoard board{"dovan"};
};

TEST_F(Dovan, OutputsGoToTheirValueFilesInChannelOrder) {
  EXPECT_EQ(dovan_gpio_out(255, 5), 0);
  EXPECT_EQ(dovan_gpio_out(1, 2), 0);  // the whole value, as text
  EXPECT_EQ(writes(), (Writes{{value_file(144), "1"},
                              {value_file(5), "0"},
                              {value_file(138), "1"},
                              {value_file(81), "0"},
                              {value_file(5), "2"}}));
  EXPECT_EQ(board.line(144).level, 1);
  EXPECT_EQ(board.line(5).level, 1);
  EXPECT_EQ(board.line(138).level, 1);
  EXPECT_EQ(board.line(81).level, 0);
}

TEST_F(Dovan, ReadBacksAndInputsGiveTheLevels) {
  ASSERT_EQ(dovan_gpio_out(255, 0x0C), 0);  // 138 and 81 high
  board.set_input(98, 1);
  board.set_input(100, 1);
  uint32_t r = untouched;
  EXPECT_EQ(dovan_do_get(2, &r), 0);
  EXPECT_EQ(r, 1u);
  // The word still holds 1 from the read before. Getting 0x0C and not 0x0D shows that the
  // all-channel read starts from zero.
  EXPECT_EQ(dovan_do_get(255, &r), 0);
  EXPECT_EQ(r, 0x0Cu);
  EXPECT_EQ(dovan_gpio_in(255, &r), 0);
  EXPECT_EQ(r, 0x05u);
  EXPECT_EQ(dovan_gpio_in(3, &r), 0);
  EXPECT_EQ(r, 0u);
  EXPECT_TRUE(
      board.saw({read_from(value_file(138)), read_from(value_file(144)), read_from(value_file(5)),
                 read_from(value_file(138)), read_from(value_file(81)), read_from(value_file(98)),
                 read_from(value_file(101))}));
}

TEST_F(Dovan, ChannelsBeyondTheTablesTouchNothing) {
  // 4 is the first channel past the tables, and 254 is the last value before 255, which stands for
  // all channels.
  for (uint8_t channel : {uint8_t(4), uint8_t(254)}) {
    SCOPED_TRACE(int{channel});
    uint32_t r = untouched;
    EXPECT_EQ(dovan_gpio_out(channel, 1), -1);
    EXPECT_EQ(dovan_do_get(channel, &r), -1);
    EXPECT_EQ(dovan_gpio_in(channel, &r), -1);
    EXPECT_EQ(dovan_led(channel, 1), -1);
    EXPECT_EQ(r, untouched);
  }
  EXPECT_TRUE(board.events().empty()) << board.events().describe();
}

TEST_F(Dovan, FileFailuresAreReportedAndStopTheCall) {
  ASSERT_EQ(dovan_gpio_out(0, 1), 0);
  board.vanish(value_file(5));
  board.clear_events();
  Printed printed;
  uint32_t r = untouched;
  // The all-channel read-back keeps the bits gathered before the line that failed.
  EXPECT_EQ(printing(printed, [&] { return dovan_do_get(255, &r); }), -1);
  EXPECT_EQ(r, 1u);
  EXPECT_EQ(printed.err, "Failed to open value file: No such file or directory\n");
  // The all-channel write leaves the lines written before it.
  EXPECT_EQ(printing(printed, [] { return dovan_gpio_out(255, 0); }), -1);
  EXPECT_EQ(board.line(144).level, 0);
  EXPECT_EQ(writes(), (Writes{{value_file(144), "0"}}));

  // Unlike the all-channel read above, a single-channel read that fails stores nothing.
  board.fail_next_read(value_file(99));
  r = untouched;
  EXPECT_EQ(printing(printed, [&] { return dovan_gpio_in(1, &r); }), -1);
  EXPECT_EQ(r, untouched);
  EXPECT_EQ(printed.err, "Failed to read value from file: Input/output error\n");
}

// An output the kernel will not switch (here one made an input behind the driver's back) is a
// failure, not a success.
TEST_F(Dovan, OutputTheKernelRefusesFailsTheWrite) {
  const int file = open(direction_file(138).c_str(), O_WRONLY);
  ASSERT_EQ(write(file, "in", 2), 2);
  close(file);
  Printed printed;
  EXPECT_EQ(printing(printed, [] { return dovan_gpio_out(2, 1); }), -1);
  EXPECT_EQ(printed.err, "Failed to write value to file: Operation not permitted\n");
  EXPECT_EQ(printing(printed, [] { return dovan_gpio_out(255, 0x0F); }), -1);
  EXPECT_EQ(board.line(5).level, 1);  // written before it
  EXPECT_TRUE(board.events().on(value_file(81)).empty());
}

TEST_F(Dovan, LedLinesAreExportedOncePerProcess) {
  ASSERT_EQ(export_elsewhere(59), 0);  // another process exported it before us
  EXPECT_EQ(dovan_led(1, 1), 0);
  EXPECT_EQ(dovan_led(1, 0), 0);
  EXPECT_EQ(dovan_led(255, 0xFF), 0);
  EXPECT_EQ(dovan_led(2, 0), 0);
  EXPECT_EQ(writes(), (Writes{{export_file, "59"},
                              {export_file, "57"},
                              {direction_file(57), "out"},
                              {value_file(57), "1"},
                              {value_file(57), "0"},
                              {export_file, "58"},
                              {direction_file(58), "out"},
                              {value_file(58), "1"},
                              {value_file(57), "1"},
                              {export_file, "59"},  // refused (EBUSY); the line still goes on
                              {direction_file(59), "out"},
                              {value_file(59), "1"},
                              {export_file, "148"},
                              {direction_file(148), "out"},
                              {value_file(148), "1"},
                              {value_file(59), "0"}}));
  for (int line : {58, 57, 148}) EXPECT_EQ(board.line(line).level, 1) << line;
  EXPECT_EQ(board.line(59).level, 0);
}

TEST_F(Dovan, OnlyTheAllLedWriteReportsAFailedExport) {
  Printed printed;
  // A refusal holds for one open, so one is set before each call that has to fail. printing()
  // replaces what the previous call left in printed, so an empty err below means that this call
  // was silent.
  board.refuse_open(export_file);
  EXPECT_EQ(printing(printed, [] { return dovan_led(255, 0x0F); }), -1);
  EXPECT_EQ(printed.err, "Failed to open export file: Permission denied\n");
  board.refuse_open(export_file);
  EXPECT_EQ(printing(printed, [] { return dovan_led(0, 1); }), -1);
  EXPECT_EQ(printed.err, "");
  board.refuse_open(direction_file(58));
  EXPECT_EQ(printing(printed, [] { return dovan_led(255, 0x0F); }), -1);
  EXPECT_EQ(printed.err, "");
  // A failed step leaves the flag clear: the line is exported again next time.
  EXPECT_EQ(dovan_led(0, 1), 0);
  EXPECT_TRUE(board.saw(
      {wrote(export_file, "58"), wrote(direction_file(58), "out"), wrote(value_file(58), "1")}));
}

// The microseconds between a traced pin's level changes.
std::vector<int64_t> intervals(const std::vector<GpioController::Edge> &edges) {
  std::vector<int64_t> out;
  // The edge times are in seconds, and n changes give n - 1 durations.
  for (std::size_t i = 1; i < edges.size(); ++i)
    out.push_back(static_cast<int64_t>((edges[i].time - edges[i - 1].time) * 1e6));
  return out;
}

TEST_F(Dovan, BuzzerPlaysThreeRisingTonesOnLine21) {
  ASSERT_EQ(export_elsewhere(21), 0);  // already exported: the chirp plays all the same
  board.clear_events();
  Printed printed;
  EXPECT_EQ(printing(printed, [] { return dovan_buzzer_set(); }), 0);
  EXPECT_EQ(printed.out, "Buzzer test start...\nBuzzer test okay!\n");

  // The buzzer's writes include the zero byte after the text, so "21" goes out as 3 bytes. The 90
  // cycles are the sum of the phases below, 21 + 29 + 40.
  Writes expected{{export_file, "21\0"s}, {direction_file(21), "out\0"s}};
  for (int i = 0; i < 90; ++i) {
    expected.emplace_back(value_file(21), "1\0"s);
    expected.emplace_back(value_file(21), "0\0"s);
  }
  EXPECT_EQ(writes(), expected);

  // Each high and low time lasts at least its sleep, and in each phase at least one comes
  // close to it: what holds on a loaded machine and still tells the three tones apart.
  const std::vector<GpioController::Edge> changes = board.edges(21);
  // Has to end the test on a mismatch, because the loop below reads times[at] without a bounds
  // check.
  ASSERT_EQ(changes.size(), 180u);
  const std::vector<int64_t> times = intervals(changes);
  // High plus low time gives the length of a cycle: 6801, 5101 and 3596 microseconds, or about
  // 147, 196 and 278 Hz.
  struct Phase {
    int cycles;
    int64_t high_us, low_us;
  } phases[] = {{21, 4761, 2040}, {29, 3571, 1530}, {40, 2517, 1079}};
  // Leaves room for late wake-ups and still keeps the high times apart: 2517 + 700 = 3217 is below
  // 3571, and 3571 + 700 = 4271 is below 4761.
  constexpr int64_t close_us = 700;
  std::size_t at = 0;
  for (const Phase &phase : phases) {
    SCOPED_TRACE(phase.high_us);
    int64_t shortest_high = INT64_MAX, shortest_low = INT64_MAX;
    for (int cycle = 0; cycle < phase.cycles; ++cycle, at += 2) {
      EXPECT_GE(times[at], phase.high_us);
      shortest_high = std::min(shortest_high, times[at]);
      // Even entries are high times, odd ones low. The last low has no change after it, so 180
      // changes give 179 durations and entry 179 does not exist.
      if (at + 1 < times.size()) {
        EXPECT_GE(times[at + 1], phase.low_us);
        shortest_low = std::min(shortest_low, times[at + 1]);
      }
    }
    EXPECT_LT(shortest_high, phase.high_us + close_us);
    EXPECT_LT(shortest_low, phase.low_us + close_us);
  }
}

TEST_F(Dovan, BuzzerReportsTheFileItCannotOpen) {
  const struct {
    std::string path;
    const char *message;
  } cases[] = {
      {export_file, "ERR: Buzzer control pin open failed.\n"},
      {direction_file(21), "ERR: Buzzer control pin direction open failed.\n"},
      {value_file(21), "ERR: Buzzer control pin value open failed.\n"},
  };
  // The files are opened in this order, and a refusal at any of them ends the call with 1, where
  // the other driver calls tested here fail with -1.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    board.refuse_open(c.path);
    Printed printed;
    EXPECT_EQ(printing(printed, [] { return dovan_buzzer_set(); }), 1);
    EXPECT_EQ(printed.out, "Buzzer test start...\n"s + c.message);
  }
  EXPECT_TRUE(board.events().on(value_file(21)).only("write").empty());
}

class DovanWatchdog : public Dovan {
 protected:
  Watchdog &dog() { return board.watchdog(); }
};

TEST_F(DovanWatchdog, StartLeavesItRunningAndStopEndsIt) {
  // With this granularity the 45 seconds asked for become 60, and the driver prints the value in
  // force, not the one requested.
  configure_watchdog(board, [](WatchdogOptions &o) { o.granularity = 60; });
  Printed printed;
  EXPECT_EQ(printing(printed, [] { return dovan_wdt(1, 45); }), 0);
  EXPECT_EQ(printed.out, "watchdog timeout set to 60 seconds\nWatchdog started\n");
  // A start writes a zero byte and not the "V" that announces a stop, so the device warns at the
  // close and keeps running.
  EXPECT_TRUE(exactly(
      board.events(),
      {opened("/dev/watchdog"), ioctl_on("/dev/watchdog", WDIOC_SETTIMEOUT),
       wrote("/dev/watchdog", "\0"s).returns(1),
       Step{"/dev/watchdog", "warn", "watchdog did not stop!", {}, {}}, closed("/dev/watchdog")}));
  WatchdogState s = dog().state();
  EXPECT_TRUE(s.running);
  EXPECT_EQ(s.timeout, 60u);

  board.clear_events();
  // A stop sets its timeout too, and 120 is already a multiple of 60. The "V" before the close is
  // what ends the timer.
  EXPECT_EQ(printing(printed, [] { return dovan_wdt(0, 120); }), 0);
  EXPECT_EQ(printed.out, "watchdog timeout set to 120 seconds\nWatchdog stopped\n");
  EXPECT_TRUE(
      exactly(board.events(), {opened("/dev/watchdog"), ioctl_on("/dev/watchdog", WDIOC_SETTIMEOUT),
                               wrote("/dev/watchdog", "V"), closed("/dev/watchdog")}));
  EXPECT_FALSE(dog().state().running);
}

// Opening the device starts the timer: a stop whose timeout the driver refuses (0 here) must
// not leave it running, while a start leaves it to the driver.
TEST_F(DovanWatchdog, RefusedTimeoutOfAStopLeavesNoTimerRunning) {
  Printed printed;
  EXPECT_EQ(printing(printed, [] { return dovan_wdt(0, 0); }), -1);
  EXPECT_EQ(printed.err, "Failed to set watchdog timeout: Invalid argument\n");
  EXPECT_TRUE(exactly(board.events(), {opened("/dev/watchdog"),
                                       ioctl_on("/dev/watchdog", WDIOC_SETTIMEOUT).fails(EINVAL),
                                       wrote("/dev/watchdog", "V"), closed("/dev/watchdog")}));
  EXPECT_FALSE(dog().state().running);
  EXPECT_EQ(printing(printed, [] { return dovan_wdt(1, 0); }), -1);
  EXPECT_TRUE(dog().state().running);
}

TEST_F(DovanWatchdog, FailuresAreReportedAndCloseTheDevice) {
  Printed printed;
  board.refuse_open("/dev/watchdog", EBUSY);
  EXPECT_EQ(printing(printed, [] { return dovan_wdt(1, 10); }), -1);
  EXPECT_EQ(printed.err, "Failed to open watchdog device: Device or resource busy\n");

  configure_watchdog(board, [](WatchdogOptions &o) { o.settimeout = false; });
  EXPECT_EQ(printing(printed, [] { return dovan_wdt(1, 10); }), -1);
  EXPECT_EQ(printed.err, "Failed to set watchdog timeout: Operation not supported\n");
  EXPECT_EQ(printed.out, "");
  // Put back because the write failures below are reached only after the timeout has been set.
  configure_watchdog(board, [](WatchdogOptions &o) { o.settimeout = true; });

  for (uint8_t enable : {uint8_t(1), uint8_t(0)}) {
    board.fail_next_write("/dev/watchdog", EIO);
    EXPECT_EQ(printing(printed, [=] { return dovan_wdt(enable, 10); }), -1);
    EXPECT_EQ(printed.out, "watchdog timeout set to 10 seconds\n");
    EXPECT_EQ(printed.err,
              enable ? "Failed to start watchdog: 5\n" : "Failed to stop watchdog: 5\n");
  }
  // Four calls tried to open the device. One was refused, and the three that failed later each
  // closed it: 4 - 1 = 3.
  const EventLog log = board.events();
  EXPECT_EQ(log.only("open").size() - 1, log.only("close").size());  // the refused open
}

}  // namespace

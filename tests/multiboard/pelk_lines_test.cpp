// SPDX-License-Identifier: MIT
// The pelk board's sysfs lines and watchdog: DI masks, LEDs exported once, the buzzer chirp
// and the watchdog sequence.
#include <algorithm>
#include <vector>

#include "morvek.h"
#include "pelk_fixture.hpp"

namespace morvek_test {
namespace {

// Drives the pelk input, LED and watchdog calls against a simulated board, then compares the
// result, the printed text and the board's event log. The tests share the PelkBoard fixture, whose
// log grows through a test, so clear_events comes before a step whose own events are to be
// compared. For inputs and LEDs alike, a number picks one line and 255 picks the whole group, with
// one mask bit for each line.
std::string value_file(int line) {
  return "/sys/class/gpio/gpio" + std::to_string(line) + "/value";
}

TEST_F(PelkBoard, InputMasksAndSingleInputs) {
  board.set_input(98, 1);
  board.set_input(117, 1);
  uint32_t mask = 0xFFFF;
  EXPECT_EQ(pelk_gpio_in(255, &mask), 0);
  EXPECT_EQ(mask, 0x201u);

  board.set_input(109, 1);
  uint32_t level = 0;
  EXPECT_EQ(pelk_gpio_in(7, &level), 0);
  EXPECT_EQ(level, 1u);
  EXPECT_EQ(pelk_gpio_in(6, &level), 0);
  EXPECT_EQ(level, 0u);
  // Inputs are read, never exported or turned round.
  EXPECT_TRUE(board.events().only("write").empty());
}

TEST_F(PelkBoard, InputFailuresReturnOneWithTheLinesReadSoFar) {
  board.set_input(98, 1);
  // The group read fails part way, yet bit 0, read before the missing line, still reaches the
  // caller along with the result 1.
  board.vanish("/sys/class/gpio/gpio100");
  uint32_t mask = 0;
  Printed p = printed([&] { EXPECT_EQ(pelk_gpio_in(255, &mask), 1); });
  EXPECT_EQ(mask, 0x1u);
  EXPECT_EQ(p.err, "Failed to open value file: No such file or directory\n");

  // Unlike the group read, a failed single read stores nothing: level keeps its 0xAB.
  board.fail_next_read(value_file(99));
  uint32_t level = 0xAB;
  p = printed([&] { EXPECT_EQ(pelk_gpio_in(1, &level), 1); });
  EXPECT_EQ(level, 0xABu);
  EXPECT_EQ(p.err.rfind("Failed to read value from file", 0), 0u) << p.err;

  board.clear_events();
  // Input 10 is just past the last one, 9. It is refused silently, before any file is touched.
  p = printed([&] { EXPECT_EQ(pelk_gpio_in(10, &level), 1); });
  EXPECT_EQ(p.out + p.err, "");
  EXPECT_TRUE(board.events().empty());
  EXPECT_EQ(pelk_gpio_in(0, nullptr), 1);
}

TEST_F(PelkBoard, AnLedLineIsExportedOnceThenOnlyWritten) {
  EXPECT_EQ(pelk_led(1, 1), 0);
  EXPECT_EQ(pelk_led(1, 0), 0);
  // The order is forced by sysfs: the gpio57 directory appears only after the export, and the
  // value can be written only once the direction is out.
  EXPECT_TRUE(exactly(
      board.events().only("write"),
      {wrote("/sys/class/gpio/export", "57"), wrote("/sys/class/gpio/gpio57/direction", "out"),
       wrote("/sys/class/gpio/gpio57/value", "1"), wrote("/sys/class/gpio/gpio57/value", "0")}));
  EXPECT_EQ(board.line(57).value, 0);
  EXPECT_TRUE(board.line(57).output);
}

TEST_F(PelkBoard, AllLedsTakeOneBitEachInLineOrder) {
  EXPECT_EQ(pelk_led(255, 0xF5), 0);  // bits 5 to 7 ignored
  std::vector<std::pair<std::string, std::string>> values;
  // The first use of a line also writes its export and direction files, so only the value writes
  // are kept.
  for (const auto &w : board.events().writes())
    if (w.first.ends_with("/value")) values.push_back(w);
  const std::vector<std::pair<std::string, std::string>> expected = {{value_file(56), "1"},
                                                                     {value_file(57), "0"},
                                                                     {value_file(58), "1"},
                                                                     {value_file(59), "0"},
                                                                     {value_file(60), "1"}};
  EXPECT_EQ(values, expected);
}

TEST_F(PelkBoard, AFailedLedStepLeavesTheLineToBeExportedAgain) {
  // Refuses one file, expects LED 0 to fail with 1 and returns the error text. Each call below
  // gets one step further than the last, and the log is cleared so that it holds the latest call
  // alone.
  auto refused = [&](const char *path) {
    board.refuse_open(path);
    board.clear_events();
    return printed([] { EXPECT_EQ(pelk_led(0, 1), 1); }).err;
  };
  EXPECT_EQ(refused("/sys/class/gpio/export"), "Failed to open export file: Permission denied\n");
  EXPECT_EQ(refused("/sys/class/gpio/gpio56/direction"),
            "Failed to open direction file: Permission denied\n");
  // Prepared again: the kernel refuses the second export as busy, which is not checked.
  EXPECT_EQ(refused("/sys/class/gpio/gpio56/value"),
            "Failed to open value file: Permission denied\n");
  EXPECT_TRUE(
      exactly(board.events().only("write"), {wrote("/sys/class/gpio/export", "56").fails(EBUSY),
                                             wrote("/sys/class/gpio/gpio56/direction", "out")}));
  // A failed value write does not undo the preparation.
  board.clear_events();
  EXPECT_EQ(pelk_led(0, 1), 0);
  EXPECT_TRUE(exactly(board.events().only("write"), {wrote("/sys/class/gpio/gpio56/value", "1")}));

  board.clear_events();
  // LEDs run from 0 to 4, so 5 is refused without a message or an event.
  Printed p = printed([] { EXPECT_EQ(pelk_led(5, 1), 1); });
  EXPECT_EQ(p.out + p.err, "");
  EXPECT_TRUE(board.events().empty());
}

}  // namespace
}  // namespace morvek_test

namespace morvek_test {
namespace {

TEST_F(PelkBoard, WatchdogShowsTheTimeoutTheDriverSet) {
  // With this granularity the 45 seconds asked for become 60. The printed figure must therefore be
  // the one handed back by the timeout request, not the caller's.
  ASSERT_EQ(board.set("watchdog.granularity", "60"), "");
  Printed p = printed([] { EXPECT_EQ(pelk_wdt(1, 45), 0); });
  EXPECT_EQ(p.out, "Watchdog timeout set to 60 seconds\nWatchdog started\n");
  WatchdogState s = board.watchdog().state();
  EXPECT_TRUE(s.running);  // closed without the magic character
  EXPECT_EQ(s.timeout, 60u);
  // The timeout is set before the option that starts the watchdog. No write precedes the close,
  // hence the kernel's warning and a watchdog that keeps running.
  EXPECT_TRUE(exactly(
      board.events().on("/dev/watchdog"),
      {opened("/dev/watchdog"), ioctl_on("/dev/watchdog", 0xC0045706).returns(0),
       ioctl_on("/dev/watchdog", 0x80045704).returns(0),
       Step{"/dev/watchdog", "warn", "watchdog did not stop!", {}, {}}, closed("/dev/watchdog")}));

  // Stopping sets the timeout first as well, and 10 becomes 60 in the same way.
  p = printed([] { EXPECT_EQ(pelk_wdt(0, 10), 0); });
  EXPECT_EQ(p.out, "Watchdog timeout set to 60 seconds\nWatchdog stopped\n");
  EXPECT_FALSE(board.watchdog().state().running);
}

TEST_F(PelkBoard, WatchdogFailuresNameTheirStep) {
  const struct {
    const char *setting;  // a watchdog option switched for the case, or none: open refused
    uint8_t enable;
    const char *out, *err;
  } cases[] = {
      {nullptr, 1, "", "Failed to open watchdog device: Permission denied\n"},
      {"settimeout", 1, "", "Failed to set watchdog timeout: Operation not supported\n"},
      {"nowayout", 0, "Watchdog timeout set to 20 seconds\n",
       "Failed to stop watchdog: Device or resource busy\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.err);
    if (c.setting) {
      // The enable value also gives the direction of the switch: settimeout is turned off for its
      // case (enable 1), nowayout is turned on for its case (enable 0).
      ASSERT_EQ(board.set(std::string("watchdog.") + c.setting, c.enable ? "0" : "1"), "");
    } else {
      board.refuse_open("/dev/watchdog");
    }
    Printed p = printed([&] { EXPECT_EQ(pelk_wdt(c.enable, 20), -1); });
    EXPECT_EQ(p.out, c.out);
    EXPECT_EQ(p.err, c.err);
    if (c.setting) {
      // Put back, so that the next case meets its own failure only.
      ASSERT_EQ(board.set(std::string("watchdog.") + c.setting, c.enable ? "1" : "0"), "");
    }
  }
  // Every failure after the open closed the device again, and nothing was ever written to it.
  EventLog log = board.events().on("/dev/watchdog");
  // Three cases make three opens, and the two that got the device make two closes.
  EXPECT_EQ(log.only("open").size(), log.only("close").size() + 1);  // the refused open
  EXPECT_TRUE(log.only("write").empty());
}

}  // namespace
}  // namespace morvek_test

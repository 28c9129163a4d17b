// SPDX-License-Identifier: MIT
// The mirt board's LEDs, buzzer and watchdog: the pelk board's lines and sequences, reached
// through the mirt driver.
#include <linux/watchdog.h>

#include "morvek.h"
#include "pelk_fixture.hpp"

namespace morvek_test {
namespace {

std::string gpio(int line, const char *attribute) {
  return "/sys/class/gpio/gpio" + std::to_string(line) + "/" + attribute;
}

TEST(MirtLines, LedsAreExportedOnceAndWrittenInChannelOrder) {
  TestBoard board("mirt");
  EXPECT_EQ(mirt_led(255, 0x15), 0);
  // 0x15 is binary 10101, so LEDs 0, 2 and 4 go on while 1 and 3 are written as off.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(board.line(gpios[i]).value, (0x15 >> i) & 1) << gpios[i];
    EXPECT_EQ(board.line(gpios[i]).output, true) << gpios[i];
  }
  // Each line is exported, given its direction and set before the next is touched: the value of 56
  // comes ahead of the export of 57.
  EXPECT_TRUE(in_order(board.events().only("write"),
                       {wrote("/sys/class/gpio/export", "56"), wrote(gpio(56, "direction"), "out"),
                        wrote(gpio(56, "value"), "1"), wrote("/sys/class/gpio/export", "57"),
                        wrote(gpio(60, "value"), "1")}));
  board.clear_events();
  EXPECT_EQ(mirt_led(1, 1), 0);  // exported already: the value alone
  EXPECT_TRUE(exactly(board.events().only("write"), {wrote(gpio(57, "value"), "1")}));
  EXPECT_EQ(mirt_led(5, 1), 1);  // no such LED
  board.vanish(gpio(58, "value"));
  Printed p = printed([] { EXPECT_EQ(mirt_led(2, 0), 1); });
  EXPECT_EQ(p.err, "Failed to open value file: No such file or directory\n");
}

TEST(MirtLines, BuzzerChirpsOnLine21AndWatchdogRunsTheSequence) {
  TestBoard board("mirt");
  Printed p = printed([] { EXPECT_EQ(mirt_buzzer_set(), 0); });
  EXPECT_EQ(p.out, "Buzzer test start...\nBuzzer test okay!\n");
  // The explicit lengths keep the closing NUL, which the buzzer code writes along with the text.
  // The LED code writes the text alone.
  EXPECT_TRUE(in_order(board.events(), {wrote("/sys/class/gpio/export", std::string("21\0", 3)),
                                        wrote(gpio(21, "direction"), std::string("out\0", 4))}));
  // As many edges as writes means that no write repeated the level before it: 180 changes make 90
  // pulses.
  EXPECT_EQ(board.events().on(gpio(21, "value")).only("write").size(), 180u);
  EXPECT_EQ(board.edges(21).size(), 180u);

  WatchdogOptions options = board.watchdog().options();
  // The device now counts in steps of 60 seconds, so a request for 45 becomes 60. The driver must
  // print the period the device settled on, not the one asked for.
  options.granularity = 60;
  board.watchdog().set_options(options);
  p = printed([] { EXPECT_EQ(mirt_wdt(1, 45), 0); });
  EXPECT_EQ(p.out, "Watchdog timeout set to 60 seconds\nWatchdog started\n");
  EXPECT_TRUE(board.watchdog().state().running);
  p = printed([] { EXPECT_EQ(mirt_wdt(0, 45), 0); });
  EXPECT_EQ(p.out, "Watchdog timeout set to 60 seconds\nWatchdog stopped\n");
  EXPECT_FALSE(board.watchdog().state().running);
  EXPECT_TRUE(board.events().on("/dev/watchdog").only("write").empty());  // no magic close
}

}  // namespace
}  // namespace morvek_test

// SPDX-License-Identifier: MIT
// User LEDs: binding and counting, switching, toggling and reading one LED, the mask form.
#include "kernel/sysfs.hpp"
#include "gateway_board.hpp"

namespace gateway_test {
namespace {

const std::string bind_path = std::string(LedsGpio::driver_dir) + "/bind";
const std::string unbind_path = std::string(LedsGpio::driver_dir) + "/unbind";

std::string brightness(int led) {
  return "/sys/class/leds/userled-" + std::to_string(led) + "/brightness";
}

class GatewayLeds : public GatewayBoard {
 protected:
  void init() {
    ASSERT_EQ(vorq_userled_init(), 0);
    board.clear_events();
  }
  // Brightness of each LED, as one string of numbers.
  std::string levels() {
    std::string out;
    for (int i = 0; i < vorq_userled_count(); ++i) {
      Led *l = leds().led("userled-" + std::to_string(i));
      out += (out.empty() ? "" : " ") + (l ? std::to_string(l->brightness()) : "-");
    }
    return out;
  }
  void light(int led, unsigned level) {
    leds().led("userled-" + std::to_string(led))->set_brightness(level);
  }
};

TEST_F(GatewayLeds, InitBindsTheDeviceAndCountsItsLeds) {
  EXPECT_EQ(vorq_userled_count(), 0);
  ASSERT_EQ(vorq_userled_init(), 0);
  EXPECT_EQ(vorq_userled_count(), 4);
  EXPECT_TRUE(leds().bound("user_leds"));
  EXPECT_TRUE(exactly(board.events().on(bind_path),
                      {opened(bind_path).with_flags("O_WRONLY"),
                       wrote(bind_path, "user_leds").returns(9), closed(bind_path)}));
  // Bound already: the driver refuses the bind, and the LEDs are counted all the same.
  EXPECT_EQ(UsrLed_Open(), 0);
  EXPECT_EQ(vorq_userled_count(), 4);
  EXPECT_TRUE(board.saw({wrote(bind_path, "user_leds").fails(EBUSY)}));
}

TEST_F(GatewayLeds, OnlyUserLedLinksCount) {
  set("leds.user_leds.count", "6");
  board.board().mkdir("/sys/class/leds/userled-9");  // a directory, not a class link
  board.board().symlink("/sys/class/leds/mmc0::", "/sys/devices/platform/user_leds");
  ASSERT_EQ(vorq_userled_init(), 0);
  EXPECT_EQ(vorq_userled_count(), 6);
}

TEST_F(GatewayLeds, SetsTogglesAndReadsOneLed) {
  init();
  EXPECT_EQ(vorq_userled_set(1, VORQ_USERLED_ON), 0);
  EXPECT_TRUE(exactly(board.events(), {opened(brightness(1)).with_flags("O_RDWR"),
                                       wrote(brightness(1), "1\n"), closed(brightness(1))}));
  EXPECT_EQ(vorq_userled_get(1), 1);
  EXPECT_TRUE(board.saw({opened(brightness(1)).with_flags("O_RDONLY"), read_from(brightness(1))}));
  EXPECT_EQ(vorq_userled_set(1, VORQ_USERLED_OFF), 0);
  EXPECT_EQ(vorq_userled_get(1), 0);

  struct Case {
    unsigned before;
    const char *written;
  } toggles[] = {{1, "0\n"}, {0, "1\n"}, {255, "0\n"}};
  for (const Case &c : toggles) {
    SCOPED_TRACE(c.before);
    light(2, c.before);
    board.clear_events();
    EXPECT_EQ(vorq_userled_set(2, VORQ_USERLED_TOGGLE), 0);
    EXPECT_TRUE(
        in_order(board.events(), {read_from(brightness(2)), wrote(brightness(2), c.written)}));
  }
  light(3, 255);
  EXPECT_EQ(vorq_userled_get(3), 1);
  EXPECT_EQ(levels(), "0 0 0 255");
}

TEST_F(GatewayLeds, BadIndexOrActionChangesNothing) {
  init();
  struct Case {
    unsigned index;
    int action;
  } cases[] = {{4, VORQ_USERLED_ON}, {unsigned(-1), VORQ_USERLED_ON}, {0, 7}, {0, -1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.index);
    errno = 0;
    EXPECT_EQ(vorq_userled_set(c.index, c.action), -1);
    EXPECT_EQ(errno, EINVAL);
  }
  errno = 0;
  EXPECT_EQ(vorq_userled_get(5), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_TRUE(board.events().only("write").empty());
  EXPECT_EQ(levels(), "0 0 0 0");
}

// A failed write is reported and the LED keeps its level; so is a read that fails.
TEST_F(GatewayLeds, FailuresOfTheBrightnessAttribute) {
  init();
  board.fail_next_write(brightness(0), EIO);
  EXPECT_EQ(vorq_userled_set(0, VORQ_USERLED_ON), -1);
  board.fail_next_read(brightness(0), EIO, 2);
  EXPECT_EQ(vorq_userled_set(0, VORQ_USERLED_TOGGLE), -1);
  EXPECT_EQ(vorq_userled_get(0), -1);
  board.vanish(brightness(0));
  EXPECT_EQ(vorq_userled_set(0, VORQ_USERLED_ON), -1);
  EXPECT_EQ(vorq_userled_get(0), -1);
  EXPECT_EQ(RUV_UsrLed(0, VORQ_USERLED_ON), -16);
  EXPECT_EQ(levels(), "0 0 0 0");
}

TEST_F(GatewayLeds, TheMaskFormSetsEveryLed) {
  init();
  light(1, 1);
  EXPECT_EQ(RUV_UsrLed(-1, 5), 0);
  EXPECT_EQ(levels(), "1 0 1 0");
  // Every LED is tried even after a failure, which the result reports.
  board.fail_next_write(brightness(1), EIO);
  EXPECT_EQ(RUV_UsrLed(-1, 0xa), -1);
  EXPECT_EQ(levels(), "0 0 0 1");
  EXPECT_EQ(board.events().only("write").size(), 8u);
}

// Bit j is LED j; the LEDs past the mask's 32 bits have no bit and are darkened.
TEST_F(GatewayLeds, LedsPastTheMaskAreDark) {
  set("leds.user_leds.count", "34");
  init();
  ASSERT_EQ(vorq_userled_count(), 34);
  light(32, 1);
  EXPECT_EQ(RUV_UsrLed(-1, -1), 0);
  EXPECT_EQ(levels().substr(levels().size() - 7), "1 1 0 0");
}

TEST_F(GatewayLeds, OneLedByItsIndex) {
  init();
  EXPECT_EQ(RUV_UsrLed(0, VORQ_USERLED_ON), 0);
  EXPECT_EQ(RUV_UsrLed(0, VORQ_USERLED_TOGGLE), 0);
  EXPECT_EQ(RUV_UsrLed(2, VORQ_USERLED_TOGGLE), 0);
  EXPECT_EQ(levels(), "0 0 1 0");
  board.clear_events();
  for (auto [index, arg] : {std::pair{4, 1}, {0, 3}, {0, -1}, {-2, 1}}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(RUV_UsrLed(index, arg), -16);
  }
  EXPECT_TRUE(board.events().empty());
}

TEST_F(GatewayLeds, CloseUnbindsAndForgetsTheLeds) {
  init();
  EXPECT_EQ(UsrLed_Close(), 9);
  EXPECT_TRUE(board.saw(
      {opened(unbind_path).with_flags("O_WRONLY"), wrote(unbind_path, "user_leds").returns(9)}));
  EXPECT_FALSE(leds().bound("user_leds"));
  EXPECT_EQ(vorq_userled_count(), 0);
  EXPECT_EQ(RUV_UsrLed(-1, 1), -1);
  errno = 0;
  EXPECT_EQ(vorq_userled_set(0, VORQ_USERLED_ON), -1);
  EXPECT_EQ(errno, EINVAL);
  // Not bound any more: the driver refuses, and the count stays as it is.
  ASSERT_EQ(vorq_userled_init(), 0);
  board.fail_next_write(unbind_path, ENODEV);
  EXPECT_EQ(vorq_userled_uninit(), -5);
  EXPECT_EQ(vorq_userled_count(), 4);
}

TEST_F(GatewayLeds, MissingDriverOrClass) {
  board.vanish(unbind_path);
  EXPECT_EQ(UsrLed_Close(), -19);
  set("leds.user_leds.bound", "1");  // so that the bind makes nothing anew
  board.vanish("/sys/class/leds");
  EXPECT_EQ(vorq_userled_init(), -1);
  EXPECT_EQ(UsrLed_Open(), -1);
  EXPECT_EQ(vorq_userled_count(), 0);
  board.vanish(bind_path);
  EXPECT_EQ(vorq_userled_init(), -19);
}

}  // namespace
}  // namespace gateway_test

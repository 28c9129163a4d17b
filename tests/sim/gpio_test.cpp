// SPDX-License-Identifier: MIT
// The sysfs GPIO controller: what each store does and the kernel's error codes.
#include "board_fixture.hpp"

namespace boardsim::testing {
namespace {

const std::string gpio = "/sys/class/gpio/";

struct Store {
  std::string path;
  std::string text;
  int error;  // 0: the store succeeds
};

TEST(Gpio, StoresFollowTheKernelsRules) {
  TestBoard board("qzlib");
  const Store steps[] = {
      {"export", "17", EINVAL},  // no chip owns it
      {"export", "abc", EINVAL},
      {"export", "", 0},  // an empty write stores nothing and returns 0
      {"export", "\n", EINVAL},
      {"export", "99999999999999999999", ERANGE},
      {"export", "0xcb", 0},  // kstrtol base 0: line 203
      {"export", "203", EBUSY},
      {"export", "132\n", 0},
      {"unexport", "133", EINVAL},  // not exported
      {"gpio203/direction", "sideways", EINVAL},
      {"gpio203/value", "1", EPERM},  // an input
      {"gpio203/direction", "out\n", 0},
      {"gpio203/value", "x", EINVAL},
      {"gpio203/value", "5", 0},      // non-zero is 1
      {"gpio203/edge", "both", EIO},  // not on an output
      {"gpio132/edge", "bogus", EINVAL},
      {"gpio132/edge", "falling", 0},
      {"gpio132/active_low", "7", 0},
  };
  for (const Store &s : steps) {
    SCOPED_TRACE(s.path + " <- " + s.text);
    EXPECT_EQ(store(gpio + s.path, s.text), s.error);
  }
  EXPECT_EQ(show(gpio + "gpio203/direction"), "out\n");
  EXPECT_EQ(show(gpio + "gpio203/value"), "1\n");
  EXPECT_EQ(show(gpio + "gpio132/edge"), "falling\n");
  EXPECT_EQ(show(gpio + "gpio132/active_low"), "1\n");
  EXPECT_EQ(show(gpio + "gpio132/value"), "1\n");  // level 0, inverted
  // Attributes without a show or a store refuse the open.
  EXPECT_EQ(show(gpio + "export"), "EACCES");
}

TEST(Gpio, InputLevelsAndActiveLow) {
  TestBoard board("qzlib");
  ASSERT_EQ(store(gpio + "export", "134"), 0);
  board.set_input(134, 1);
  EXPECT_EQ(show(gpio + "gpio134/value"), "1\n");
  ASSERT_EQ(store(gpio + "gpio134/active_low", "1"), 0);
  EXPECT_EQ(show(gpio + "gpio134/value"), "0\n");
  EXPECT_EQ(board.set("gpio.134", "0"), "");
  EXPECT_EQ(show(gpio + "gpio134/value"), "1\n");
  EXPECT_NE(board.set("gpio.136", "1"), "");
  EXPECT_NE(board.set("gpio.134", "2"), "");

  // "high" and "low" set the pin, whatever active_low says; value writes are logical.
  ASSERT_EQ(store(gpio + "export", "141"), 0);
  ASSERT_EQ(store(gpio + "gpio141/active_low", "1"), 0);
  ASSERT_EQ(store(gpio + "gpio141/direction", "high"), 0);
  EXPECT_EQ(board.line(141).level, 1);
  EXPECT_EQ(show(gpio + "gpio141/value"), "0\n");
  ASSERT_EQ(store(gpio + "gpio141/value", "1"), 0);
  EXPECT_EQ(board.line(141).level, 0);
  EXPECT_TRUE(board.line(141).output);
}

TEST(Gpio, UnexportRemovesTheLineAndItsOpenFiles) {
  TestBoard board("qzlib");
  ASSERT_EQ(store(gpio + "export", "200"), 0);
  int fd = open((gpio + "gpio200/value").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(store(gpio + "unexport", "200"), 0);
  char buf[4];
  EXPECT_EQ(read(fd, buf, sizeof buf), -1);
  EXPECT_EQ(errno, ENODEV);
  close(fd);
  EXPECT_EQ(show(gpio + "gpio200/value"), "ENOENT");
  EXPECT_FALSE(board.line(200).exported);
  EXPECT_EQ(store(gpio + "unexport", "200"), EINVAL);
  ASSERT_EQ(store(gpio + "export", "200"), 0);  // and back
  EXPECT_EQ(show(gpio + "gpio200/direction"), "in\n");
}

TEST(Gpio, ReadsServeOnePageUntilTheNextReadAtOffsetZero) {
  TestBoard board("qzlib");
  ASSERT_EQ(store(gpio + "export", "203"), 0);
  ASSERT_EQ(store(gpio + "gpio203/direction", "out"), 0);
  int fd = open((gpio + "gpio203/value").c_str(), O_RDWR);
  char c;
  ASSERT_EQ(read(fd, &c, 1), 1);
  EXPECT_EQ(c, '0');
  ASSERT_EQ(store(gpio + "gpio203/value", "1"), 0);
  ASSERT_EQ(read(fd, &c, 1), 1);
  EXPECT_EQ(c, '\n');  // the rest of the page shown before
  char rest[4];
  EXPECT_EQ(read(fd, rest, sizeof rest), 0);
  EXPECT_EQ(lseek(fd, 0, SEEK_SET), 0);
  ASSERT_EQ(read(fd, &c, 1), 1);
  EXPECT_EQ(c, '1');
  EXPECT_EQ(lseek(fd, 0, SEEK_END), -1);
  EXPECT_EQ(errno, EINVAL);
  close(fd);
}

// The kernel parses a store as a C string: a text written with its terminating zero byte, as
// some drivers write it, is the text before the zero.
TEST(Gpio, StoresEndAtAZeroByte) {
  TestBoard board("qzlib");
  using namespace std::string_literals;
  EXPECT_EQ(store(gpio + "export", "203\0"s), 0);
  EXPECT_EQ(store(gpio + "gpio203/direction", "out\0"s), 0);
  EXPECT_EQ(store(gpio + "gpio203/value", "1\0"s), 0);
  EXPECT_EQ(store(gpio + "gpio203/value",
                  "\0"
                  "1"s),
            EINVAL);
  EXPECT_EQ(board.line(203).level, 1);
  EXPECT_TRUE(board.saw({wrote(gpio + "gpio203/value", "1\0"s).returns(2)}));
}

TEST(Gpio, TracedLineRecordsEachChangeOfItsLevel) {
  TestBoard board("qzlib");
  auto &controller = *board.board().component<GpioController>();
  controller.trace(203);
  ASSERT_EQ(store(gpio + "export", "203"), 0);
  ASSERT_EQ(store(gpio + "gpio203/direction", "high"), 0);
  ASSERT_EQ(store(gpio + "gpio203/value", "1"), 0);  // no change
  ASSERT_EQ(store(gpio + "gpio203/value", "0"), 0);
  ASSERT_EQ(store(gpio + "gpio203/direction", "in"), 0);
  board.set_input(203, 1);
  std::vector<int> levels;
  double last = 0;
  for (const GpioController::Edge &e : controller.edges(203)) {
    levels.push_back(e.level);
    EXPECT_GE(e.time, last);
    last = e.time;
  }
  EXPECT_EQ(levels, (std::vector<int>{1, 0, 1}));
  EXPECT_TRUE(controller.edges(202).empty());  // not traced
  EXPECT_NE(board.state_json().find("\"edges\": ["), std::string::npos);
}

TEST(Gpio, StartUpPreparesLines) {
  TestBoard board("qzlib");
  auto &controller = *board.board().component<GpioController>();
  EXPECT_TRUE(controller.prepare(203, true));
  EXPECT_TRUE(controller.prepare(132, false));
  EXPECT_FALSE(controller.prepare(7, true));
  EXPECT_EQ(show(gpio + "gpio203/direction"), "out\n");
  EXPECT_EQ(show(gpio + "gpio132/direction"), "in\n");
  EXPECT_EQ(store(gpio + "export", "203"), EBUSY);
}

}  // namespace
}  // namespace boardsim::testing

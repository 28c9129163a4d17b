// SPDX-License-Identifier: MIT
// The line functions on the /dev/GPIO device nodes, as the tollen and brask drivers use them:
// the exact shell commands each call runs and what its verification makes of the answers; and
// the two boards' buzzer and watchdog.
#include <linux/watchdog.h>

#include <climits>
#include <functional>

#include "board_support.hpp"
#include "drivers/platform/gpio_nodes.hpp"
#include "morvek.h"

namespace {

using namespace boardsim;
using namespace morvek_test;
using namespace std::string_literals;

using Commands = std::vector<std::string>;

// What each board's driver calls its DO write, DO read-back and DI read.
struct Driver {
  const char *board;
  int32_t (*out)(uint8_t channel, int value);
  int32_t (*out_get)(uint8_t channel, uint32_t *result);
  int32_t (*in)(uint8_t channel, uint32_t *result);
};

const Driver tollen{"tollen",
                    [](uint8_t c, int v) { return tollen_GPIO_output(c, static_cast<int8_t>(v)); },
                    tollen_GPIO_output_get, tollen_GPIO_input};
const Driver brask{"brask",
                   [](uint8_t c, int v) { return brask_gpio_out(c, static_cast<uint8_t>(v)); },
                   brask_do_get, brask_gpio_in};

void PrintTo(const Driver &driver, std::ostream *os) { *os << driver.board; }

std::string set_node(int line) { return "/dev/GPIO" + std::to_string(line) + "_Set"; }
std::string value_node(int line) { return "/dev/GPIO" + std::to_string(line) + "_Value"; }

Commands drive(int line, int level) {
  return {"echo out > " + set_node(line),
          "echo " + std::to_string(level) + " > " + value_node(line), "cat " + value_node(line)};
}

class NodeLines : public ::testing::TestWithParam<Driver> {
 protected:
  GpioNodes &nodes() { return *board.board().component<GpioNodes>(); }
  // The commands run since the last call.
  Commands ran() {
    Commands all = commands(board);
    Commands fresh(all.begin() + long(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }
  const Driver &driver = GetParam();
  TestBoard board{GetParam().board};

 private:
  std::size_t seen_ = 0;
};

TEST_P(NodeLines, OutputWriteDrivesTheLineAndReadsItBack) {
  EXPECT_EQ(driver.out(3, 1), 1);
  EXPECT_EQ(ran(), drive(3, 1));
  EXPECT_TRUE(exactly(board.events().only("write"), {wrote(set_node(3), "out\n").returns(4),
                                                     wrote(value_node(3), "1\n").returns(2)}));
  EXPECT_EQ(nodes().state(3)->level, 1);
  EXPECT_TRUE(nodes().state(3)->output);

  EXPECT_EQ(driver.out(3, 0), 1);
  EXPECT_EQ(ran(), drive(3, 0));
  EXPECT_EQ(nodes().state(3)->level, 0);

  // Values other than 0 and 1 run nothing.
  EXPECT_EQ(driver.out(2, 5), 1);
  EXPECT_EQ(driver.out(1, 7), 1);
  EXPECT_TRUE(ran().empty());
}

TEST_P(NodeLines, FailedVerificationGivesZero) {
  // A line without device nodes fails its check, and no command names it.
  EXPECT_EQ(driver.out(9, 1), 0);
  EXPECT_TRUE(ran().empty());
  // A line that refuses the level keeps reading the old one.
  board.fail_next_write(value_node(2), EIO);
  EXPECT_EQ(driver.out(2, 1), 0);
  EXPECT_EQ(nodes().state(2)->level, 0);
}

TEST_P(NodeLines, AllOutputsInOrderStoppingAtTheFirstFailedLine) {
  EXPECT_EQ(driver.out(255, 1), 1);
  Commands expected;
  for (int line = 1; line <= 8; ++line) {
    Commands one = drive(line, 1);
    expected.insert(expected.end(), one.begin(), one.end());
    EXPECT_EQ(nodes().state(line)->level, 1) << line;
  }
  EXPECT_EQ(ran(), expected);

  board.vanish(value_node(4));
  EXPECT_EQ(driver.out(255, 0), 0);
  expected.clear();
  for (int line = 1; line <= 4; ++line) {
    Commands one = drive(line, 0);
    expected.insert(expected.end(), one.begin(), one.end());
  }
  EXPECT_EQ(ran(), expected);
  EXPECT_EQ(nodes().state(5)->level, 1);  // higher lines untouched
}

TEST_P(NodeLines, OutputReadBackLeavesTheDirection) {
  ASSERT_EQ(driver.out(4, 1), 1);
  ran();
  uint32_t r = 0xDEADBEEF;
  EXPECT_EQ(driver.out_get(4, &r), 1);
  EXPECT_EQ(r, 1u);
  EXPECT_EQ(ran(), Commands{"cat " + value_node(4)});
  EXPECT_TRUE(nodes().state(4)->output);

  nodes().set_input(8, 1);
  EXPECT_EQ(driver.out_get(255, &r), 1);
  EXPECT_EQ(r, 0x88u);  // lines 4 and 8
  Commands expected;
  for (int line = 1; line <= 8; ++line) expected.push_back("cat " + value_node(line));
  EXPECT_EQ(ran(), expected);
}

TEST_P(NodeLines, InputReadMakesEachLineAnInputFirst) {
  ASSERT_EQ(driver.out(1, 0), 1);  // line 1 an output, low
  nodes().set_input(1, 1);
  nodes().set_input(6, 1);
  ran();
  uint32_t r = 0xDEADBEEF;
  EXPECT_EQ(driver.in(0, &r), 1);  // DI channel 0 is line 1
  EXPECT_EQ(r, 1u);
  EXPECT_EQ(ran(), (Commands{"echo in > " + set_node(1), "cat " + value_node(1)}));
  EXPECT_FALSE(nodes().state(1)->output);

  EXPECT_EQ(driver.in(255, &r), 1);
  EXPECT_EQ(r, 0x21u);  // lines 1 and 6
  Commands expected;
  for (int line = 1; line <= 8; ++line) {
    expected.push_back("echo in > " + set_node(line));
    expected.push_back("cat " + value_node(line));
  }
  EXPECT_EQ(ran(), expected);
}

// Lines outside 1 to 8 have no nodes: on a board, "echo ... > /dev/GPIO9_Set" would create a
// regular file in /dev that a later read-back takes for the line. They get the result of a
// failed check (a DO write 0, a read bit 0) with no command run and nothing on the board.
TEST_P(NodeLines, LinesWithoutNodesRunNothing) {
  const struct {
    const char *what;
    std::function<int32_t(uint32_t *)> call;
    int32_t result;
    uint32_t stored;
  } cases[] = {
      {"DO write, channel 0 high", [&](uint32_t *) { return driver.out(0, 1); }, 0, 0xDEADBEEF},
      {"DO write, channel 9 high", [&](uint32_t *) { return driver.out(9, 1); }, 0, 0xDEADBEEF},
      {"DO write, channel 254 low", [&](uint32_t *) { return driver.out(254, 0); }, 0, 0xDEADBEEF},
      {"DI read, channel 8 (line 9)", [&](uint32_t *r) { return driver.in(8, r); }, 1, 0},
      {"DI read, channel 254 (line 255)", [&](uint32_t *r) { return driver.in(254, r); }, 1, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    board.clear_events();
    uint32_t r = 0xDEADBEEF;
    EXPECT_EQ(c.call(&r), c.result);
    EXPECT_EQ(r, c.stored);
    EXPECT_TRUE(ran().empty());
    EXPECT_TRUE(board.events().empty()) << board.events().describe();
  }
}

TEST_P(NodeLines, NullResultRunsNothing) {
  EXPECT_EQ(driver.out_get(3, nullptr), 0);
  EXPECT_EQ(driver.in(3, nullptr), 0);
  EXPECT_TRUE(ran().empty());
}

INSTANTIATE_TEST_SUITE_P(Boards, NodeLines, ::testing::Values(tollen, brask),
                         [](const auto &param) { return std::string(param.param.board); });

TEST(NodeLineReads, ChannelsWithoutNodes) {
  TestBoard board("brask");
  uint32_t r = 0xDEADBEEF;
  // brask refuses DO channels 9 to 254 without running anything ...
  EXPECT_EQ(brask_do_get(9, &r), 0);
  EXPECT_EQ(brask_do_get(254, &r), 0);
  EXPECT_EQ(r, 0xDEADBEEFu);
  EXPECT_TRUE(commands(board).empty());
  // ... channel 0 and tollen's other channels read as a line without nodes: 0, with no command.
  EXPECT_EQ(brask_do_get(0, &r), 1);
  EXPECT_EQ(r, 0u);
  r = 0xDEADBEEF;
  EXPECT_EQ(tollen_GPIO_output_get(9, &r), 1);
  EXPECT_EQ(r, 0u);
  for (int32_t line : {0, 9, 12, -1, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(line);
    const char *text = Get_Value(line);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(GPIO_OUT1(line), 0);
    EXPECT_EQ(GPIO_OUT0(line), 0);
    EXPECT_EQ(GPIO_IN(line), 0);
  }
  EXPECT_TRUE(commands(board).empty());
  EXPECT_TRUE(board.events().empty()) << board.events().describe();
  // The text of a line with nodes is replaced by the empty one.
  board.board().component<GpioNodes>()->set_input(2, 1);
  ASSERT_STREQ(Get_Value(2), "1\n");
  EXPECT_STREQ(Get_Value(9), "");
}

struct Chirps {
  const char *board;
  int32_t (*buzzer)();
  int32_t (*wdt)(uint8_t, int32_t);
};

void PrintTo(const Chirps &chirps, std::ostream *os) { *os << chirps.board; }

class NodeBoard : public ::testing::TestWithParam<Chirps> {
 protected:
  TestBoard board{GetParam().board};
};

TEST_P(NodeBoard, BuzzerChirpsOnLine106) {
  Printed printed;
  EXPECT_EQ(printing(printed, GetParam().buzzer), 0);
  EXPECT_EQ(printed.out, "Buzzer test start...\nBuzzer test okay!\n");
  const Writes writes = board.events().writes();
  ASSERT_EQ(writes.size(), 182u);
  EXPECT_EQ(writes[0], (std::pair<std::string, std::string>{export_file, "106\0"s}));
  EXPECT_EQ(writes[1], (std::pair<std::string, std::string>{direction_file(106), "out\0"s}));
  EXPECT_EQ(writes[2], (std::pair<std::string, std::string>{value_file(106), "1\0"s}));
  EXPECT_EQ(writes[181], (std::pair<std::string, std::string>{value_file(106), "0\0"s}));
  EXPECT_EQ(board.edges(106).size(), 180u);
}

TEST_P(NodeBoard, WatchdogSequenceStartsAndStopsWithTheOptionsRequest) {
  const auto wdt = GetParam().wdt;
  Printed printed;
  EXPECT_EQ(printing(printed, [=] { return wdt(1, 30); }), 0);
  EXPECT_EQ(printed.out, "Watchdog timeout set to 30 seconds\nWatchdog started\n");
  EXPECT_TRUE(exactly(
      board.events(),
      {opened("/dev/watchdog"), ioctl_on("/dev/watchdog", WDIOC_SETTIMEOUT),
       ioctl_on("/dev/watchdog", WDIOC_SETOPTIONS),
       Step{"/dev/watchdog", "warn", "watchdog did not stop!", {}, {}}, closed("/dev/watchdog")}));
  EXPECT_TRUE(board.watchdog().state().running);  // closed without the magic character

  EXPECT_EQ(printing(printed, [=] { return wdt(0, 30); }), 0);
  EXPECT_EQ(printed.out, "Watchdog timeout set to 30 seconds\nWatchdog stopped\n");
  EXPECT_FALSE(board.watchdog().state().running);

  // A stop whose timeout is refused does not leave the timer its open started.
  EXPECT_EQ(printing(printed, [=] { return wdt(0, 0); }), -1);
  EXPECT_EQ(printed.err, "Failed to set watchdog timeout: Invalid argument\n");
  EXPECT_FALSE(board.watchdog().state().running);

  configure_watchdog(board, [](WatchdogOptions &o) { o.nowayout = true; });
  EXPECT_EQ(printing(printed, [=] { return wdt(0, 30); }), -1);
  EXPECT_EQ(printed.err, "Failed to stop watchdog: Device or resource busy\n");
  EXPECT_TRUE(board.saw({closed("/dev/watchdog")}));
}

INSTANTIATE_TEST_SUITE_P(Boards, NodeBoard,
                         ::testing::Values(Chirps{"tollen", tollen_buzzer_set, tollen_wdt},
                                           Chirps{"brask", brask_buzzer_set, brask_wdt}),
                         [](const auto &param) { return std::string(param.param.board); });

}  // namespace

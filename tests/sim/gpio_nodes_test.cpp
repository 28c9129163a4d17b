// SPDX-License-Identifier: MIT
// The /dev/GPIO device nodes of the tollen and brask boards, as the shell reaches them.
#include "board_fixture.hpp"
#include "drivers/platform/gpio_nodes.hpp"

namespace boardsim::testing {
namespace {

// Every access goes through a child shell, while nodes reaches the same board's state from this
// process.
TEST(GpioNodes, DirectionAndLevelThroughTheShell) {
  TestBoard board("tollen");
  auto &nodes = *board.board().component<GpioNodes>();
  EXPECT_EQ(command_output("cat /dev/GPIO3_Set /dev/GPIO3_Value"), "in\n0\n");
  nodes.set_input(3, 1);
  EXPECT_EQ(command_output("cat /dev/GPIO3_Value"), "1\n");
  // The level stays 1, the value set_input gave it.
  EXPECT_NE(system("echo 0 > /dev/GPIO3_Value 2>/dev/null"), 0);  // an input refuses
  // The direction must change first, since an input refuses writes. The 7 is accepted and reads
  // back as 1.
  EXPECT_EQ(system("echo out > /dev/GPIO3_Set && echo 7 > /dev/GPIO3_Value"), 0);
  EXPECT_EQ(command_output("cat /dev/GPIO3_Set /dev/GPIO3_Value"), "out\n1\n");
  EXPECT_NE(system("echo sideways > /dev/GPIO3_Set 2>/dev/null"), 0);
  // There is no node 9, so cat prints only an error, which is discarded.
  EXPECT_EQ(command_output("cat /dev/GPIO9_Value 2>/dev/null"), "");
  EXPECT_TRUE(board.saw({wrote("/dev/GPIO3_Value", "0\n").fails(EPERM),
                         wrote("/dev/GPIO3_Set", "out\n").returns(4),
                         wrote("/dev/GPIO3_Set", "sideways\n").fails(EINVAL)}));
  EXPECT_EQ(nodes.state(3)->level, 1);
  EXPECT_TRUE(nodes.state(3)->output);
  // set returns an error text, empty on success.
  EXPECT_EQ(board.set("gpio_node.8", "1"), "");
  EXPECT_NE(board.set("gpio_node.9", "1"), "");
  EXPECT_EQ(nodes.state(8)->level, 1);
}

}  // namespace
}  // namespace boardsim::testing

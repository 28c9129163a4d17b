// SPDX-License-Identifier: MIT
// Children started with system() and popen() are on the same board, and a store refused by a
// driver fails the child's own write with the driver's errno.
#include <algorithm>

#include "board_fixture.hpp"
#include "target_program.hpp"

namespace boardsim::testing {
namespace {

TEST(Shell, RedirectionReachesTheBoard) {
  TestBoard board("qzlib");
  EXPECT_EQ(system("echo 203 > /sys/class/gpio/export"), 0);
  EXPECT_TRUE(board.line(203).exported);
  EXPECT_EQ(command_output("cat /sys/class/gpio/gpio203/value"), "0\n");
  EXPECT_TRUE(board.saw({wrote("/sys/class/gpio/export", "203\n").returns(4),
                         opened("/sys/class/gpio/gpio203/value"),
                         closed("/sys/class/gpio/gpio203/value")}));
  EXPECT_GE(board.processes().size(), 2u);
}

TEST(Shell, DriverErrorsComeBackFromTheWriteThatCausedThem) {
  TestBoard board("qzlib");
  const std::string probe =
      rtu_testing::target_command(std::string(PROBE_DIR) + "/probe-plain") + " write ";
  struct Case {
    const char *text;
    const char *path;
    const char *error;
  } cases[] = {
      {"999", "/sys/class/gpio/export", "EINVAL"},
      {"132", "/sys/class/gpio/export", "ok"},
      {"132", "/sys/class/gpio/export", "EBUSY"},
      {"1", "/sys/class/gpio/gpio132/value", "EPERM"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " > " + c.path);
    EXPECT_EQ(command_output(probe + c.text + " 2>&1 >" + c.path), c.error);
  }
  // The shell's own echo writes with write() too; dash reports any failure as "I/O error".
  EXPECT_NE(system("echo 132 > /sys/class/gpio/export 2>/dev/null"), 0);
  EXPECT_TRUE(board.saw({wrote("/sys/class/gpio/export", "999").fails(EINVAL),
                         wrote("/sys/class/gpio/export", "132").fails(EBUSY),
                         wrote("/sys/class/gpio/gpio132/value", "1").fails(EPERM),
                         wrote("/sys/class/gpio/export", "132\n").fails(EBUSY)}));
}

// A program that writes its standard output through stdio (coreutils echo) bypasses every
// wrapper; the board still takes the bytes as one store, but cannot report its errors.
TEST(Shell, StdioOfAnInheritedDescriptorStillStores) {
  TestBoard board("qzlib");
  EXPECT_EQ(system("/bin/echo 201 > /sys/class/gpio/export"), 0);
  EXPECT_TRUE(board.line(201).exported);
}

TEST(Shell, ForkedChildUsesItsOwnConnection) {
  TestBoard board("qzlib");
  ASSERT_EQ(store("/sys/class/gpio/export", "200"), 0);
  pid_t pid = fork();
  if (pid == 0)
    _exit(show("/sys/class/gpio/gpio200/value") == "0\n" &&
                  store("/sys/class/gpio/gpio200/direction", "high") == 0
              ? 0
              : 1);
  int status;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(show("/sys/class/gpio/gpio200/value"), "1\n");
}

TEST(Shell, ProcessesAnnounceTheirCommandLines) {
  TestBoard board("qzlib");
  ASSERT_EQ(system("echo 203 > /sys/class/gpio/export"), 0);
  ASSERT_EQ(command_output("cat /sys/class/gpio/gpio203/value"), "0\n");
  std::vector<std::vector<std::string>> seen;
  for (const Board::Process &p : board.processes()) seen.push_back(p.argv);
  using Argv = std::vector<std::string>;
  EXPECT_NE(
      std::find(seen.begin(), seen.end(), Argv{"sh", "-c", "echo 203 > /sys/class/gpio/export"}),
      seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), Argv{"cat", "/sys/class/gpio/gpio203/value"}),
            seen.end());
}

TEST(Shell, StandInCommandsActOnTheBoard) {
  TestBoard board("qzlib");
  board.board().command("boardsim-probe-tool",
                        [](const std::vector<std::string> &args, std::string &out, std::string &) {
                          for (const auto &a : args) out += a + ";";
                          out += "\n";
                          return 3;
                        });
  EXPECT_EQ(command_output("boardsim-probe-tool up can0; echo status $?"), "up;can0;\nstatus 3\n");
  EXPECT_TRUE(board.saw({Step{"boardsim-probe-tool", "exec", "up can0", {}, {}}}));
}

}  // namespace
}  // namespace boardsim::testing

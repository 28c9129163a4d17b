// SPDX-License-Identifier: MIT
// The gateway board the library's tests run on, its parts, and running a program on it (for
// the paths that end the process).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <vorq-hwlib.h>

#include "boardsim.hpp"
#include "drivers/of/devicetree.hpp"
#include "drivers/leds/leds_gpio.hpp"
#include "drivers/platform/vorq_dio.hpp"
#include "drivers/platform/vorq_irigb.hpp"
#include "target_program.hpp"

namespace gateway_test {

using namespace boardsim;
using Side = VorqDio::Side;

class GatewayBoard : public ::testing::Test {
 protected:
  VorqDio &dio() { return *board.board().component<VorqDio>(); }
  LedsGpio &leds() { return *board.board().component<LedsGpio>(); }
  VorqIrigb &irigb() { return *board.board().component<VorqIrigb>(); }

  // One '0' or '1' per channel.
  void set_lines(Side side, const std::string &levels) {
    ASSERT_TRUE(dio().set_channels(side, int(levels.size())));
    for (size_t i = 0; i < levels.size(); ++i) dio().set_level(side, int(i), levels[i] - '0');
  }
  void set(const std::string &key, const std::string &value) {
    ASSERT_EQ(board.set(key, value), "") << key;
  }

  TestBoard board{"gateway"};
};

// How a program ended (its exit status, or 128 + the signal), and what it wrote to its standard
// output and error, which share one pipe.
struct Ended {
  int status;
  std::string output;
};

// Runs a program of this build on the board (this process's environment puts it there) and
// waits for it.
inline Ended run_captured(const std::vector<std::string> &argv) {
  std::vector<std::string> command = rtu_testing::target_argv(argv);
  std::vector<char *> args;
  for (const std::string &a : command) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  std::fflush(stdout);
  std::fflush(stderr);
  int out[2];
  if (pipe(out) != 0) return {-1, "pipe failed"};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  Ended e{-1, {}};
  char buf[512];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) e.output.append(buf, size_t(n));
  close(out[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid)
    e.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return e;
}

}  // namespace gateway_test

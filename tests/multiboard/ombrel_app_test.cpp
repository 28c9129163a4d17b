// SPDX-License-Identifier: MIT
// The example application of the ombrel unit, linked against libmorvek, run on the simulated
// unit by the boardsim command: what it printed and the board's state afterwards.
#include <string>

#include "boardsim.hpp"
#include "target_program.hpp"

namespace {

struct Finished {
  int status;
  std::string out;
};

// boardsim run with its arguments, then the example with its own.
Finished run(const std::string &args, const std::string &app_args) {
  Finished r{-1, {}};
  r.out = boardsim::command_output(rtu_testing::target_command(BOARDSIM_TOOL) + " run " + args +
                                       " -- " + rtu_testing::target_command(OMBREL_APP) + " " +
                                       app_args + " 2>&1",
                                   &r.status);
  return r;
}

TEST(OmbrelApp, RunsOnTheSimulatedUnit) {
  const std::string state = ::testing::TempDir() + "ombrel-app-state.json";
  const Finished r = run("--board dovan --set gpio.99=1 --state " + state, "0x5");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            "Hostname: dovan\nboard_flag:3\nWatchdog timeout set to 10 seconds.\n"
            "inputs: 0 1 0 0\nrun: 1\n");
  const std::string s = boardsim::compact_file(state);
  const struct {
    const char *line;
    const char *shown;
  } lines[] = {
      {"144", "out\",\"value\":1"}, {"5", "out\",\"value\":0"},  {"138", "out\",\"value\":1"},
      {"81", "out\",\"value\":0"},  {"99", "in\",\"value\":1"},  {"148", "out\",\"value\":1"},
      {"57", "out\",\"value\":0"},  {"58", "out\",\"value\":1"},
  };
  for (const auto &l : lines)
    EXPECT_NE(
        s.find("\"" + std::string(l.line) + "\":{\"exported\":true,\"direction\":\"" + l.shown),
        std::string::npos)
        << l.line << " in " << s;
  // Armed, fed once, and still running after the program ended without stopping it.
  EXPECT_NE(s.find("\"/dev/watchdog\":{\"opens\":1,\"timeout\":10,\"running\":true,"
                   "\"keepalives\":1"),
            std::string::npos)
      << s;
}

TEST(OmbrelApp, RefusesAPatternItCannotShow) {
  const Finished r = run("--board dovan", "16");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "ombrel_app: the pattern is a number from 0 to 15\n");
}

}  // namespace

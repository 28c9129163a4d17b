// SPDX-License-Identifier: MIT
// The example application, run on the simulated board by the boardsim command.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "boardsim.hpp"
#include "target_program.hpp"

namespace {

// One run checks the application from outside: boardsim starts it on a gateway board whose input 0
// is 1, then its output and the state file left behind are searched.
TEST(GatewayApp, RunsOnTheSimulatedBoard) {
  // Tests run side by side: this run has a state file of its own.
  std::string state = ::testing::TempDir() + "gateway-app.XXXXXX";
  // mkstemp fills in the X's in place, so it needs writable data, and creates the file; only the
  // name is used afterwards.
  int fd = mkstemp(state.data());
  ASSERT_GE(fd, 0);
  close(fd);
  int status = -1;
  std::string out = boardsim::command_output(
      rtu_testing::target_command(BOARDSIM_TOOL) + " run --board gateway --set dio.in.0=1" +
          " --state " + state + " -- " + rtu_testing::target_command(GATEWAY_APP),
      &status);
  EXPECT_EQ(status, 0) << out;
  for (const char *line :
       {"vorq-hwlib 1.0.1 on GW-CB2 V1.3\n",
        "    type:    input\n    fd:      ", "    channs:  8\n", "4 user LEDs, LED 0 0\n",
        "IRIG-B tobe determined: status 0x2, PTP 0, time 0.000000000, source 0\n",
        "0 input events\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << " not in:\n" << out;

  // Read once the command has ended. The members are matched as substrings without spaces, as
  // compact_file gives them; outputs "10000000" is output 0 set and seven clear.
  std::string s = boardsim::compact_file(state);
  for (const char *member :
       {"\"board\":\"gateway\"", "\"outputs\":\"10000000\"",
        "\"trigger_modes\":[\"both\",\"both\",\"both\",\"both\",\"both\",\"both\",\"both\","
        "\"both\"]",
        "\"user_leds\":{\"bound\":false}",
        "\"commands\":[\"disable\",\"enable\",\"timesync_enable\",\"disable\"]",
        "\"/dev/watchdog0\":{\"opens\":1,\"timeout\":60,\"running\":false,\"keepalives\":1",
        "\"/dev/watchdog1\":{\"opens\":0"})
    EXPECT_NE(s.find(member), std::string::npos) << member << " not in:\n" << s;
  // Reached even when an EXPECT fails; only the ASSERT returns early, and then no file was made.
  std::remove(state.c_str());
}

}  // namespace

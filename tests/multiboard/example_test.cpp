// The sample application end to end: run on a simulated pelk board by the boardsim command,
// judged by its output and by the board's state.
#include <string>

#include "boardsim.hpp"
#include "target_program.hpp"

namespace {

using boardsim::command_output;
using boardsim::compact_file;

TEST(Example, PelkDemoRunsOnTheSimulatedBoard) {
  const std::string state = ::testing::TempDir() + "morvek-pelk-demo.json";
  int status = -1;
  std::string out = command_output(
      rtu_testing::target_command(BOARDSIM_TOOL) +
          " run --board pelk --set gpio.98=1 --set gpio.117=1 --set ttyS1.echo=1 --state " +
          state + " -- " + rtu_testing::target_command(DEMO) + " 2>&1",
      &status);
  EXPECT_EQ(status, 0) << out;
  for (const char *line : {"Hostname: pelk\n", "board_flag:1\n", "inputs: 0x201\n",
                           "Watchdog timeout set to 30 seconds\n", "serial reply: hello\n",
                           "Calling can_receive for CAN interface: can0\n", "Buzzer test okay!\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\nin:\n" << out;
  EXPECT_EQ(out.find("FAILED"), std::string::npos) << out;

  std::string s = compact_file(state);  // the expected texts are written without blanks
  for (const char *part : {
           // Controller frames: outputs written, then read back and answered.
           "\"/dev/ttyS0\":{\"written\":\"a0ff0faea1ffff9f\",\"answered\":\"0f\"",
           "\"/dev/ttyS1\":{\"written\":\"68656c6c6f\",\"answered\":\"68656c6c6f\"",
           "\"speed\":115200",
           "\"can0\":{\"index\":3,\"up\":true,\"bitrate\":500000,"
           "\"frames\":[{\"from\":\"host\",\"id\":291,\"data\":\"1122\"}]}",
           "{\"path\":\"ifconfig\",\"op\":\"exec\",\"text\":\"can0\"}",
           "{\"path\":\"ip\",\"op\":\"exec\",\"text\":\"linksetcan0uptypecanbitrate500000\"}",
           "\"56\":{\"exported\":true,\"direction\":\"out\",\"value\":1",
           "\"57\":{\"exported\":true,\"direction\":\"out\",\"value\":0",
           "\"/dev/watchdog\":{\"opens\":1,\"timeout\":30,\"running\":true",
       })
    EXPECT_NE(s.find(part), std::string::npos) << part << "\nin:\n" << s;
}

}  // namespace

// SPDX-License-Identifier: MIT
// The sample applications end to end: run on simulated pelk, mirt and corvelo boards by the
// boardsim command, judged by their output and by the board's state.
#include <initializer_list>
#include <string>

#include "boardsim.hpp"
#include "target_program.hpp"

namespace {

using boardsim::command_output;
using boardsim::compact_file;

// Runs a demo under boardsim run and checks what it printed and the state it left.
void expect_run(const std::string &args, const char *state_name,
                std::initializer_list<const char *> printed,
                std::initializer_list<const char *> state_parts) {
  const std::string state = ::testing::TempDir() + state_name;
  // Starts as a failure, so a status that was never filled in cannot pass for success.
  int status = -1;
  // The state option goes before args, because args ends with "--" and the demo's own command.
  // Error output is merged in, so messages from both streams are searched and shown on failure.
  std::string out = command_output(
      rtu_testing::target_command(BOARDSIM_TOOL) + " run --state " + state + " " + args + " 2>&1",
      &status);
  EXPECT_EQ(status, 0) << out;
  // Each search starts at the beginning of the output, so the order of the texts is not checked.
  for (const char *line : printed)
    EXPECT_NE(out.find(line), std::string::npos) << line << "\nin:\n" << out;
  // Fails the test on this word even where the exit status is 0.
  EXPECT_EQ(out.find("FAILED"), std::string::npos) << out;
  std::string s = compact_file(state);  // the expected texts are written without blanks
  for (const char *part : state_parts)
    EXPECT_NE(s.find(part), std::string::npos) << part << "\nin:\n" << s;
}

TEST(Example, PelkDemoRunsOnTheSimulatedBoard) {
  // The two input lines set here show up as bits 0 and 9 of the printed word, 0x201. The echo
  // returns the demo's hello, so ttyS1 has the same bytes written and answered. A controller frame
  // ends in the low byte of the sum of the bytes before it: a0 + ff + 0f = 1ae gives ae.
  expect_run(std::string("--board pelk --set gpio.98=1 --set gpio.117=1 --set ttyS1.echo=1 -- ") +
                 rtu_testing::target_command(DEMO),
             "morvek-pelk-demo.json",
             {"Hostname: pelk\n", "board_flag:1\n", "inputs: 0x201\n",
              "Watchdog timeout set to 30 seconds\n", "serial reply: hello\n",
              "Calling can_receive for CAN interface: can0\n", "Buzzer test okay!\n"},
             {
                 // Controller frames: outputs written, then read back and answered.
                 "\"/dev/ttyS0\":{\"written\":\"a0ff0faea1ffff9f\",\"answered\":\"0f\"",
                 "\"/dev/ttyS1\":{\"written\":\"68656c6c6f\",\"answered\":\"68656c6c6f\"",
                 "\"speed\":115200",
                 "\"can0\":{\"index\":3,\"up\":true,\"bitrate\":500000,"
                 "\"frames\":[{\"from\":\"host\",\"id\":291,\"data\":\"1122\"}]}",
                 "\"path\":\"ifconfig\",\"op\":\"exec\",\"text\":\"can0\"}",
                 "\"path\":\"ip\",\"op\":\"exec\",\"text\":\"linksetcan0uptypecanbitrate500000\"}",
                 "\"56\":{\"exported\":true,\"direction\":\"out\",\"value\":1",
                 "\"57\":{\"exported\":true,\"direction\":\"out\",\"value\":0",
                 "\"/dev/watchdog\":{\"opens\":1,\"timeout\":30,\"running\":true",
             });
}

TEST(Example, MirtDemoRunsOnTheSimulatedBoard) {
  // After 55aa, a frame ends in the XOR of its other bytes: 11 ^ 02 ^ ff ^ 0f = e3. The inputs
  // 0x1234 are 4660 in the state file, and the analogue 300 travels as 012c. Four requests get
  // three answers, since the output write is not answered.
  expect_run(
      std::string("--board mirt --set ttyS0.inputs=0x1234 --set ttyS0.adc0=300 "
                  "--set ttyS1.echo=1 -- ") +
          rtu_testing::target_command(MIRT_DEMO),
      "morvek-mirt-demo.json",
      {"Hostname: pelk-lan2\n", "board_flag:2\n", "inputs: 0x001234\n", "analogue input 0: 300\n",
       "serial reply: hello\n", "Buzzer test okay!\n"},
      {
          // Outputs written and read back, all inputs read, analogue input 0 read.
          "\"/dev/ttyS0\":{\"written\":\"55aa1102ff0fe355aa0901fff755aa1401ffea55aa20010021\","
          "\"answered\":\"55aa0902ff0ffb55aa1404ff001234c955aa200300012c0e\"",
          "\"vmin\":1,\"vtime\":0}",
          "\"far_end\":{\"model\":\"mirtI/Ocontroller\"",
          "\"outputs\":15,\"inputs\":4660,\"adc\":[300,0,0,0],\"requests\":4,\"answers\":3",
          "\"/dev/ttyS1\":{\"written\":\"68656c6c6f\",\"answered\":\"68656c6c6f\"",
          "\"frames\":[{\"from\":\"host\",\"id\":291,\"data\":\"1122\"}]",
          "\"60\":{\"exported\":true,\"direction\":\"out\",\"value\":1",
          "\"/dev/watchdog\":{\"opens\":1,\"timeout\":30,\"running\":true",
      });
}

TEST(Example, CorveloDemoRunsOnTheSimulatedBoard) {
  // Each of the 11 requests is five bytes, starting with 57 and ending in the inverted XOR of the
  // middle three: ab ^ 50 ^ ff = 04 gives fb. The saved copy has brightness 80 but led 0 and
  // outputs 255, where the live values are 1 and 254, so the demo must save before it switches the
  // LED and the output.
  expect_run(
      std::string("--board corvelo --set ttyS0.state=1 -- ") +
          rtu_testing::target_command(CORVELO_DEMO),
      "morvek-corvelo-demo.json",
      {"Hostname: nuvastra-desktop\n", "board_flag:5\n", "version: 0x01020304\n", "state: 1\n",
       "light information: brightness 80, outputs 0xfe\n", "exit: ok\n"},
      {
          "\"/dev/ttyS0\":{\"written\":\"5701fffffe57a2ffff5d57ab50fffb57a4012c7657ea00140157b3"
          "ffff4c57af02ffad57d1fffe2f57c101ffc057b2ffff4d57b1ffff4e\"",
          "\"speed\":115200",
          "\"vmin\":0,\"vtime\":1}",
          "\"triggers\":2,\"live\":{\"brightness\":80,\"led\":1,\"outputs\":254,",
          "\"saved\":{\"brightness\":80,\"led\":0,\"outputs\":255,\"trigger_control\":0,"
          "\"led_off_time\":300,\"led_trigger_time\":0,\"trigger_delay\":20,",
          "\"requests\":11,\"answers\":4",
      });
}

}  // namespace

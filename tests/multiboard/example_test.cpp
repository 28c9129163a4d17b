// The sample application end to end: run on a simulated pelk board by the boardsim command,
// judged by its output and by the board's state.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string run(const std::string &command, int &status) {
  FILE *p = popen(command.c_str(), "r");
  std::string out;
  char buf[512];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int s = p ? pclose(p) : -1;
  status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return out;
}

// The JSON without white space (the expected texts below are written without it too).
std::string compact(const std::string &path) {
  std::ifstream in(path);
  std::string out;
  for (char c; in.get(c);)
    if (c != ' ' && c != '\n') out += c;
  return out;
}

TEST(Example, PelkDemoRunsOnTheSimulatedBoard) {
  const std::string state = ::testing::TempDir() + "morvek-pelk-demo.json";
  int status = -1;
  std::string out = run(std::string(BOARDSIM_TOOL) +
                            " run --board pelk --set gpio.98=1 --set gpio.117=1 --set ttyS1.echo=1"
                            " --state " + state + " -- " + DEMO + " 2>&1",
                        status);
  EXPECT_EQ(status, 0) << out;
  for (const char *line : {"Hostname: pelk\n", "board_flag:1\n", "inputs: 0x201\n",
                           "Watchdog timeout set to 30 seconds\n", "serial reply: hello\n",
                           "Calling can_receive for CAN interface: can0\n", "Buzzer test okay!\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\nin:\n" << out;
  EXPECT_EQ(out.find("FAILED"), std::string::npos) << out;

  std::string s = compact(state);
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

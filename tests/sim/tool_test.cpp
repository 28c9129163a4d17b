// The boardsim command, end to end.
#include <fstream>

#include "board_fixture.hpp"
#include "target_program.hpp"

namespace {

struct Result {
  int status;
  std::string out;
};

Result boardsim(const std::string &args) {
  Result r;
  r.out = boardsim::testing::command_output(
      rtu_testing::target_command(BOARDSIM_TOOL) + " " + args + " 2>&1", &r.status);
  return r;
}

// The JSON without the white space between its tokens (no string in it holds any).
std::string compact(const std::string &path) {
  std::ifstream in(path);
  std::string out;
  for (char c; in.get(c);)
    if (c != ' ' && c != '\n') out += c;
  return out;
}

std::string state_file() { return ::testing::TempDir() + "boardsim-state.json"; }

TEST(Tool, RunsAProgramOnTheBoardAndWritesItsState) {
  Result r = boardsim("run --board qzlib --state " + state_file() +
                      " -- sh -c 'echo 203 > /sys/class/gpio/export;"
                      " cat /sys/class/gpio/gpio203/value; exit 7'");
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.out, "0\n");
  std::string s = compact(state_file());
  EXPECT_EQ(s.rfind("{\"board\":\"qzlib\",\"gpio\":{\"132\":{", 0), 0u) << s;
  EXPECT_NE(s.find("\"203\":{\"exported\":true,\"direction\":\"in\",\"value\":0,\"active_low\":0}"),
            std::string::npos);
  EXPECT_NE(s.find("\"watchdog\":{\"/dev/watchdog\":{\"opens\":0,\"timeout\":30,\"running\":false,"
                   "\"keepalives\":0,\"expired\":false}}"),
            std::string::npos);
  EXPECT_NE(s.find("\"events\":[{\"path\":\"/sys/class/gpio/export\",\"op\":\"open\"},"
                   "{\"path\":\"/sys/class/gpio/export\",\"op\":\"write\",\"data\":\"3230330a\"},"
                   "{\"path\":\"/sys/class/gpio/export\",\"op\":\"close\"},"
                   "{\"path\":\"/sys/class/gpio/gpio203/value\",\"op\":\"open\"},"
                   "{\"path\":\"/sys/class/gpio/gpio203/value\",\"op\":\"read\"},"),
            std::string::npos)
      << s;
}

TEST(Tool, HostNameAndSettings) {
  Result r = boardsim("run --board qzlib --hostname unit7 --set gpio.132=1 -- sh -c "
                      "'cat /etc/hostname; echo 132 > /sys/class/gpio/export;"
                      " cat /sys/class/gpio/gpio132/value'");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "unit7\n1\n");
  EXPECT_EQ(boardsim("run --board qzlib -- cat /etc/hostname").out, "qzlib\n");
}

TEST(Tool, RefusesWhatItCannotDo) {
  struct Case {
    const char *args;
    const char *message;
  } cases[] = {
      {"run --board nosuch -- true", "unknown board kind \"nosuch\""},
      {"run --board qzlib --set gpio.7=1 -- true", "no GPIO line \"7\""},
      {"run --board qzlib --set gpio.132 -- true", "--set takes KEY=VALUE"},
      {"run --board qzlib --set bogus.1=1 -- true", "unknown setting \"bogus.1\""},
      {"run --board qzlib", "usage:"},
      {"frobnicate", "usage:"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    Result r = boardsim(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
  EXPECT_EQ(boardsim("run --board qzlib -- /nonexistent/program").status, 127);
}

TEST(Tool, ListsTheBoardKinds) {
  Result r = boardsim("boards");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("qzlib", 0), 0u);
}

}  // namespace

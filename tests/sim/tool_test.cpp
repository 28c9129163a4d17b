// SPDX-License-Identifier: MIT
// The boardsim command, end to end.
#include <fstream>
#include <nlohmann/json.hpp>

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

// Its own name: test runs of other builds and checkouts may share the folder.
std::string state_file() {
  return ::testing::TempDir() + "boardsim-state." + std::to_string(getpid()) + ".json";
}

TEST(Tool, RunsAProgramOnTheBoardAndWritesItsState) {
  Result r = boardsim("run --board qzlib --state " + state_file() +
                      " -- sh -c 'echo 203 > /sys/class/gpio/export;"
                      " cat /sys/class/gpio/gpio203/value; exit 7'");
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.out, "0\n");
  std::string s = boardsim::compact_file(state_file());  // no string in it holds a blank
  EXPECT_EQ(s.rfind("{\"board\":\"qzlib\",\"gpio\":{\"132\":{", 0), 0u) << s;
  EXPECT_NE(s.find("\"203\":{\"exported\":true,\"direction\":\"in\",\"value\":0,\"active_low\":0}"),
            std::string::npos);
  EXPECT_NE(s.find("\"watchdog\":{\"/dev/watchdog\":{\"opens\":0,\"timeout\":30,\"running\":false,"
                   "\"keepalives\":0,\"expired\":false}}"),
            std::string::npos);
  // The calls in order, each with the board's time and the shell that made it.
  std::ifstream in(state_file());
  const nlohmann::json events = nlohmann::json::parse(in).at("events");
  const nlohmann::json first[] = {
      {{"path", "/sys/class/gpio/export"}, {"op", "open"}, {"flags", "O_WRONLY|O_CREAT|O_TRUNC"}},
      {{"path", "/sys/class/gpio/export"}, {"op", "write"}, {"data", "3230330a"}},
      {{"path", "/sys/class/gpio/export"}, {"op", "close"}},
      {{"path", "/sys/class/gpio/gpio203/value"}, {"op", "open"}, {"flags", "O_RDONLY"}},
      {{"path", "/sys/class/gpio/gpio203/value"}, {"op", "read"}}};
  ASSERT_GE(events.size(), std::size(first)) << s;
  int64_t last = 0;
  for (size_t i = 0; i < std::size(first); ++i) {
    nlohmann::json e = events[i];
    EXPECT_GE(e.at("time_us").get<int64_t>(), last) << e;
    EXPECT_GT(e.at("pid").get<int>(), 0) << e;
    last = e["time_us"];
    e.erase("time_us");
    e.erase("pid");
    EXPECT_EQ(e, first[i]);
  }
}

TEST(Tool, HostNameAndSettings) {
  Result r = boardsim(
      "run --board qzlib --hostname unit7 --set gpio.132=1 -- sh -c "
      "'cat /etc/hostname; echo 132 > /sys/class/gpio/export;"
      " cat /sys/class/gpio/gpio132/value'");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "unit7\n1\n");
  EXPECT_EQ(boardsim("run --board qzlib -- cat /etc/hostname").out, "qzlib\n");
}

// A board without network tools still shadows them: the host's own must never run for it.
// (Read-only invocations, so that a regression shows as a failure and changes nothing.)
TEST(Tool, HostNetworkToolsNeverRunOnABoard) {
  for (const char *tool : {"ip link show", "ifconfig", "route -n"}) {
    SCOPED_TRACE(tool);
    Result r = boardsim(std::string("run --board qzlib -- ") + tool);
    EXPECT_EQ(r.status, 127);
    EXPECT_NE(r.out.find("boardsim: no stand-in for "), std::string::npos) << r.out;
  }
}

TEST(Tool, ProcessesOnTheBoardChangeSettingsWhileItRuns) {
  std::string set = rtu_testing::target_command(BOARDSIM_TOOL) + " set";
  Result r = boardsim(
      "run --board qzlib -- sh -c 'echo 132 > /sys/class/gpio/export;"
      " cat /sys/class/gpio/gpio132/value; " +
      set +
      " gpio.132=1;"
      " cat /sys/class/gpio/gpio132/value; boardsim-set gpio.132=0 gpio.7=1;"
      " echo $?; cat /sys/class/gpio/gpio132/value'");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "0\n1\nboardsim-set: no GPIO line \"7\" on this board\n2\n0\n");
  Result off = boardsim("set gpio.132=1");
  EXPECT_EQ(off.status, 2);
  EXPECT_NE(off.out.find("from a process on a running board"), std::string::npos) << off.out;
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

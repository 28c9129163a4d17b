// SPDX-License-Identifier: MIT
// The boardsim command, end to end.
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "board_fixture.hpp"
#include "target_program.hpp"

namespace {

// What one run of the command left behind: its exit status, and the text it printed, which
// includes standard error unless the arguments sent that elsewhere.
struct Result {
  int status;
  std::string out;
};

// With its standard error, unless args redirect it themselves.
Result boardsim(const std::string &args) {
  Result r;
  // Looks for a blank followed by "2>" anywhere in the arguments. Adding "2>&1" after a caller's
  // "2>/dev/null" would send standard error back into the captured text and undo the caller's
  // choice.
  const bool redirects = args.find(" 2>") != std::string::npos;
  r.out = boardsim::testing::command_output(
      rtu_testing::target_command(BOARDSIM_TOOL) + " " + args + (redirects ? "" : " 2>&1"),
      &r.status);
  return r;
}

// Its own name: test runs of other builds and checkouts may share the folder.
std::string state_file() {
  // Repeated calls in one process give the same path, so a test can pass it to the command and
  // open it afterwards. Tests that need several files add a suffix.
  return ::testing::TempDir() + "boardsim-state." + std::to_string(getpid()) + ".json";
}

TEST(Tool, RunsAProgramOnTheBoardAndWritesItsState) {
  // The single quotes keep the script whole for the sh that runs on the board. Its exit status 7
  // must come back as the status of boardsim itself.
  Result r = boardsim("run --board qzlib --state " + state_file() +
                      " -- sh -c 'echo 203 > /sys/class/gpio/export;"
                      " cat /sys/class/gpio/gpio203/value; exit 7'");
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.out, "0\n");
  std::string s = boardsim::compact_file(state_file());  // no string in it holds a blank
  // rfind with position 0 matches only at the start, so this checks how the state begins.
  EXPECT_EQ(s.rfind("{\"board\":\"qzlib\",\"gpio\":{\"132\":{", 0), 0u) << s;
  EXPECT_NE(s.find("\"203\":{\"exported\":true,\"direction\":\"in\",\"value\":0,\"active_low\":0}"),
            std::string::npos);
  EXPECT_NE(s.find("\"watchdog\":{\"/dev/watchdog\":{\"opens\":0,\"timeout\":30,\"running\":false,"
                   "\"keepalives\":0,\"expired\":false}}"),
            std::string::npos);
  // The calls in order, each with the board's time and the shell that made it.
  std::ifstream in(state_file());
  const nlohmann::json events = nlohmann::json::parse(in).at("events");
  // Data is written in hex: echo sends "203" and a newline, which is 32 30 33 0a.
  const nlohmann::json first[] = {
      {{"path", "/sys/class/gpio/export"}, {"op", "open"}, {"flags", "O_WRONLY|O_CREAT|O_TRUNC"}},
      {{"path", "/sys/class/gpio/export"}, {"op", "write"}, {"data", "3230330a"}},
      {{"path", "/sys/class/gpio/export"}, {"op", "close"}},
      {{"path", "/sys/class/gpio/gpio203/value"}, {"op", "open"}, {"flags", "O_RDONLY"}},
      {{"path", "/sys/class/gpio/gpio203/value"}, {"op", "read"}}};
  // Guards the indexing below. Further events may follow, such as the read with which cat finds
  // the end of the file.
  ASSERT_GE(events.size(), std::size(first)) << s;
  int64_t last = 0;
  for (size_t i = 0; i < std::size(first); ++i) {
    nlohmann::json e = events[i];
    // Equal times are allowed, since two calls can fall in the same microsecond; going backwards
    // is not.
    EXPECT_GE(e.at("time_us").get<int64_t>(), last) << e;
    EXPECT_GT(e.at("pid").get<int>(), 0) << e;
    last = e["time_us"];
    // Time and process id differ from run to run. With them removed the rest is compared whole, so
    // an unexpected extra key fails too.
    e.erase("time_us");
    e.erase("pid");
    EXPECT_EQ(e, first[i]);
  }
}

TEST(Tool, HostNameAndSettings) {
  // The setting is applied before the program starts, so the input already reads 1 when the script
  // exports it.
  Result r = boardsim(
      "run --board qzlib --hostname unit7 --set gpio.132=1 -- sh -c "
      "'cat /etc/hostname; echo 132 > /sys/class/gpio/export;"
      " cat /sys/class/gpio/gpio132/value'");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "unit7\n1\n");
  // Without --hostname the board's kind serves as its host name.
  EXPECT_EQ(boardsim("run --board qzlib -- cat /etc/hostname").out, "qzlib\n");
}

// A board without network tools still shadows them: the host's own must never run for it.
// (Read-only invocations, so that a regression shows as a failure and changes nothing.)
TEST(Tool, HostNetworkToolsNeverRunOnABoard) {
  for (const char *tool : {"ip link show", "ifconfig", "route -n"}) {
    SCOPED_TRACE(tool);
    Result r = boardsim(std::string("run --board qzlib -- ") + tool);
    // 127 is the shell's status for a command that was not found.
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
  // The same command outside a board has nothing to change and is refused.
  Result off = boardsim("set gpio.132=1");
  EXPECT_EQ(off.status, 2);
  EXPECT_NE(off.out.find("from a process on a running board"), std::string::npos) << off.out;
}

TEST(Tool, RefusesWhatItCannotDo) {
  struct Case {
    std::string args;
    const char *message;
  } cases[] = {
      {"run --board nosuch -- true", "unknown board kind \"nosuch\""},
      {"run --board qzlib --set gpio.7=1 -- true", "no GPIO line \"7\""},
      {"run --board qzlib --set gpio.132 -- true", "--set takes KEY=VALUE"},
      {"run --board qzlib --set bogus.1=1 -- true", "unknown setting \"bogus.1\""},
      {"run --board qzlib", "usage:"},
      {"frobnicate", "usage:"},
      {"run --board qzlib --bogus -- true", "unknown option --bogus"},
      // Numbers with their range: no cutting to int.
      {"run --board qzlib --set gpio.4294967428=1 -- true", "no GPIO line \"4294967428\""},
      {"run --board gateway --set dio.inputs=4294967297 -- true", "is a channel count from 0"},
      {"run --board gateway --set dio.inputs=100000000 -- true", "is a channel count from 0"},
      {"run --board gateway --set dio.in.4294967296=1 -- true", "no dio channel"},
      {"run --board gateway --set leds.userled-0=4294967297 -- true", "takes a number"},
      {"run --board pelk --set ttyS1.delay_ms=4294967296 -- true", "takes a number"},
      {"run --board qzlib --hostname " + std::string(65, 'h') + " -- true", "at most 64"},
      {"run --board qzlib --fault /dev/watchdog:read:EWHAT -- true", "no error \"EWHAT\""},
      {"run --board pelk --fault ttyS0.reply=mumble -- true", "reply is normal, silent"},
      {"run --board qzlib --state /nonexistent-dir/s.json -- true",
       "cannot write /nonexistent-dir/s.json: No such file or directory"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    Result r = boardsim(c.args);
    // The programs here are mostly "true", which would give 0, so 2 can only be boardsim's own
    // refusal.
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    // On standard error alone.
    EXPECT_EQ(boardsim(c.args + " 2>/dev/null").out, "");
  }
  // A state file that cannot be written is found before the program runs.
  std::string marker = state_file() + ".ran";
  // The program would create the marker, so its absence afterwards shows that the program never
  // started.
  boardsim("run --board qzlib --state /nonexistent-dir/s.json -- touch " + marker);
  EXPECT_NE(access(marker.c_str(), F_OK), 0);
}

TEST(Tool, SaysCannotRunOnlyWhenTheProgramCouldNotStart) {
  // Status 127 alone is ambiguous, as a program may exit with it too. The message tells the cases
  // apart: it appears when the start failed and stays away when the program ran. Death by a signal
  // gives 128 plus its number, so SIGTERM (15) gives 143.
  struct Case {
    const char *program;
    int status;
    const char *said;  // "" for nothing of boardsim's
  } cases[] = {
      {"/nonexistent/program", 127,
       "boardsim: cannot run /nonexistent/program: No such file or "
       "directory\n"},
      {"/", 127, "boardsim: cannot run /: Permission denied\n"},
      {"sh -c 'exit 127'", 127, ""},
      {"sh -c 'exit 3'", 3, ""},
      {"sh -c 'kill -TERM $$'", 128 + SIGTERM, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.program);
    Result r = boardsim(std::string("run --board qzlib -- ") + c.program);
    EXPECT_EQ(r.status, c.status);
    // Compared whole, standard error included, so a stray message after a normal exit fails.
    EXPECT_EQ(r.out, c.said);
  }
}

TEST(Tool, AStateThatCannotBeWrittenAtTheEndIsAFailure) {
  std::string dir = state_file() + ".d";
  // The folder has to exist at the start, because an unwritable state file is refused before the
  // program runs.
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  // The program takes the folder away before the state is written.
  Result r = boardsim("run --board qzlib --state " + dir + "/s.json -- rm -r " + dir);
  // rm itself succeeds, so the 2 comes from the state that could not be written.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("boardsim: cannot write " + dir + "/s.json: No such file or directory"),
            std::string::npos)
      << r.out;
  // A program that failed keeps its own status.
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  // The state is lost here as well, but the program's 5 takes precedence over boardsim's 2.
  r = boardsim("run --board qzlib --state " + dir + "/s.json -- sh -c 'rm -r " + dir + "; exit 5'");
  EXPECT_EQ(r.status, 5);
}

TEST(Tool, HelpAndVersionOnStandardOutput) {
  for (const char *args : {"--help", "-h", "help", "run --help", "boards --help"}) {
    SCOPED_TRACE(args);
    // Standard error is dropped, so the usage text can only have come from standard output.
    Result out = boardsim(std::string(args) + " 2>/dev/null");
    EXPECT_EQ(out.status, 0);
    EXPECT_NE(out.out.find("Usage:"), std::string::npos) << out.out;
    // The order of the redirections matters: standard error is joined to the captured output
    // first, and only then is standard output dropped, which leaves standard error alone to be
    // checked.
    EXPECT_EQ(boardsim(std::string(args) + " 2>&1 >/dev/null").out, "");
  }
  EXPECT_NE(boardsim("run --help 2>/dev/null").out.find("--fault"), std::string::npos);
  Result v = boardsim("--version 2>/dev/null");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out.rfind("boardsim ", 0), 0u) << v.out;
}

TEST(Tool, FaultsFromTheCommandLine) {
  // Expected output follows from each fault's reach. EIO with a count of 1 fails the first export
  // and lets the second through, hence 1 then 0. A short write of 2 bytes leaves "20" of "203",
  // which names no line, so echo fails.
  struct Case {
    const char *fault;
    const char *program;
    const char *out;
  } cases[] = {
      {"/dev/watchdog:open:EBUSY", "sh -c 'exec 3>/dev/watchdog' 2>&1 | grep -c busy", "1\n"},
      {"/sys/class/gpio/export:write:EIO:1",
       "sh -c 'echo 203 > /sys/class/gpio/export; echo $?; echo 203 > /sys/class/gpio/export;"
       " echo $?' 2>/dev/null",
       "1\n0\n"},
      {"/sys/class/gpio/export:vanish", "sh -c 'test -e /sys/class/gpio/export; echo $?'", "1\n"},
      {"/sys/class/gpio/export:short-write:2",
       "sh -c 'echo 203 > /sys/class/gpio/export; echo $?' 2>/dev/null", "1\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fault);
    Result r = boardsim(std::string("run --board qzlib --fault ") + c.fault + " -- " + c.program);
    // Holds although the stores fail, because each pipeline ends in a command that succeeds: an
    // echo, or a grep that finds its word.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
  }
}

TEST(Tool, TerminationEndsTheProgramWritesTheStateAndRemovesTheBoard) {
  for (const char *sig : {"TERM", "HUP"}) {
    SCOPED_TRACE(sig);
    // Named after the signal, so that the second round cannot mistake the first round's socket
    // file for its own.
    const std::string state = state_file() + "." + sig, where = state + ".socket";
    // The program says where the board's socket is, then waits to be ended.
    std::string script = rtu_testing::target_command(BOARDSIM_TOOL) +
                         " run --board qzlib --state " + state +
                         " -- sh -c 'echo 203 > /sys/class/gpio/export; echo $BOARDSIM_SOCKET > " +
                         where + "; exec sleep 60' & pid=$!; i=0; while [ ! -s " + where +
                         " ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done; kill -" + sig +
                         " $pid; wait $pid; echo $?";
    const std::string file = state + ".sh";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before sh reads it. A file also spares another layer of quoting.
    std::ofstream(file) << script << "\n";
    std::string out = boardsim::testing::command_output("sh " + file);
    // The wait reports 143 for TERM (15) and 129 for HUP (1).
    EXPECT_EQ(out, std::to_string(128 + (std::string(sig) == "TERM" ? SIGTERM : SIGHUP)) + "\n");
    std::ifstream socket(where);
    std::string path;
    std::getline(socket, path);
    // An empty path would make the next check pass for nothing, since access fails on an empty
    // name.
    ASSERT_FALSE(path.empty());
    // The folder that held the socket must be gone, not just the socket.
    EXPECT_NE(access(path.substr(0, path.rfind('/')).c_str(), F_OK), 0) << path;
    std::string s = boardsim::compact_file(state);
    // The export made before the signal is in the state, so ending early loses no events.
    EXPECT_NE(s.find("\"path\":\"/sys/class/gpio/export\",\"op\":\"write\""), std::string::npos)
        << s;
  }
}

TEST(Tool, BoardsimSetWorksOnTheBoard) {
  // Here the plain name boardsim is called from inside the board, where "set" works and "run" is
  // refused with status 2.
  Result r = boardsim(
      "run --board qzlib -- sh -c 'boardsim set gpio.132=1 && echo 132 > /sys/class/gpio/export &&"
      " cat /sys/class/gpio/gpio132/value; boardsim set gpio.7=1; echo $?; boardsim run x; echo "
      "$?'");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "1\nboardsim set: no GPIO line \"7\" on this board\n2\n"
            "boardsim: on a board only \"boardsim set KEY=VALUE...\" works\n2\n");
}

TEST(Tool, DescribesABoardsPanel) {
  // Standard error is kept out so that the text parses as JSON.
  Result r = boardsim("boards --describe qzlib 2>/dev/null");
  EXPECT_EQ(r.status, 0);
  nlohmann::json d = nlohmann::json::parse(r.out);
  EXPECT_EQ(d["board"], "qzlib");
  bool found = false;
  // Stays false when the item is missing, so one check covers both its presence and its fields.
  for (const auto &item : d["items"])
    if (item["name"] == "do1_gpio203")
      found = item["kind"] == "output" && item["channel"] == 0 && item["aliases"][0] == "gpio203";
  EXPECT_TRUE(found) << r.out;
  EXPECT_EQ(boardsim("boards --describe nosuch").status, 2);
}

TEST(Tool, ListsTheBoardKinds) {
  Result r = boardsim("boards");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("qzlib", 0), 0u);
}

}  // namespace

// SPDX-License-Identifier: MIT
// boardsim run --scenario, end to end: steps that act on the board and wait for what the
// program does, the statuses and messages of a failed or timed-out step, the program ended
// then, refusals before the program starts. (A cross build runs the host's boardsim, which
// starts its target programs under the emulator.)
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>

#include "board_fixture.hpp"
#include "target_program.hpp"

namespace {

struct Result {
  int status;
  std::string out;  // standard output and error
  double seconds;
};

std::string temp(const std::string &name) {
  return ::testing::TempDir() + "scenario." + std::to_string(getpid()) + "." + name;
}

// The scenario in a file of its own: the messages name it.
std::string scenario_file(const std::string &text) {
  const std::string path = temp("yaml");
  std::ofstream(path) << text;
  return path;
}

// boardsim run with these options and the scenario's text, then the program (a shell command
// line, run as `sh -c`, or a program given with its arguments).
Result run(const std::string &options, const std::string &text, const std::string &program) {
  const auto start = std::chrono::steady_clock::now();
  Result r;
  r.out = boardsim::testing::command_output(std::string(BOARDSIM_SCENARIO_TOOL) + " run " +
                                                options + " --scenario " + scenario_file(text) +
                                                " -- " + program + " 2>&1",
                                            &r.status);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

std::string shell(const std::string &script) { return "sh -c '" + script + "'"; }

nlohmann::json state(const std::string &path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in);
}

TEST(Scenario, DrivesAProgramThroughItsSteps) {
  // The program waits for a line from the serial port's far end, lights LED 0 and answers.
  const std::string program = shell(
      "echo 56 > /sys/class/gpio/export; echo out > /sys/class/gpio/gpio56/direction;"
      " stty -F /dev/ttyS1 raw -echo; word=$(head -c 4 /dev/ttyS1);"
      " echo 1 > /sys/class/gpio/gpio56/value; printf \"pong %s\" \"$word\" > /dev/ttyS1; exit 3");
  const std::string text = R"(name: ping pong
steps:
  - wait-pin: {pin: led0_gpio56.direction, value: 1, timeout: 20s}
  - delay: 100ms
  - write-serial: {line: ttyS1, text: "ping"}
  - wait-pin: {pin: led0, value: 1, timeout: 20s}
  - wait-serial: {line: ttyS1, text: "pong ping", timeout: 20s}
  - expect-pin: {pin: gpio56, value: 1}
  - expect-exit: 3
  - expect-pin: {pin: 56, value: 1}
)";
  const std::string path = temp("state.json");
  const Result r = run("--board pelk --state " + path, text, program);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "");
  const nlohmann::json s = state(path);
  EXPECT_EQ(s["scenario"]["outcome"], "held") << s["scenario"];
  EXPECT_EQ(s["scenario"]["name"], "ping pong");
  ASSERT_EQ(s["scenario"]["steps"].size(), 8u);
  for (const auto &step : s["scenario"]["steps"]) EXPECT_EQ(step["outcome"], "held") << step;
  // Each step is an event of the board's, by the scenario (pid 0), in order with what it did.
  std::vector<std::string> steps;
  int64_t wrote_at = -1, step_at = -1;
  for (const auto &e : s["events"]) {
    if (e["op"] == "step") {
      steps.push_back(e["text"]);
      EXPECT_EQ(e["pid"], 0);
      if (steps.size() == 3) step_at = e["time_us"];
    }
    if (e["op"] == "answer" && e["path"] == "/dev/ttyS1" && wrote_at < 0) wrote_at = e["time_us"];
  }
  EXPECT_EQ(steps.size(), 8u);
  EXPECT_NE(steps[2].find(":5: write-serial"), std::string::npos) << steps[2];
  EXPECT_GE(wrote_at, step_at);
}

// A step that does not hold names itself, what it expected and what the board saw; a wait
// that runs out says so with another status. Either way the program is ended.
TEST(Scenario, AFailedStepSaysWhatItExpectedAndWhatTheBoardSaw) {
  const struct {
    const char *board, *program, *steps;
    int status;
    const char *message;  // after "boardsim: FILE:"
  } cases[] = {
      {"qzlib", "exec sleep 30", "  - expect-pin: {pin: gpio203, value: 1}", 1,
       "3: expect-pin: expected gpio203 (do1_gpio203) = 1; the board saw 0 (since the start)"},
      {"qzlib", "exec sleep 30", "  - wait-pin: {pin: do1, value: 1, timeout: 300ms}", 124,
       "3: wait-pin: waited 300 ms for do1 (do1_gpio203) = 1; the board saw 0 (since the start)"},
      {"qzlib", "exit 3", "  - expect-exit: 0", 1,
       "3: expect-exit: expected the program to exit with 0; it exited with 3"},
      {"qzlib", "exec sleep 30", "  - expect-exit: {status: 0, timeout: 200ms}", 124,
       "3: expect-exit: waited 200 ms for the program to exit with 0; it still runs"},
      {"qzlib", "exit 5", "  - delay: 500ms", 1,
       " the program ended with status 5 while the steps ran (expect-exit says which status to "
       "expect)"},
      {"pelk", "printf hello > /dev/ttyS1; exec sleep 30",
       "  - wait-serial: {line: ttyS1, text: bye, timeout: 2s}", 124,
       "3: wait-serial: waited 2 s for \"bye\" on ttyS1; the program wrote \"hello\""},
      {"pelk", "exec sleep 30",
       "  - wait-serial: {line: ttyS2, text: x, from: peer, timeout: 10ms}", 124,
       "3: wait-serial: waited 10 ms for \"x\" on ttyS2; the far end sent nothing"},
      {"qzlib", "exec sleep 30", "  - delay: 10ms\n  - set: {gpio.999: 1}", 1,
       "4: set: the board refused gpio.999=1: "},
      {"pelk", "exec sleep 30", "  - send-frame: {bus: can0, id: 0x10}", 1,
       "3: send-frame: can0 is down: the frame was lost (the program brings it up)"},
      {"pelk", "exec sleep 30", "  - wait-frame: {bus: can0, timeout: 10ms}", 124,
       "3: wait-frame: waited 10 ms for a frame from the program on can0; the board saw no frame"},
      {"qzlib", "exec sleep 30", "  - expect-watchdog: {armed: true, with-timeout: 60s}", 1,
       "3: expect-watchdog: expected watchdog armed, with a timeout of 60 s; the board saw not "
       "armed, timeout 30 s, never fed, not expired"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.steps);
    const std::string text = std::string("# a case\nsteps:\n") + c.steps + "\n";
    const std::string path = temp("state.json");
    const Result r =
        run(std::string("--board ") + c.board + " --state " + path, text, shell(c.program));
    EXPECT_EQ(r.status, c.status) << r.out;
    const std::string said = "boardsim: " + temp("yaml") + ":" + c.message;
    EXPECT_EQ(r.out.rfind(said, 0), 0u) << r.out;
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;  // one line
    EXPECT_LT(r.seconds, 15) << "the program was not ended";
    const nlohmann::json s = state(path);
    EXPECT_EQ(s["scenario"]["outcome"], c.status == 124 ? "timed out" : "failed");
    EXPECT_EQ("boardsim: " + s["scenario"]["message"].get<std::string>() + "\n", r.out);
  }
}

// A program that ignores SIGTERM is killed after the grace; the state and the captures are
// written all the same.
TEST(Scenario, EndsAProgramThatIgnoresTheEnd) {
  const std::string path = temp("state.json"), vcd = temp("vcd");
  std::remove(vcd.c_str());
  const Result r = run("--board qzlib --state " + path + " --vcd " + vcd,
                       "steps:\n  - wait-pin: {pin: run, value: 1, timeout: 100ms}\n",
                       shell("trap \"\" TERM; exec sleep 30"));
  EXPECT_EQ(r.status, 124) << r.out;
  EXPECT_GE(r.seconds, 5) << "killed before the grace";
  EXPECT_LT(r.seconds, 20);
  EXPECT_EQ(state(path)["scenario"]["steps"][0]["outcome"], "timed out");
  struct stat st {};
  EXPECT_EQ(stat(vcd.c_str(), &st), 0);
  EXPECT_GT(st.st_size, 0);
}

// A wait looks on from where the last one on the same line matched.
TEST(Scenario, EachWaitTakesWhatItMatched) {
  const Result r = run("--board pelk",
                       "steps:\n"
                       "  - wait-serial: {line: ttyS1, text: ab, timeout: 10s}\n"
                       "  - wait-serial: {line: ttyS1, text: ab, timeout: 10s}\n"
                       "  - wait-serial: {line: ttyS1, text: ab, timeout: 500ms}\n",
                       shell("printf ab > /dev/ttyS1; sleep 0.2; printf abc > /dev/ttyS1;"
                             " exec sleep 30"));
  EXPECT_EQ(r.status, 124) << r.out;
  EXPECT_NE(r.out.find(":4: wait-serial: waited 500 ms for \"ab\" on ttyS1; the program wrote "
                       "\"c\" after what earlier steps matched\n"),
            std::string::npos)
      << r.out;
}

// The steps go on after the program: a watchdog it left running expires on the board.
TEST(Scenario, WaitsGoOnAfterTheProgramEnded) {
  const std::string path = temp("state.json");
  const Result r = run("--board qzlib --set watchdog.timeout=1 --state " + path,
                       "steps:\n"
                       "  - wait-pin: {pin: watchdog.keepalives, value: 1, timeout: 10s}\n"
                       "  - expect-watchdog: {armed: true, with-timeout: 1s, fed-within: 900ms}\n"
                       "  - expect-exit: {status: 0, timeout: 10s}\n"
                       "  - expect-watchdog: {expired: false}\n"
                       "  - wait-watchdog: {device: /dev/watchdog, expired: true, timeout: 10s}\n",
                       shell("exec 3>/dev/watchdog; printf x >&3; exit 0"));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(state(path)["watchdog"]["/dev/watchdog"]["expired"], true);
}

// Frames both ways with the real clients: the scenario waits for cansend's frame and sends
// one that candump receives.
TEST(Scenario, FramesBothWaysWithCanUtils) {
  const Result r = run("--board pelk",
                       "steps:\n"
                       "  - wait-frame: {bus: can0, id: 0x321, data: \"aa bb\", timeout: 20s}\n"
                       "  - expect-pin: {pin: can0.up, value: 1}\n"
                       "  - send-frame: {bus: can0, id: 0x18ff0102, data: \"01 02\"}\n"
                       "  - expect-exit: {status: 0, timeout: 20s}\n",
                       shell("ip link set can0 up type can bitrate 500000; candump -n 1 -L "
                             "can0,18FF0102:1FFFFFFF & sleep 1;"
                             " cansend can0 321#AABB; wait"));
  EXPECT_EQ(r.status, 0) << r.out;
  // candump, which takes only the peer's identifier, logs the peer's frame.
  EXPECT_NE(r.out.find(") can0 18FF0102#0102\n"), std::string::npos) << r.out;
}

// A fault step reaches the program as the test API's faults do; one at the head of the list
// is in place before it starts.
TEST(Scenario, FaultsReachTheProgram) {
  const Result r = run("--board qzlib",
                       "steps:\n"
                       "  - fault: /sys/class/gpio/export:write:EIO\n"
                       "  - expect-exit: 4\n",
                       shell("echo 203 > /sys/class/gpio/export || exit 4"));
  EXPECT_EQ(r.status, 0) << r.out;
}

// What is wrong with a scenario is said before the program starts, which then never runs.
TEST(Scenario, RefusedBeforeTheProgramStarts) {
  const struct {
    const char *board, *steps, *message;  // after "boardsim: FILE:"
  } cases[] = {
      {"qzlib", "  - wait-pim: {pin: gpio203, value: 1}", "3:5: unknown step \"wait-pim\""},
      {"qzlib", "  - wait-pin: {pin: gpio999, value: 1}",
       "3:21: no pin, channel, LED, lamp or signal \"gpio999\" on this board (boardsim boards "
       "--describe qzlib lists them)"},
      {"pelk", "  - write-serial: {line: ttyS9, text: x}",
       "3:26: no serial line \"ttyS9\" on this board (it has: ttyS0, ttyS1, ttyS2, ttyS3, ttyS4)"},
      {"qzlib", "  - expect-frame: {bus: can0}",
       "3:25: no CAN bus \"can0\" on this board (it has: none)"},
      {"gateway", "  - expect-watchdog: {device: watchdog2, expired: false}",
       "3:31: no watchdog \"watchdog2\" on this board (it has: watchdog1, watchdog0)"},
      {"pelk", "  - set: {gpio.999: 1}", "3: set: the board refused gpio.999=1: "},
  };
  const std::string marker = temp("started");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.steps);
    std::remove(marker.c_str());
    const Result r = run(std::string("--board ") + c.board,
                         std::string("# a case\nsteps:\n") + c.steps + "\n", "touch " + marker);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(r.out.rfind("boardsim: " + temp("yaml") + ":" + c.message, 0), 0u) << r.out;
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "the program ran";
  }
  int status = 0;
  const std::string out = boardsim::testing::command_output(
      std::string(BOARDSIM_SCENARIO_TOOL) +
          " run --board qzlib --scenario /nonexistent.yaml -- true 2>&1",
      &status);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(out, "boardsim: cannot read /nonexistent.yaml: No such file or directory\n");
}

TEST(Scenario, HelpSaysTheStatuses) {
  const std::string help =
      boardsim::testing::command_output(std::string(BOARDSIM_SCENARIO_TOOL) + " --help") +
      boardsim::testing::command_output(std::string(BOARDSIM_SCENARIO_TOOL) + " run --help");
  for (const char *piece : {"--scenario", "--vcd", "--pcap", "--can-log",
                            "1 when an expectation failed", "124 when a step waited"})
    EXPECT_NE(help.find(piece), std::string::npos) << piece << "\n" << help;
}

}  // namespace

// SPDX-License-Identifier: MIT
// The sample RTU application, linked against each build, run on its board with boardsim run:
// its exit status, what it printed, and the board's final state.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "boardsim.hpp"
#include "target_program.hpp"

namespace {

struct Outcome {
  int status;
  std::string out;
  std::string state;  // the JSON, without the white space between its tokens
};

std::string sample(const char *path) { return rtu_testing::target_command(path); }

// boardsim run with the board's arguments, then the command line it runs (a target program
// in it goes through the emulator: sample()).
Outcome run_on_board(const std::string &args, const std::string &program) {
  // Tests run side by side: each run has its own state file.
  std::string state = ::testing::TempDir() + "sample_rtu.XXXXXX";
  const int fd = mkstemp(state.data());
  if (fd >= 0) {
    close(fd);
  }
  const std::string command = rtu_testing::target_command(BOARDSIM_TOOL) + " run " + args +
                              " --state " + state + " -- " + program;
  Outcome r{};
  r.out = boardsim::command_output(command, &r.status);
  r.state = boardsim::compact_file(state);
  std::remove(state.c_str());
  return r;
}

struct Build {
  const char *name;
  const char *args;
  const char *program;
  const char *inputs;              // the line printed for each cycle
  std::vector<std::string> state;  // pieces of the final state
};

TEST(SampleRtu, RunsOnTheBoardOfEachBuild) {
  const Build builds[] = {
      {"qzlib",
       "--board qzlib --set gpio.133=1 --set gpio.135=1",
       SAMPLE_RTU_QZLIB,
       "inputs 1 0 1 0",
       {"\"board\":\"qzlib\"", "\"203\":{\"exported\":true,\"direction\":\"out\",\"value\":1",
        "\"202\":{\"exported\":true,\"direction\":\"out\",\"value\":0",
        "\"200\":{\"exported\":true,\"direction\":\"out\",\"value\":0",
        "\"140\":{\"exported\":true,\"direction\":\"out\",\"value\":0",  // run cleared at the end
        "\"/dev/watchdog\":{\"opens\":1,\"timeout\":60,\"running\":true,\"keepalives\":2"}},
      {"character-device build",
       "--board dido --set di.1=1 --set di.3=1",
       SAMPLE_RTU_CHARDEV,
       "inputs 1 0 1 0",
       {"\"board\":\"dido\"", "\"outputs\":[1,0,1,0]", "\"input_modes\":[3,3,3,3,3,3,3,3]",
        "\"83\":{\"exported\":false", "\"103\":{\"exported\":false",
        "\"/dev/watchdog\":{\"opens\":1,\"timeout\":8,\"running\":true,\"keepalives\":2"}},
      {"ioctl build",
       "--board qzio --set qzio.input=0x5",
       SAMPLE_RTU_IOCTL,
       "inputs 1 0 1 0",
       {"\"board\":\"qzio\"", "\"qzio\":{\"output\":5,\"input\":5,\"run\":0}", "\"/dev/qzio\":{",
        "\"running\":true", "\"expired\":false"}},
  };
  for (const Build &b : builds) {
    SCOPED_TRACE(b.name);
    const Outcome r = run_on_board(b.args, sample(b.program) + " 2");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, std::string("cycle 1: ") + b.inputs + "\ncycle 2: " + b.inputs + "\n");
    for (const std::string &piece : b.state) {
      EXPECT_NE(r.state.find(piece), std::string::npos) << piece << "\n" << r.state;
    }
  }
}

// A process on the board changes an input while the sample runs; the driver's SIGIO reaches
// the sample, whose next cycles see the new level.
TEST(SampleRtu, SeesAnInputChangedWhileItRuns) {
  const Outcome r = run_on_board("--board dido", "sh -c '" + sample(SAMPLE_RTU_CHARDEV) +
                                                     " 4 & sleep 1; boardsim-set di.0=1; wait'");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.rfind("cycle 1: inputs 1 1 1 1\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("cycle 4: inputs 0 1 1 1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.state.find("\"outputs\":[0,1,1,1]"), std::string::npos) << r.state;
}

TEST(SampleRtu, SaysWhyItCannotRun) {
  // The watchdog refuses the timeout: the sample gives up, after the library's message.
  const Outcome busy =
      run_on_board("--board qzlib --set watchdog.settimeout=0", sample(SAMPLE_RTU_QZLIB));
  EXPECT_EQ(busy.status, 1);
  EXPECT_NE(busy.out.find("Failed to set watchdog timeout\n"), std::string::npos) << busy.out;
  const Outcome bad = run_on_board("--board qzio", sample(SAMPLE_RTU_IOCTL) + " x");
  EXPECT_EQ(bad.status, 2);
}

}  // namespace

// SPDX-License-Identifier: MIT
// An interposed call on a board's descriptor makes its request's round trip and no other
// system call: no lookup of the descriptor or the process, and, while the program has no
// signal handler, no change of the signal mask; a seek of a sysfs attribute to its start goes
// ahead of the next request without waiting for an answer. Counted with strace.
#include <fstream>
#include <map>
#include <regex>

#include "board_fixture.hpp"

namespace boardsim::testing {
namespace {

TEST_F(ExportedLine, InterposedCallsMakeOnlyTheirRoundTrip) {
  ASSERT_EQ(store("/sys/class/gpio/gpio203/direction", "out"), 0);
  ASSERT_EQ(system("command -v strace >/dev/null"), 0) << "strace is needed";
  char trace[] = "/tmp/fastpath-trace-XXXXXX";
  int t = mkstemp(trace);
  ASSERT_GE(t, 0);
  close(t);
  constexpr int count = 50;
  std::string command = std::string("strace -qq -o ") + trace + " " + FAST_PATH_PROBE +
                        " /sys/class/gpio/gpio203/value " + std::to_string(count);
  ASSERT_EQ(system(command.c_str()), 0);
  std::ifstream in(trace);
  std::map<std::string, int> calls;
  std::string line;
  bool inside = false;
  const std::regex name("^([a-z_0-9]+)\\(");
  while (std::getline(in, line)) {
    if (line.rfind("write(-1, \"begin\"", 0) == 0) {
      inside = true;
      continue;
    }
    if (line.rfind("write(-1, \"end\"", 0) == 0) break;
    std::smatch m;
    if (inside && std::regex_search(line, m, name)) ++calls[m[1]];
  }
  unlink(trace);
  // Each write is one request out and its reply in; each lseek one packet out before it.
  EXPECT_EQ(calls, (std::map<std::string, int>{{"sendto", 2 * count}, {"recvmsg", count}}));
}

}  // namespace
}  // namespace boardsim::testing

// SPDX-License-Identifier: MIT
// boardsim run: a program on a simulated board, with its settings and faults, a scenario's
// steps, the captures, the live view, and the state written at the end.
#pragma once

#include <string>
#include <vector>

namespace boardsim::tool {

// Exit statuses of boardsim's own.
constexpr int usage_status = 2;      // usage, a setting, fault or scenario refused, a file
constexpr int failed_status = 1;     // a scenario's expectation failed
constexpr int timeout_status = 124;  // a scenario's step waited in vain (as timeout(1) says)

struct RunOptions {
  std::string kind, hostname, state, scenario, vcd, pcap, can_log, view;
  bool has_hostname = false, has_view = false, hold = false;
  std::vector<std::string> sets, faults, program;
};

int run(const RunOptions &options);

// "boardsim: message" on standard error; the usage status.
int fail(const std::string &message);

}  // namespace boardsim::tool

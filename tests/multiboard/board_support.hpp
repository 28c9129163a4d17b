// SPDX-License-Identifier: MIT
// For the tests of libmorvek on simulated boards: what a call printed, and the commands of the
// processes that reached the board.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <string>
#include <utility>
#include <vector>

#include "boardsim.hpp"

namespace morvek_test {

struct Printed {
  std::string out, err;
};

// Runs call with standard output and standard error captured into printed; its result.
template <class Call>
auto printing(Printed &printed, Call call) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  auto result = call();
  printed.out = ::testing::internal::GetCapturedStdout();
  printed.err = ::testing::internal::GetCapturedStderr();
  return result;
}

// The children that reached the board, in the order they did: a shell by its "-c" text, a
// program by its arguments.
inline std::vector<std::string> commands(const boardsim::TestBoard &board) {
  std::vector<std::string> out;
  for (const boardsim::Board::Process &p : board.processes()) {
    if (p.pid == getpid() || p.argv.empty()) continue;
    if (p.argv.size() == 3 && p.argv[1] == "-c") {
      out.push_back(p.argv[2]);
      continue;
    }
    std::string line;
    for (const std::string &arg : p.argv) line += (line.empty() ? "" : " ") + arg;
    out.push_back(line);
  }
  return out;
}

using Writes = std::vector<std::pair<std::string, std::string>>;

inline std::string value_file(int line) {
  return "/sys/class/gpio/gpio" + std::to_string(line) + "/value";
}

inline std::string direction_file(int line) {
  return "/sys/class/gpio/gpio" + std::to_string(line) + "/direction";
}

inline constexpr const char *export_file = "/sys/class/gpio/export";

// Exports a line as another process would: 0, or the errno of the store.
inline int export_elsewhere(int line) {
  const int file = open(export_file, O_WRONLY);
  if (file < 0) return errno;
  const std::string text = std::to_string(line);
  const int error = write(file, text.data(), text.size()) < 0 ? errno : 0;
  close(file);
  return error;
}

// Changes the options of the board's watchdog driver.
template <class Change>
void configure_watchdog(boardsim::TestBoard &board, Change change) {
  boardsim::WatchdogOptions options = board.watchdog().options();
  change(options);
  board.watchdog().set_options(options);
}

}  // namespace morvek_test

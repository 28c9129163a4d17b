// SPDX-License-Identifier: MIT
// A qzlib board with line 203 exported, which most of the simulator's own tests start from.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "boardsim.hpp"

namespace boardsim::testing {

// Writes text to a path in one write; returns 0 or the errno it failed with.
inline int store(const std::string &path, const std::string &text) {
  int fd = ::open(path.c_str(), O_WRONLY);
  if (fd < 0) return errno;
  int r = ::write(fd, text.data(), text.size()) == ssize_t(text.size()) ? 0 : errno;
  ::close(fd);
  return r;
}

// The whole content of a path as one read returns it, or "E..." for an errno.
inline std::string show(const std::string &path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return strerrorname_np(errno);
  char buf[4096];
  ssize_t n = ::read(fd, buf, sizeof buf);
  int e = errno;
  ::close(fd);
  return n < 0 ? strerrorname_np(e) : std::string(buf, size_t(n));
}

using boardsim::command_output;

// Counts SIGIO in this process and asks for it on fd (owner, O_ASYNC); true when both took.
inline bool count_sigio(int fd, void (*count)(int)) {
  struct sigaction sa {};
  sa.sa_handler = count;
  sigaction(SIGIO, &sa, nullptr);
  return fcntl(fd, F_SETOWN, getpid()) == 0 &&
         fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_ASYNC) == 0;
}

class ExportedLine : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(store("/sys/class/gpio/export", "203"), 0); }
  TestBoard board{"qzlib"};
};

}  // namespace boardsim::testing

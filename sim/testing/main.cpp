// SPDX-License-Identifier: MIT
// The main of a test executable that reaches hardware paths: it runs the tests only when the
// board simulator's interposer is in the process and holds every platform path off the host
// while no simulated board is up.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "server/protocol.hpp"

namespace {

bool held_off(const char *path) {
  struct stat st;
  return stat(path, &st) != 0 && errno == ENOENT;
}

}  // namespace

int main(int argc, char **argv) {
  using Guard = void (*)(int);
  auto guard = reinterpret_cast<Guard>(dlsym(RTLD_DEFAULT, "boardsim_interposer_guard"));
  auto detach = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "boardsim_interposer_detach"));
  if (!guard || !detach) {
    std::fprintf(stderr,
                 "%s: the board simulator's interposer is not linked in; refusing to run tests "
                 "that reach hardware (make the test with boardsim_test)\n",
                 argv[0]);
    return 1;
  }
  unsetenv(boardsim::proto::env_socket);
  setenv(boardsim::proto::env_guard, "1", 1);
  guard(1);
  detach();
  // Only stat: opening the real watchdog would start it.
  for (const char *path : {"/sys/class/gpio", "/dev/watchdog", "/etc/hostname"})
    if (!held_off(path)) {
      std::fprintf(stderr, "%s: %s reaches the host; refusing to run\n", argv[0], path);
      return 1;
    }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

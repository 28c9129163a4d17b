// SPDX-License-Identifier: MIT
// Utilities started with posix_spawnp and waited for.
#include "utilities.h"

#include <cerrno>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>  // environ

namespace morvek {
namespace {

// posix_spawnp takes char *const[] but does not change the strings.
char *const *as_spawn_argv(const char *const argv[]) { return const_cast<char *const *>(argv); }

void wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

bool run_utility(const char *const argv[]) {
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, as_spawn_argv(argv), environ) != 0)
    return false;
  wait_for(pid);
  return true;
}

bool start_utility(const char *const argv[], UtilityOutput &utility) {
  int ends[2];
  // Close-on-exec keeps both ends out of the child except as its standard output.
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  bool started = posix_spawn_file_actions_init(&actions) == 0;
  if (started) {
    started =
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO) == 0 &&
        posix_spawnp(&utility.pid, argv[0], &actions, nullptr, as_spawn_argv(argv), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  close(ends[1]);
  if (started) utility.out = fdopen(ends[0], "r");
  if (utility.out == nullptr) {
    close(ends[0]);
    if (started) wait_for(utility.pid);
    utility.pid = -1;
    return false;
  }
  return true;
}

void finish_utility(UtilityOutput &utility) {
  if (utility.out != nullptr) std::fclose(utility.out);
  if (utility.pid > 0) wait_for(utility.pid);
  utility = UtilityOutput{};
}

}  // namespace morvek

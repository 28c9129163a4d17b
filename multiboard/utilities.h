// SPDX-License-Identifier: MIT
// Starting the system's utilities: by name through PATH, with an argument vector, never
// through a shell, so an argument is never interpreted.
#ifndef MORVEK_UTILITIES_H
#define MORVEK_UTILITIES_H

#include <cstdio>

#include <sys/types.h>

namespace morvek {

// Runs argv[0] with argv (null-terminated) and waits for it; its exit status is not looked at.
// False when it cannot be started.
bool run_utility(const char *const argv[]);

// A utility whose standard output is read through a pipe.
struct UtilityOutput {
  pid_t pid = -1;
  std::FILE *out = nullptr;
};

// Starts argv[0] with its standard output on a pipe (standard error stays the process's);
// false when it cannot be started.
bool start_utility(const char *const argv[], UtilityOutput &utility);

// Closes the output stream and collects the process.
void finish_utility(UtilityOutput &utility);

}  // namespace morvek

#endif

// SPDX-License-Identifier: MIT
// Putting a process on a board: the environment that makes it interposed (the board's socket,
// the preloaded interposer by absolute path, the stand-in folder first on PATH), and running a
// program with it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "kernel/board.hpp"

namespace boardsim {

// The interposer to preload: $BOARDSIM_PRELOAD, or the one this build made.
std::string preload_library();

// `base` (NAME=VALUE entries) with the board's entries set; a preload or PATH already there
// comes after the board's.
std::vector<std::string> board_environment(const Board &board, std::vector<std::string> base);

// The calling process's own environment as NAME=VALUE entries.
std::vector<std::string> current_environment();

// Starts argv[0] (searched on the board environment's PATH) with that environment, inside the
// wall of confine.hpp where the machine allows one (said once on standard error where not).
// Returns its process id, or -1 with the reason (an errno value: the program was not found, not
// executable, the wall could not be completed, ...) in `error`.
pid_t start_on_board(const Board &board, const std::vector<std::string> &argv, int &error);
// Waits for a started program: its exit status, or 128 + the signal that ended it.
int wait_for(pid_t pid);
// Both: the status, or 127 when the program could not start.
int run_on_board(const Board &board, const std::vector<std::string> &argv);

}  // namespace boardsim

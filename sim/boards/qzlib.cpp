// SPDX-License-Identifier: MIT
// The qzlib board: ten sysfs GPIO lines (run line, system lamp, four inputs, four outputs)
// and the standard watchdog.
#include "common_parts.hpp"
#include "registry.hpp"

namespace boardsim {
namespace {

// Named after the library's line records (g_Run_t, g_Sys_t, g_Di1_t, ..., g_Do1_t, ...).
constexpr LineSpec lines[] = {
    {140, "run", "run", "run line"},
    {141, "sys", "lamp", "system lamp (lit by a low line)", -1, false, Lit::low},
    {132, "di1", "input", "input channel 0 (read inverted)", 0},
    {133, "di2", "input", "input channel 1 (read inverted)", 1},
    {134, "di3", "input", "input channel 2 (read inverted)", 2},
    {135, "di4", "input", "input channel 3 (read inverted)", 3},
    {203, "do1", "output", "output channel 0", 0},
    {202, "do2", "output", "output channel 1", 1},
    {201, "do3", "output", "output channel 2", 2},
    {200, "do4", "output", "output channel 3", 3},
};

void build(Board &board) {
  add_gpio_lines(board, lines);
  add_watchdog(board, {"/dev/watchdog", "/dev/watchdog0"});
}

}  // namespace

extern const BoardKind board_qzlib = {
    "qzlib", "qzlib", "GPIO 132-135 (inputs), 140, 141, 200-203; /dev/watchdog", build};

}  // namespace boardsim

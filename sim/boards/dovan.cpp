// SPDX-License-Identifier: MIT
// The dovan board, which is also the ombrel unit: outputs on GPIO 144, 5, 138, 81, inputs on
// 98 to 101, LEDs on 58, 57, 59, 148 (148 is the run line too), the buzzer on 21 with a probe
// on its pin, a watchdog that honours the magic close, four serial ports with a scripted peer
// each and one CAN interface with the network tools. With `--set startup.export_io=1` the
// board's start-up exports the outputs and inputs, which the morvek operations expect.
#include <cstring>

#include "common_parts.hpp"
#include "kernel/sysfs.hpp"
#include "registry.hpp"

namespace boardsim {
namespace {

constexpr LineSpec lines[] = {
    {144, "do0", "output", "output channel 0", 0},
    {5, "do1", "output", "output channel 1", 1},
    {138, "do2", "output", "output channel 2", 2},
    {81, "do3", "output", "output channel 3", 3},
    {98, "di0", "input", "input channel 0", 0},
    {99, "di1", "input", "input channel 1", 1},
    {100, "di2", "input", "input channel 2", 2},
    {101, "di3", "input", "input channel 3", 3},
    {58, "led0", "led", "warning lamp (LED 0, lit low)", 0, false, Lit::low},
    {57, "led1", "led", "time lamp (LED 1, lit low)", 1, false, Lit::low},
    {59, "led2", "led", "buffer lamp (LED 2, lit low)", 2, false, Lit::low},
    {148, "led3", "run", "system lamp and run line (LED 3, lit low)", 3, false, Lit::low},
    {21, "buzzer", "buzzer", "buzzer"},
};

void build(Board &board) {
  auto &gpio = add_gpio_lines(board, lines);
  add_watchdog(board, {"/dev/watchdog", "/dev/watchdog0"});
  add_serial_ports(board);
  add_can0(board);
  board.setting("startup.", [&gpio](std::string_view key, std::string_view value) -> std::string {
    long on;
    if (key != "export_io" || parse_long(value, on) != 0 || (on != 0 && on != 1))
      return "the start-up setting is export_io=0 or 1";
    if (on)
      for (const LineSpec &l : lines)
        if (std::strcmp(l.kind, "output") == 0 || std::strcmp(l.kind, "input") == 0)
          gpio.prepare(l.number, std::strcmp(l.kind, "output") == 0);
    return {};
  });
}

}  // namespace

extern const BoardKind board_dovan = {
    "dovan", "dovan",
    "GPIO 144 5 138 81 (DO), 98-101 (DI), 58 57 59 148 (LEDs, run), 21 (buzzer); /dev/watchdog; "
    "/dev/ttyS1-4; can0",
    build};

}  // namespace boardsim

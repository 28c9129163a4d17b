// SPDX-License-Identifier: MIT
// The dovan board, which is also the ombrel unit: outputs on GPIO 144, 5, 138, 81, inputs on
// 98 to 101, LEDs on 58, 57, 59, 148 (148 is the run line too), the buzzer on 21 with a probe
// on its pin, a watchdog that honours the magic close, four serial ports with a scripted peer
// each and one CAN interface with the network tools. With `--set startup.export_io=1` the
// board's start-up exports the outputs and inputs, which the morvek operations expect.
#include "drivers/gpio/gpio_sysfs.hpp"
#include "kernel/sysfs.hpp"
#include "drivers/watchdog/watchdog.hpp"
#include "common_parts.hpp"
#include "registry.hpp"

namespace boardsim {
namespace {

constexpr int outputs[] = {144, 5, 138, 81};
constexpr int inputs[] = {98, 99, 100, 101};
constexpr int leds[] = {58, 57, 59, 148};
constexpr int buzzer = 21;

void build(Board &board) {
  std::vector<int> lines(std::begin(outputs), std::end(outputs));
  lines.insert(lines.end(), std::begin(inputs), std::end(inputs));
  lines.insert(lines.end(), std::begin(leds), std::end(leds));
  lines.push_back(buzzer);
  auto &gpio = board.add_component<GpioController>(board, lines);
  gpio.trace(buzzer);
  Watchdog::install(board, {"/dev/watchdog", "/dev/watchdog0"});
  add_serial_ports(board);
  add_can0(board);
  board.setting("startup.", [&gpio](std::string_view key, std::string_view value) -> std::string {
    long on;
    if (key != "export_io" || parse_long(value, on) != 0 || (on != 0 && on != 1))
      return "the start-up setting is export_io=0 or 1";
    if (on) {
      for (int line : outputs) gpio.prepare(line, true);
      for (int line : inputs) gpio.prepare(line, false);
    }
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

// SPDX-License-Identifier: MIT
// What several board kinds carry alike, each part both built and put on the board's panel:
// sysfs GPIO lines from the kind's table, the standard watchdog, the application's serial
// ports with a scripted peer on each, a controller behind a serial line, and one CAN interface
// with the network tools.
#pragma once

#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "drivers/gpio/gpio_sysfs.hpp"
#include "drivers/tty/controller.hpp"
#include "drivers/tty/serial_line.hpp"
#include "drivers/watchdog/watchdog.hpp"
#include "kernel/board.hpp"

namespace boardsim {

// Whether a light is lit by a high line or by a low one.
enum class Lit { high, low };

// A sysfs GPIO line of a kind's table: its number, the board's role for it (the line's name
// is "<role>_gpioN", or "gpioN" without one), its kind on the panel (input, output, led, lamp,
// run, buzzer) and what it is.
struct LineSpec {
  int number;
  const char *role;
  const char *kind;
  const char *label;
  int channel = -1;       // its channel in the board's library
  bool exported = false;  // the board's start-up exports it (an input, or else an output)
  Lit lit = Lit::high;    // a lamp or LED lit by a low line is active low on the panel
};

// The GPIO controller owning the lines, each named and on the panel (an input with its
// `gpio.N` key); a buzzer's edges are traced.
GpioController &add_gpio_lines(Board &board, std::span<const LineSpec> lines);
// The name a line of the table gets: "do1_gpio203", "gpio21".
std::string line_name(const LineSpec &line);

// The standard watchdog at its paths (the first is its own), on the panel by that node's name.
std::shared_ptr<Watchdog> add_watchdog(Board &board, std::vector<std::string> paths,
                                       WatchdogOptions options = {},
                                       std::string setting_prefix = "watchdog.");
// A watchdog driver's panel item and signals, by the name of its node ("watchdog", "qzio").
void describe_watchdog(Board &board, const std::string &path, std::string label);

// "/dev/ttyS1" to "/dev/ttyS4" unless told otherwise, each with a scripted peer.
void add_serial_ports(Board &board, std::initializer_list<const char *> paths = {
                                        "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3", "/dev/ttyS4"});
// A controller behind the line: the line and the controller on the panel, the controller with
// its signals and the keys that set its inputs.
std::shared_ptr<SerialLine> add_controller_line(Board &board, const std::string &path,
                                                std::shared_ptr<Controller> controller,
                                                std::string label,
                                                std::vector<std::string> input_keys = {});

// "can0", interface index 3, with the ifconfig and ip stand-ins acting on it.
void add_can0(Board &board);

}  // namespace boardsim

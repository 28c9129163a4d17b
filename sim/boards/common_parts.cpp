// SPDX-License-Identifier: MIT
#include "common_parts.hpp"

#include <cstring>

#include "drivers/net/can/can_bus.hpp"
#include "drivers/net/can/net_tools.hpp"
#include "drivers/tty/controller.hpp"

namespace boardsim {
namespace {

// The text after the last slash, so "/dev/ttyS1" gives "ttyS1". A path without a slash comes back
// whole, because npos + 1 wraps to 0.
std::string node_name(const std::string &path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

std::string line_name(const LineSpec &line) {
  std::string gpio = "gpio" + std::to_string(line.number);
  return *line.role ? std::string(line.role) + "_" + gpio : gpio;
}

// Two passes over the lines: the controller takes the complete number and name lists when it is
// built, and only then can single lines be prepared or traced on it.
GpioController &add_gpio_lines(Board &board, std::span<const LineSpec> lines) {
  std::vector<int> numbers;
  std::map<int, std::string> names;
  for (const LineSpec &l : lines) {
    numbers.push_back(l.number);
    names[l.number] = line_name(l);
  }
  auto &gpio = board.add_component<GpioController>(board, numbers, names);
  for (const LineSpec &l : lines) {
    const bool input = std::strcmp(l.kind, "input") == 0;
    PanelItem item;
    item.name = names[l.number];
    item.kind = l.kind;
    item.label = l.label;
    item.signals = {item.name, item.name + ".direction"};
    item.aliases = {"gpio" + std::to_string(l.number), std::to_string(l.number)};
    if (*l.role) item.aliases.push_back(l.role);  // the board's own name for it: "do1", "led0"
    // Only inputs get a setting key, such as "gpio.98"; other kinds leave it empty.
    if (input) item.setting = "gpio." + std::to_string(l.number);
    item.path = "/sys/class/gpio/gpio" + std::to_string(l.number);
    item.channel = l.channel;
    item.active_low = l.lit == Lit::low;
    board.describe(std::move(item));
    // The item has been moved from by now, so these calls read the spec instead. The flag is true
    // for every kind except "input".
    if (l.exported) gpio.prepare(l.number, !input);
    if (std::strcmp(l.kind, "buzzer") == 0) gpio.trace(l.number);
  }
  return gpio;
}

void describe_watchdog(Board &board, const std::string &path, std::string label) {
  const std::string name = node_name(path);
  PanelItem item;
  item.name = name;
  item.kind = "watchdog";
  item.label = std::move(label);
  for (const char *s : {".armed", ".timeout", ".keepalives", ".expired"})
    item.signals.push_back(name + s);
  item.path = path;
  board.describe(std::move(item));
}

// The list must hold at least one path, as the first one names the panel item; the others appear
// only in its label. Paths a, b and c give "watchdog at a (also b, c)".
std::shared_ptr<Watchdog> add_watchdog(Board &board, std::vector<std::string> paths,
                                       WatchdogOptions options, std::string setting_prefix) {
  std::string label = "watchdog at " + paths.front();
  for (size_t i = 1; i < paths.size(); ++i) label += (i == 1 ? " (also " : ", ") + paths[i];
  if (paths.size() > 1) label += ")";
  describe_watchdog(board, paths.front(), label);
  // Comes last because it moves the path list that the label and the panel item are built from.
  return Watchdog::install(board, std::move(paths), options, std::move(setting_prefix));
}

void add_serial_ports(Board &board, std::initializer_list<const char *> paths) {
  for (const char *path : paths) {
    SerialLine::install(board, path);
    PanelItem item;
    item.name = node_name(path);
    item.kind = "serial";
    item.label = "application serial port";
    item.setting = item.name + ".echo";
    item.path = path;
    item.detail = "scripted peer (" + item.name + ".echo=1 echoes)";
    board.describe(std::move(item));
  }
}

// Describes two panel items on one path, the line itself and its controller; the ".controller"
// suffix keeps their names apart.
std::shared_ptr<SerialLine> add_controller_line(Board &board, const std::string &path,
                                                std::shared_ptr<Controller> controller,
                                                std::string label,
                                                std::vector<std::string> input_keys) {
  const std::string name = node_name(path);
  std::vector<std::string> signals;
  for (const Controller::Shown &s : controller->shown()) signals.push_back(name + "." + s.what);
  PanelItem line;
  line.name = name;
  line.kind = "serial";
  line.label = "controller line";
  line.path = path;
  // Copied here, since the controller's item below takes the label by move.
  line.detail = label;
  board.describe(std::move(line));
  auto installed = SerialLine::install(board, path, controller);
  PanelItem item;
  item.name = name + ".controller";
  item.kind = "controller";
  item.label = std::move(label);
  item.signals = std::move(signals);
  item.path = path;
  // Joins the keys with single spaces, each prefixed by the line's name: "a" and "b" on ttyS0 give
  // "ttyS0.a ttyS0.b". No keys leave the setting empty.
  for (size_t i = 0; i < input_keys.size(); ++i)
    item.setting += (i ? " " : "") + name + "." + input_keys[i];
  board.describe(std::move(item));
  return installed;
}

void add_can0(Board &board) {
  auto &can = board.add_component<CanBus>(board);
  can.add_interface("can0", 3);
  install_net_tools(board, can);
  PanelItem item;
  item.name = "can0";
  item.kind = "can";
  item.label = "CAN bus (ip link set can0 up type can bitrate N)";
  item.signals = {"can0.up", "can0.bitrate"};
  // Two keys in one string, separated by a space as in the controller item's setting.
  item.setting = "can.can0.up can.can0.bitrate";
  board.describe(std::move(item));
}

}  // namespace boardsim

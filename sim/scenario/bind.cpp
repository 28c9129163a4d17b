// SPDX-License-Identifier: MIT
// The names in a scenario's steps, looked up on the board's front panel before the program
// starts, so that a misspelt pin fails at its place in the file and not half-way through a run.
#include <memory>

#include "drivers/tty/serial_line.hpp"
#include "kernel/board.hpp"
#include "scenario/scenario.hpp"

namespace boardsim::scenario {
namespace {

// Resolves the names held by a loaded scenario against a board, filling each Name's resolved field
// and leaving its text as written. bind takes one copy of the panel, walks the steps in order and
// hands each name to the helper for its kind; pins go through the board's own signal lookup, the
// others start from the panel items. A helper that finds no match throws Unbound, which bind
// catches and returns as a LoadError, so the first bad name ends the pass.
struct Unbound {
  LoadError error;
};

// Matches the name, the path or an alias, and the first item in panel order wins. The result
// points into panel, so it is good only as long as the caller's vector.
const PanelItem *item_of_kind(const std::vector<PanelItem> &panel, const std::string &name,
                              const std::string &kind) {
  for (const PanelItem &item : panel) {
    if (item.kind != kind) continue;
    if (item.name == name || (!item.path.empty() && item.path == name)) return &item;
    for (const std::string &a : item.aliases)
      if (a == name) return &item;
  }
  return nullptr;
}

std::string listing(const std::vector<PanelItem> &panel, const std::string &kind) {
  std::string out;
  for (const PanelItem &item : panel)
    if (item.kind == kind) out += (out.empty() ? "" : ", ") + item.name;
  return out.empty() ? "none" : out;
}

[[noreturn]] void unknown(const Name &n, const std::string &what, const std::string &known) {
  throw Unbound{{n.at, "no " + what + " \"" + n.text + "\" on this board (it has: " + known + ")"}};
}

void bind_pin(const Board &board, Name &pin) {
  pin.resolved = board.find_signal(pin.text);
  if (pin.resolved.empty())
    throw Unbound{{pin.at, "no pin, channel, LED, lamp or signal \"" + pin.text +
                               "\" on this board (boardsim boards --describe " + board.kind() +
                               " lists them)"}};
}

void bind_line(const Board &board, const std::vector<PanelItem> &panel, Name &line) {
  const PanelItem *item = item_of_kind(panel, line.text, "serial");
  if (!item) unknown(line, "serial line", listing(panel, "serial"));
  // A panel entry is not enough: what the board finds at its path must also be a SerialLine.
  if (!std::dynamic_pointer_cast<SerialLine>(board.find(item->path)))
    unknown(line, "serial line", listing(panel, "serial"));
  line.resolved = item->path;
}

void bind_bus(const std::vector<PanelItem> &panel, Name &bus) {
  const PanelItem *item = item_of_kind(panel, bus.text, "can");
  if (!item) unknown(bus, "CAN bus", listing(panel, "can"));
  // A bus is resolved to its panel name, where a serial line is resolved to its path.
  bus.resolved = item->name;
}

// The watchdog's signals are "<node>.armed", ...: the prefix is what the steps use.
void bind_watchdog(const std::vector<PanelItem> &panel, Name &device, Where at) {
  const PanelItem *item = nullptr;
  if (device.text.empty()) {
    // With no device named, the first watchdog in panel order is taken; the !item test keeps later
    // ones from replacing it.
    for (const PanelItem &i : panel)
      if (i.kind == "watchdog" && !item) item = &i;
    // A device left out has no place of its own, so the error carries the step's.
    if (!item) throw Unbound{{at, "this board has no watchdog"}};
  } else {
    item = item_of_kind(panel, device.text, "watchdog");
    if (!item) unknown(device, "watchdog", listing(panel, "watchdog"));
  }
  device.resolved = item->name;
}

}  // namespace

std::optional<LoadError> bind(const Board &board, Scenario &scenario) {
  const std::vector<PanelItem> panel = board.panel();
  try {
    for (Step &s : scenario.steps) {
      switch (s.kind) {
        case Kind::wait_pin:
        case Kind::expect_pin: bind_pin(board, s.pin); break;
        case Kind::write_serial:
        case Kind::wait_serial:
        case Kind::expect_serial: bind_line(board, panel, s.line); break;
        case Kind::send_frame: bind_bus(panel, s.bus); break;
        case Kind::wait_frame:
        case Kind::expect_frame:
          // load_frame accepts exactly one of bus and line, so an empty bus text means that line
          // is set.
          if (!s.bus.text.empty())
            bind_bus(panel, s.bus);
          else
            bind_line(board, panel, s.line);
          break;
        case Kind::wait_watchdog:
        case Kind::expect_watchdog: bind_watchdog(panel, s.device, s.at); break;
        default: break;
      }
    }
  } catch (const Unbound &u) {
    return u.error;
  }
  return std::nullopt;
}

}  // namespace boardsim::scenario

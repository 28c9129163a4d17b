// SPDX-License-Identifier: MIT
// A board's front panel: what a developer sees of the board, item by item (lines, channels,
// LEDs, lamps, the run line, the buzzer, watchdogs, serial lines, CAN buses, controllers), each
// with the board's name for it, the signals it shows and, for an input, the settings key that
// sets it. A board kind declares it where it composes its devices; the scenarios, the captures
// and the view take their names from it.
#pragma once

#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/json_fwd.hpp"

namespace boardsim {

struct PanelItem {
  PanelItem() = default;
  PanelItem(std::string item_name, std::string item_kind, std::string item_label)
      : name(std::move(item_name)), kind(std::move(item_kind)), label(std::move(item_label)) {}
  // The members by name: PanelItem("di", "input", "input word").shows({"di"}).set_by(...).
  PanelItem &shows(std::vector<std::string> s) { return signals = std::move(s), *this; }
  PanelItem &set_by(std::string key) { return setting = std::move(key), *this; }
  PanelItem &at(std::string p) { return path = std::move(p), *this; }
  PanelItem &behind(std::string d) { return detail = std::move(d), *this; }
  PanelItem &on_channel(int c) { return channel = c, *this; }

  std::string name;    // the board's name: "do1_gpio203", "ttyS1", "can0", "watchdog"
  std::string kind;    // input, output, line, led, lamp, run, buzzer, watchdog, serial, can,
                       // controller, spi
  std::string label;   // what it is on the board: "output channel 0", "system lamp"
  std::string colour;  // an LED's or lamp's colour, where the board has one
  std::vector<std::string> signals;  // the signals it shows, its level or value first
  std::vector<std::string> aliases;  // other names a step may use: "gpio203", "203"
  std::string setting;               // the --set key that sets it (an input): "gpio.132"
  std::string path;                  // its device or sysfs path
  std::string detail;                // a serial line's far end, a controller's model
  int channel = -1;                  // its channel in the board's library, -1 for none
  bool active_low = false;           // a light that is lit (a line that is on) while low
};

Json panel_item_json(const PanelItem &item);

// The item a name stands for: its own name, or one of its aliases.
const PanelItem *find_panel_item(const std::vector<PanelItem> &panel, std::string_view name);

}  // namespace boardsim

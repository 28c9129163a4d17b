// SPDX-License-Identifier: MIT
// The device tree as the kernel shows it under /sys/firmware/devicetree/base: a directory per
// node and a read-only file per property holding the property's bytes (a string property ends
// in its NUL, and the file's size is the property's length). Settings: `dt.<node>/<property>=
// TEXT` makes a string property, `dt.remove=<node or property>` takes one away.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/board.hpp"

namespace boardsim {

class DeviceTree : public Component {
 public:
  static constexpr std::string_view base = "/sys/firmware/devicetree/base";

  explicit DeviceTree(Board &board, std::string setting_prefix = "dt.");

  // Paths are below the base: "hw_info/carrier_board_type".
  void set_string(std::string_view path, std::string_view text);
  void set_property(std::string_view path, std::string bytes);
  // A property, or a node with everything below it.
  void remove(std::string_view path);
  std::optional<std::string> property(std::string_view path) const;

 private:
  class Property;
  std::string setting(std::string_view key, std::string_view value);

  Board &board_;
  std::map<std::string, std::shared_ptr<Property>, std::less<>> properties_;
};

}  // namespace boardsim

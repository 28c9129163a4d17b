// SPDX-License-Identifier: MIT
// The leds-gpio platform driver and the LED devices of the board's device tree that it can
// serve. "/sys/bus/platform/drivers/leds-gpio/bind" takes a device's name and probes it: its
// LEDs appear in the LED class (/sys/class/leds/<led>, dark), the device links to the driver
// and the driver to the device. "unbind" takes them away again. As the driver core answers:
// a name no device has, or a device not bound here, is ENODEV; a device bound already, EBUSY.
//
// Settings under the prefix (`leds.`): <device>.count=N (the device's LEDs, named
// "<led_prefix>0" on; takes effect at the next bind), <device>.bound=0|1, and <led>=LEVEL for
// a lit LED's brightness.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kernel/board.hpp"
#include "drivers/leds/led_class.hpp"

namespace boardsim {

class LedsGpio : public Component {
 public:
  static constexpr const char *driver_dir = "/sys/bus/platform/drivers/leds-gpio";

  explicit LedsGpio(Board &board, std::string setting_prefix = "leds.");

  // A platform device with `count` LEDs named `led_prefix` and a number from 0.
  void add_device(std::string name, std::string led_prefix, int count);
  void set_led_count(std::string_view device, int count);
  bool bound(std::string_view device) const;
  // The LED of a bound device; null when there is none.
  Led *led(std::string_view name) const;

  // What a write to bind or unbind does.
  ssize_t bind(std::string_view text);
  ssize_t unbind(std::string_view text);

 private:
  struct Device {
    std::string led_prefix;
    int count = 0;
    std::vector<std::unique_ptr<Led>> leds;  // while bound
    bool bound = false;
  };
  void probe(const std::string &name, Device &d);
  void remove(const std::string &name, Device &d);
  std::string setting(std::string_view key, std::string_view value);

  Board &board_;
  std::map<std::string, Device, std::less<>> devices_;
};

}  // namespace boardsim

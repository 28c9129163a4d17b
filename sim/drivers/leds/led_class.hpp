// SPDX-License-Identifier: MIT
// An LED of the LED class (/sys/class/leds/<name>): `brightness` takes a decimal number (one
// above max_brightness is taken as max_brightness) and shows the level last set;
// `max_brightness` shows the limit. Lit while the brightness is not 0. Its brightness is the
// signal of its name.
#pragma once

#include <memory>
#include <string>

#include "kernel/class_device.hpp"

namespace boardsim {

class Led {
 public:
  // Registers the LED with its directory below `parent`.
  Led(Board &board, std::string name, std::string parent, unsigned max_brightness = 255);
  ~Led();
  Led(const Led &) = delete;
  Led &operator=(const Led &) = delete;

  const std::string &name() const { return sysfs_->name(); }
  unsigned brightness() const;
  void set_brightness(unsigned value);

 private:
  Board &board_;
  unsigned brightness_ = 0;
  unsigned max_;
  std::shared_ptr<ClassDevice> sysfs_;
};

}  // namespace boardsim

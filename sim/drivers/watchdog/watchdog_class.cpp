// SPDX-License-Identifier: MIT
#include "drivers/watchdog/watchdog_class.hpp"

namespace boardsim {

// Registers the class device and gives it attributes that build their text from the Watchdog's
// current state when called, so a start, an expiry or a new timeout needs no update here.
std::shared_ptr<ClassDevice> add_watchdog_class_device(Board &board, std::string name,
                                                       std::shared_ptr<Watchdog> dog,
                                                       std::string parent) {
  auto dev = ClassDevice::add(board, "watchdog", name, std::move(parent), dog.get());
  // The state reads the device, which lives as long as the board.
  Watchdog *w = dog.get();
  dev->attribute("state", [w](std::string &out) {
    out = w->state().running ? "active\n" : "inactive\n";
    return 0;
  });
  dev->attribute("timeout", [w](std::string &out) {
    out = std::to_string(w->state().timeout) + "\n";
    return 0;
  });
  // The handler ignores the rest of the key and accepts any text, its empty result meaning no
  // error.
  board.setting(name + ".uevent", [dev](std::string_view, std::string_view value) {
    dev->set_uevent(std::string(value));
    return std::string();
  });
  return dev;
}

}  // namespace boardsim

// SPDX-License-Identifier: MIT
// A watchdog device in sysfs's watchdog class, as watchdog_dev registers it:
// "/sys/class/watchdog/<name>" with uevent (MAJOR, MINOR, DEVNAME=<name>), state ("active" or
// "inactive") and timeout, for a Watchdog already on the board at "/dev/<name>".
// `--set <name>.uevent=TEXT` puts TEXT in place of the uevent lines (a broken driver).
#pragma once

#include <memory>
#include <string>

#include "kernel/class_device.hpp"
#include "drivers/watchdog/watchdog.hpp"

namespace boardsim {

std::shared_ptr<ClassDevice> add_watchdog_class_device(
    Board &board, std::string name, std::shared_ptr<Watchdog> dog,
    std::string parent = "/sys/devices/virtual/watchdog");

}  // namespace boardsim

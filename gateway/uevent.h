// SPDX-License-Identifier: MIT
// Looking up a device's name in the text of its sysfs uevent file.
#ifndef GATEWAY_UEVENT_H
#define GATEWAY_UEVENT_H

#include <string_view>

namespace vorq {

// The value of DEVNAME in a NUL-terminated uevent text, up to the end of its line. The key
// counts only where a newline precedes it, never on the first line. False when it is missing.
bool uevent_devname(const char *text, std::string_view *name);

}  // namespace vorq

#endif

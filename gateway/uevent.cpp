// SPDX-License-Identifier: MIT
#include "uevent.h"

#include <cstring>

namespace vorq {

bool uevent_devname(const char *text, std::string_view *name) {
  static constexpr char key[] = "\nDEVNAME=";
  const char *found = std::strstr(text, key);
  if (found == nullptr) return false;
  const char *start = found + sizeof key - 1;
  *name = std::string_view(start, std::strcspn(start, "\n"));
  return true;
}

}  // namespace vorq

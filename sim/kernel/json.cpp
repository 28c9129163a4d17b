// SPDX-License-Identifier: MIT
#include "kernel/json.hpp"

namespace boardsim {

// Turns raw bytes into the text forms the state holds, and prints the finished document; hex
// writes the high half of a byte first.
std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string h;
  h.reserve(2 * bytes.size());
  for (unsigned char c : bytes) {
    h += digits[c >> 4];
    h += digits[c & 15];
  }
  return h;
}

Json text(std::string_view bytes) {
  std::string utf8;
  utf8.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      utf8 += char(c);
    } else {
      // Bytes past ASCII become two-byte UTF-8: 0xE9 gives C3 A9.
      utf8 += char(0xC0 | c >> 6);
      utf8 += char(0x80 | (c & 0x3F));
    }
  }
  return utf8;
}

std::string dump(const Json &document) {
  return document.dump(2, ' ', true, Json::error_handler_t::replace) + "\n";
}

}  // namespace boardsim

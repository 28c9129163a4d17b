// SPDX-License-Identifier: MIT
// Reading a GPIO level from the text of a sysfs value attribute.
#pragma once

#include <cstddef>
#include <string_view>

namespace qzlib {

// The attribute answers "0\n" or "1\n". A decimal 0 or 1 with surrounding white space is a
// level; anything else, the empty text included, is not (-1), so a short or garbled read is
// never taken for level 0.
constexpr int parse_level(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  std::size_t i = text.find_first_not_of(kSpace);
  if (i == std::string_view::npos) {
    return -1;
  }
  int level = 0;
  std::size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    if (level <= 1) {
      level = level * 10 + (text[i] - '0');
    }
  }
  if (digits == 0 || text.find_first_not_of(kSpace, i) != std::string_view::npos) {
    return -1;
  }
  return level <= 1 ? level : -1;
}

}  // namespace qzlib

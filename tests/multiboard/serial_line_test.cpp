// SPDX-License-Identifier: MIT
#include "serial_line.h"

#include <gtest/gtest.h>

namespace {

// Checks the table from speed index to termios rate: 0 to 4 have one, their neighbours -1 and 5
// give no value.
TEST(SerialLine, RateIndex) {
  const struct {
    int32_t index;
    std::optional<speed_t> code;
  } cases[] = {
      {0, B38400}, {1, B57600},       {2, B115200},       {3, B230400},
      {4, B9600},  {5, std::nullopt}, {-1, std::nullopt},
  };
  for (const auto &c : cases) EXPECT_EQ(morvek::speed_of_index(c.index), c.code) << c.index;
}

}  // namespace

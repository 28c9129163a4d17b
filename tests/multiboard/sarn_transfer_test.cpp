// SPDX-License-Identifier: MIT
#include "sarn_transfer.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Checks that exchange_length adds command and reply bytes and gives no value for a negative reply
// or a total above 4096. At the edge, 255 + 3841 = 4096 is taken and 255 + 3842 = 4097 is not.
TEST(SarnTransfer, ExchangeFitsOneMessage) {
  const struct {
    uint8_t command;
    int32_t reply;
    std::optional<uint32_t> total;
  } cases[] = {
      {1, 3, 4},
      {0, 0, 0},
      {0, 4096, 4096},
      {1, 4095, 4096},
      {255, 3841, 4096},
      {1, 4096, std::nullopt},
      {255, 3842, std::nullopt},
      {0, -1, std::nullopt},
      {0, INT32_MIN, std::nullopt},
      {255, INT32_MAX, std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(morvek::sarn::exchange_length(c.command, c.reply), c.total)
        << int{c.command} << " + " << c.reply;
}

}  // namespace

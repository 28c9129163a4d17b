// SPDX-License-Identifier: MIT
#include "io_word.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Checks the helpers that change and read one bit of a signed 32-bit word, up to its sign bit.
struct BitCase {
  int32_t word;
  int channel;
  bool on;
  int32_t result;
};

// Bit 31 is the sign: setting it in 0 gives INT32_MIN, and clearing it in -1 gives INT32_MAX.
TEST(IoWord, SettingOneBitKeepsTheOthers) {
  const BitCase cases[] = {
      {0x1, 3, true, 0x9},  {0x1, 0, true, 0x1},      {0x9, 0, false, 0x8},
      {0x8, 0, false, 0x8}, {0, 31, true, INT32_MIN}, {-1, 31, false, INT32_MAX},
  };
  for (const BitCase &c : cases) {
    EXPECT_EQ(qzio::with_bit(c.word, c.channel, c.on), c.result) << c.word << " bit " << c.channel;
  }
}

TEST(IoWord, ReadsOneBitLeastSignificantFirst) {
  EXPECT_EQ(qzio::bit_of(0x10, 4), 1);
  EXPECT_EQ(qzio::bit_of(0x10, 3), 0);
  EXPECT_EQ(qzio::bit_of(0x1, 0), 1);
  EXPECT_EQ(qzio::bit_of(INT32_MIN, 31), 1);
  EXPECT_EQ(qzio::bit_of(INT32_MAX, 31), 0);
}

}  // namespace

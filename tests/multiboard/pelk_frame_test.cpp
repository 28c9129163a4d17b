// SPDX-License-Identifier: MIT
#include "morvek_pelk.h"
#include "pelk_frame.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using morvek::pelk::Frame;
using morvek::pelk::frame;

// Checks the four-byte requests to the pelk controller against the bytes expected on the wire:
// command, two arguments, then a checksum over the first three. The checksum function is then
// tried alone, with empty, long and null input. For example, 0xA0 + 0xFF + 0x0F = 0x1AE, which
// leaves 0xAE.
struct FrameCase {
  Frame built;
  Frame wire;
};

TEST(PelkFrame, ControllerRequestsByteForByte) {
  const FrameCase cases[] = {
      {frame(morvek::pelk::write_outputs, 2, 1), {0xA0, 0x02, 0x01, 0xA3}},
      {frame(morvek::pelk::write_outputs, 0, 0), {0xA0, 0x00, 0x00, 0xA0}},
      {frame(morvek::pelk::write_outputs, 255, 0x0F), {0xA0, 0xFF, 0x0F, 0xAE}},
      {frame(morvek::pelk::read_back_outputs, 255, 0xFF), {0xA1, 0xFF, 0xFF, 0x9F}},
      {frame(morvek::pelk::read_back_outputs, 3, 0xFF), {0xA1, 0x03, 0xFF, 0xA3}},
  };
  for (const FrameCase &c : cases) EXPECT_EQ(c.built, c.wire);
}

TEST(PelkFrame, ChecksumIsTheByteSumModulo256) {
  const uint8_t read_back[] = {0xA1, 0xFF, 0xFF};
  EXPECT_EQ(CRC_8_T(read_back, 3), 0x9F);
  EXPECT_EQ(CRC_8_T(read_back, 0), 0);
  // Past 65535 the 16-bit accumulator wraps, which leaves the low 8 bits as they are.
  const std::vector<uint8_t> many(300, 0xFF);
  // 300 * 255 = 76500 wraps to 10964 in 16 bits; both leave 212 modulo 256.
  EXPECT_EQ(CRC_8_T(many.data(), 300), (300 * 0xFF) % 256);
  EXPECT_EQ(CRC_8_T(nullptr, 4), 0);
}

}  // namespace

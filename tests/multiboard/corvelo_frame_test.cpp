// SPDX-License-Identifier: MIT
#include "corvelo_frame.h"
#include "morvek_corvelo.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using morvek::light::Frame;
using morvek::light::frame;

// Checks the pure functions behind the corvelo driver: the five-byte command frames, the image of
// the eight outputs, and the tests a reply must pass. No line is opened, and next_image gets the
// old image as an argument, so the cases do not depend on one another.
TEST(CorveloFrame, CommandsByteForByte) {
  using namespace morvek::corvelo;
  // A trigger count of 0 is sent as 1. Timer values go high byte first: 300 is 0x012C, sent as
  // 0x01, 0x2C.
  const struct {
    Frame built;
    Frame wire;
  } cases[] = {
      {trigger_frame(0), {0x57, 0xAF, 0x01, 0xFF, 0xAE}},
      {trigger_frame(7), {0x57, 0xAF, 0x07, 0xFF, 0xA8}},
      {timer_frame(led_timer, 300), {0x57, 0xA4, 0x01, 0x2C, 0x76}},
      {timer_frame(trigger_timer, 1000), {0x57, 0xEB, 0x03, 0xE8, 0xFF}},
      {frame(read_light_info, 0xFF, 0xFF), {0x57, 0xB1, 0xFF, 0xFF, 0x4E}},
      {frame(set_outputs, 0xFF, next_image(initial_image, 0, 0)), {0x57, 0xD1, 0xFF, 0xFE, 0x2F}},
      {frame(set_outputs, 0xFF, next_image(0x3C, 255, 0x0F)), {0x57, 0xD1, 0xFF, 0x0F, 0xDE}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.built, c.wire);
    EXPECT_EQ(check(c.wire.data()), c.wire[4]);
  }
}

TEST(CorveloFrame, OutputImage) {
  using morvek::corvelo::next_image;
  // Channels 0 to 7 change one bit, and any value but 0 sets it: channel 7 with value 5 turns 0x00
  // into 0x80. Channel 255 replaces the whole image, and the others tried, 8 and 254, leave it as
  // it was.
  const struct {
    uint8_t image, channel, value, next;
  } cases[] = {
      {0xFF, 0, 0, 0xFE},      {0xFE, 0, 1, 0xFF}, {0x00, 7, 5, 0x80},   {0x80, 7, 0, 0x00},
      {0x0F, 255, 0xA5, 0xA5}, {0x3C, 8, 1, 0x3C}, {0x3C, 254, 0, 0x3C},
  };
  for (const auto &c : cases)
    EXPECT_EQ(next_image(c.image, c.channel, c.value), c.next)
        << int{c.image} << " " << int{c.channel} << " " << int{c.value};
}

TEST(CorveloFrame, ReplyChecks) {
  using namespace morvek::corvelo;
  const uint8_t version[6] = {0x57, 0x01, 0x02, 0x03, 0x04, 0x00};
  EXPECT_EQ(version_of(version, 6), std::optional<uint32_t>{0x01020304});
  EXPECT_EQ(version_of(version, 5), std::nullopt);
  EXPECT_EQ(version_of(version, -1), std::nullopt);

  // The state is byte 4, so five bytes are enough to take it and four are not, while the version
  // above needs all six.
  const uint8_t state[6] = {0x57, 0xA2, 0, 0, 0x7F, 0};
  EXPECT_EQ(state_of(state, 6), 0x7F);
  EXPECT_EQ(state_of(state, 5), 0x7F);
  EXPECT_EQ(state_of(state, 4), -1);
  EXPECT_EQ(state_of(state, -1), -1);

  uint8_t block[26] = {0x57, 0xB1};
  EXPECT_TRUE(block_answers(block, 26, read_light_info));
  EXPECT_FALSE(block_answers(block, 25, read_light_info));
  EXPECT_FALSE(block_answers(block, 26, read_param));
  block[1] = 0xB2;
  EXPECT_TRUE(block_answers(block, 26, read_param));
}

}  // namespace

// SPDX-License-Identifier: MIT
#include "corvela_frame.h"
#include "morvek_tollen.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using morvek::light::Frame;
using morvek::light::frame;

// Compares the corvela controller's five-byte commands with the bytes expected on the wire, and
// tries the reply helpers on good, short and altered replies. Everything works on arrays in
// memory, so no serial line or simulated board takes part.
TEST(CorvelaFrame, CommandsByteForByte) {
  const struct {
    Frame built;
    Frame wire;
  } cases[] = {
      {frame(morvek::corvela::open_command, 0xFF, 0xFF), {0x57, 0xFF, 0xFF, 0xFF, 0x00}},
      {frame(morvek::corvela::input_query, 0xFF, 0xFF), {0x57, 0xA2, 0xFF, 0xFF, 0x5D}},
      {frame(morvek::corvela::light_query, 0xFF, 0xFF), {0x57, 0xB1, 0xFF, 0xFF, 0x4E}},
      {frame(0xAB, 0x50, 0xFF), {0x57, 0xAB, 0x50, 0xFF, 0xFB}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.built, c.wire);
    EXPECT_EQ(Check(3, c.wire.data()), c.wire[4]);
  }
  // Byte 0 is left out of the check: only 0x0F counts here, and its inverse is 0xF0. A count of
  // zero or less covers no byte and gives the inverse of 0, which is 0xFF.
  const uint8_t bytes[] = {0x57, 0x0F};
  EXPECT_EQ(Check(1, bytes), 0xF0);
  EXPECT_EQ(Check(0, bytes), 0xFF);
  EXPECT_EQ(Check(-1, bytes), 0xFF);
  EXPECT_EQ(Check(3, nullptr), 0xFF);
}

TEST(CorvelaFrame, TracedCommandsAreA3ToAE) {
  for (int code = 0; code <= 0xFF; ++code)
    EXPECT_EQ(morvek::corvela::traced(static_cast<uint8_t>(code)), code >= 0xA3 && code <= 0xAE)
        << code;
}

TEST(CorvelaFrame, ReplyChecks) {
  using namespace morvek::corvela;
  // The word comes low byte first, so 0x34, 0x12 reads as 0x1234, and the state is byte 4. The
  // last byte is not the matching check byte, which would be 0x7A, yet the reply is accepted.
  uint8_t input[6] = {0x57, 0xA2, 0x34, 0x12, 0x01, 0x00};
  EXPECT_EQ(input_word(input, 6), std::optional<uint32_t>{0x1234});
  EXPECT_EQ(input_word(input, 5), std::nullopt);
  EXPECT_EQ(state_of(input, 6), 1);
  EXPECT_EQ(state_of(input, 5), -1);
  input[4] = 0;
  EXPECT_EQ(state_of(input, 6), 0);
  input[4] = 2;
  EXPECT_EQ(state_of(input, 6), -1);
  input[1] = 0xB1;  // the state does not look at the echo, the input word does
  input[4] = 1;
  EXPECT_EQ(state_of(input, 6), 1);
  EXPECT_EQ(input_word(input, 6), std::nullopt);

  uint8_t light[26] = {0x57, 0xB1};
  EXPECT_TRUE(light_answers(light, 26));
  EXPECT_FALSE(light_answers(light, 25));
  light[1] = 0xB2;
  EXPECT_FALSE(light_answers(light, 26));
}

}  // namespace

// SPDX-License-Identifier: MIT
#include "can_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using morvek::build_can_frame;

// Checks how an identifier, a length and data bytes become a CAN frame, which interface names fit,
// and how a received frame is printed. bytes_of copies the whole structure into an array, so a
// test can also see padding and unused data bytes, which a comparison field by field would miss.
// The array must be at least as large as can_frame, or the copy would run past its end.
std::array<uint8_t, 16> bytes_of(const can_frame &frame) {
  std::array<uint8_t, 16> bytes{};
  std::memcpy(bytes.data(), &frame, sizeof frame);
  return bytes;
}

TEST(CanFrame, LayoutOfTheSixteenBytes) {
  const uint8_t data[] = {0x11, 0x22};
  can_frame frame;
  std::memset(&frame, 0xEE, sizeof frame);  // every byte not set must come out zero
  ASSERT_TRUE(build_can_frame(0x123, 2, data, frame));
  const uint32_t id = 0x123;
  std::array<uint8_t, 16> expected{};
  std::memcpy(expected.data(), &id, 4);  // host order
  expected[4] = 2;
  expected[8] = 0x11;
  expected[9] = 0x22;
  EXPECT_EQ(bytes_of(frame), expected);
}

TEST(CanFrame, IdentifierWordKeepsItsFlagsAndLengthsZeroToEightFit) {
  const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  can_frame frame;
  ASSERT_TRUE(build_can_frame(CAN_EFF_FLAG | 0x1ABCDE, 8, data, frame));
  EXPECT_EQ(frame.can_id, CAN_EFF_FLAG | 0x1ABCDEu);
  EXPECT_EQ(frame.len, 8);
  EXPECT_EQ(0, std::memcmp(frame.data, data, 8));

  // A null pointer is accepted when there is nothing to copy. The frame still holds the previous
  // build, whose first data byte was 1, so a zero at byte 8 shows that old data is cleared.
  ASSERT_TRUE(build_can_frame(0x7FF, 0, nullptr, frame));
  EXPECT_EQ(frame.len, 0);
  EXPECT_EQ(bytes_of(frame)[8], 0);
}

TEST(CanFrame, RefusesLengthsOutsideZeroToEightAndMissingData) {
  const uint8_t data[16] = {};
  // 256 would become 0 if it were cut to eight bits before the check, so the range has to be
  // tested on the full int32_t.
  for (const int32_t length : {9, 16, 256, -1, INT32_MIN}) {
    can_frame frame{};
    EXPECT_FALSE(build_can_frame(1, length, data, frame)) << length;
  }
  can_frame frame{};
  EXPECT_FALSE(build_can_frame(1, 1, nullptr, frame));
}

TEST(CanFrame, InterfaceNamesUpToFifteenCharacters) {
  EXPECT_TRUE(morvek::can_name_fits("can0"));
  EXPECT_TRUE(morvek::can_name_fits("abcdefghijklmno"));
  // Sixteen characters leave no room for the terminating zero in the 16 bytes that Linux gives an
  // interface name.
  EXPECT_FALSE(morvek::can_name_fits("abcdefghijklmnop"));
  EXPECT_FALSE(morvek::can_name_fits(nullptr));
}

TEST(CanFrame, ReceivedLinePrintsTheDataBytes) {
  can_frame frame{};
  frame.can_id = 0x123;  // not printed
  EXPECT_STREQ(morvek::received_line(frame).data(), "Received data: \n");

  frame.len = 3;
  frame.data[0] = 0x01;
  frame.data[1] = 0xAB;
  frame.data[2] = 0x03;
  EXPECT_STREQ(morvek::received_line(frame).data(), "Received data: 01 ab 03 \n");

  // A length beyond the record prints the eight data bytes it has.
  frame.len = 15;
  EXPECT_STREQ(morvek::received_line(frame).data(), "Received data: 01 ab 03 00 00 00 00 00 \n");
}

}  // namespace

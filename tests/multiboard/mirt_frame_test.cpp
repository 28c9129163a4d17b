// SPDX-License-Identifier: MIT
#include "mirt_frame.h"
#include "morvek_pelk_lan2.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Frames are arrays whose size depends on their data. Copying them into vectors gives them one
// type, so that a single table can hold and compare them.
template <std::size_t N>
Bytes bytes_of(const std::array<uint8_t, N> &frame) {
  return Bytes(frame.begin(), frame.end());
}

// A reply padded to the longest one, as the driver's reply buffer is.
Bytes reply(Bytes bytes) {
  // The decoders get a pointer without a size, so a row shorter than the length its kind calls for
  // must still have readable bytes behind it.
  bytes.resize(morvek::mirt::longest_reply, 0);
  return bytes;
}

TEST(MirtFrame, RequestsByteForByte) {
  using namespace morvek::mirt;
  // The query descriptors each hold two commands, one for a single channel and one for 255: inputs
  // use 0x13 and 0x14. Worked checksum for the last row: 0x55 and 0xAA give 0xFF, then 0xDF, 0xDE,
  // 0xDE, inverted 0x21.
  const struct {
    Bytes built;
    Bytes wire;
  } cases[] = {
      {bytes_of(write_request(1, 1)), {0x55, 0xAA, 0x10, 0x02, 0x01, 0x01, 0x12}},
      {bytes_of(write_request(255, 5)), {0x55, 0xAA, 0x11, 0x02, 0xFF, 0x05, 0xE9}},
      {bytes_of(query_request(read_outputs, 2)), {0x55, 0xAA, 0x08, 0x01, 0x02, 0x0B}},
      {bytes_of(query_request(read_inputs, 255)), {0x55, 0xAA, 0x14, 0x01, 0xFF, 0xEA}},
      {bytes_of(query_request(read_inputs, 3)), {0x55, 0xAA, 0x13, 0x01, 0x03, 0x11}},
      {bytes_of(query_request(read_adc, 0)), {0x55, 0xAA, 0x20, 0x01, 0x00, 0x21}},
  };
  for (const auto &c : cases) EXPECT_EQ(c.built, c.wire);
}

TEST(MirtFrame, ReplyLengthsBySingleAndAllChannelForm) {
  using namespace morvek::mirt;
  // Six bytes surround the data: two of header, command, length, channel and checksum. One data
  // byte makes 7, the three of all inputs 9, the two of one reading 8, and the eight of all
  // readings 14. Channel 254 still counts as a single channel.
  EXPECT_EQ(read_outputs.reply(0), 7u);
  EXPECT_EQ(read_outputs.reply(255), 7u);
  EXPECT_EQ(read_inputs.reply(254), 7u);
  EXPECT_EQ(read_inputs.reply(255), 9u);
  EXPECT_EQ(read_adc.reply(1), 8u);
  EXPECT_EQ(read_adc.reply(255), 14u);
}

TEST(MirtFrame, ChecksumIsTheInvertedXor) {
  const uint8_t reply_bytes[] = {0x55, 0xAA, 0x13, 0x02, 0x03, 0x01};
  // The two header bytes XOR to 0xFF, which the inversion cancels, so the result equals the XOR of
  // the rest: 0x13, 0x02, 0x03 and 0x01 give 0x13.
  EXPECT_EQ(check_sum(reply_bytes, 6), 0x13);
  // The XOR of no bytes is 0, inverted 0xFF. A negative length and a null pointer count as no
  // bytes too.
  EXPECT_EQ(check_sum(reply_bytes, 0), 0xFF);
  EXPECT_EQ(check_sum(reply_bytes, -3), 0xFF);
  EXPECT_EQ(check_sum(nullptr, 6), 0xFF);
}

constexpr uint32_t untouched = 0xDEADBEEF;

TEST(MirtDecoder, OutputAndInputReplies) {
  using morvek::mirt::frame;
  // A wrong header gives 1. A wrong checksum, length or command gives 0 and shows only in the
  // untouched value. Rows built with frame() carry a matching checksum, so the ones with an odd
  // length fail for that length alone.
  const struct {
    const char *what;
    Bytes reply;
    int32_t result;
    uint32_t value;
  } cases[] = {
      {"single input", {0x55, 0xAA, 0x13, 0x02, 0x03, 0x01, 0x13}, 0, 1},
      {"all inputs", {0x55, 0xAA, 0x14, 0x04, 0xFF, 0x00, 0x12, 0x34, 0xC9}, 0, 0x1234},
      {"output read-back", bytes_of(frame(0x08, 2, 0x5A)), 0, 0x5A},
      {"all outputs", bytes_of(frame(0x09, 0xFF, 0x0F)), 0, 0x0F},
      {"wrong first header byte", {0x54, 0xAA, 0x13, 0x02, 0x03, 0x01, 0x13}, 1, untouched},
      {"wrong second header byte", {0x55, 0xAB, 0x13, 0x02, 0x03, 0x01, 0x13}, 1, untouched},
      {"wrong checksum", {0x55, 0xAA, 0x13, 0x02, 0x03, 0x01, 0x14}, 0, untouched},
      {"wrong all-inputs checksum",
       {0x55, 0xAA, 0x14, 0x04, 0xFF, 0x00, 0x12, 0x34, 0xC8},
       0,
       untouched},
      {"single input, length 3", bytes_of(frame(0x13, 3, 1, 2)), 0, untouched},
      {"all inputs, length 2", bytes_of(frame(0x14, 0xFF, 1)), 0, untouched},
      {"an ADC reply", bytes_of(frame(0x20, 0, 1, 2)), 0, untouched},
  };
  for (const auto &c : cases) {
    uint32_t value = untouched;
    // The padded copy is a temporary that lives to the end of this statement, long enough for the
    // decoder to read through its pointer.
    EXPECT_EQ(mirt_read(reply(c.reply).data(), &value), c.result) << c.what;
    EXPECT_EQ(value, c.value) << c.what;
  }
  uint32_t value = untouched;
  EXPECT_EQ(mirt_read(nullptr, &value), 1);
  EXPECT_EQ(value, untouched);
}

TEST(MirtDecoder, AdcReplies) {
  using morvek::mirt::frame;
  constexpr uint64_t none = 0xDEADBEEFCAFEF00D;
  // Stricter in its result than mirt_read: here a wrong length or a foreign command gives 1, as a
  // wrong header does, and only a wrong checksum gives 0 with nothing stored.
  const struct {
    const char *what;
    Bytes reply;
    int32_t result;
    uint64_t value;
  } cases[] = {
      {"one reading", {0x55, 0xAA, 0x20, 0x03, 0x00, 0x01, 0x2C, 0x0E}, 0, 300},
      {"all readings, byte 5 most significant", bytes_of(frame(0x21, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8)),
       0, 0x0102030405060708},
      {"wrong header", {0x55, 0x55, 0x20, 0x03, 0x00, 0x01, 0x2C, 0x0E}, 1, none},
      {"wrong checksum", {0x55, 0xAA, 0x20, 0x03, 0x00, 0x01, 0x2C, 0x0F}, 0, none},
      {"wrong all-readings checksum",
       [] {
         Bytes bytes = bytes_of(frame(0x21, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8));
         // Byte 13 is the last of the 14, the checksum, so the readings themselves stay right.
         bytes[13] ^= 1;
         return bytes;
       }(),
       0, none},
      {"one reading, length 2", bytes_of(frame(0x20, 0, 1)), 1, none},
      {"all readings, length 8", bytes_of(frame(0x21, 0xFF, 1, 2, 3, 4, 5, 6, 7)), 1, none},
      {"an input reply", {0x55, 0xAA, 0x13, 0x02, 0x03, 0x01, 0x13}, 1, none},
  };
  for (const auto &c : cases) {
    uint64_t value = none;
    EXPECT_EQ(mirt_adc_read(reply(c.reply).data(), &value), c.result) << c.what;
    EXPECT_EQ(value, c.value) << c.what;
  }
}

}  // namespace

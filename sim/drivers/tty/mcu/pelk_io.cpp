// SPDX-License-Identifier: MIT
#include "drivers/tty/mcu/pelk_io.hpp"

#include "kernel/json.hpp"

namespace boardsim {
namespace {

// Cuts four-byte frames from the line, checks their sum and channel, and writes or reads one
// output image. A write changes outputs_ silently; a read sends a single bare byte through
// reply(), with no echo or checksum.
constexpr uint8_t write_outputs = 0xA0, read_back = 0xA1, all_outputs = 255;
constexpr size_t frame_size = 4;
constexpr int output_count = 8;

uint8_t byte(std::string_view s, size_t i) { return static_cast<uint8_t>(s[i]); }

}  // namespace

size_t PelkIo::frame_length(std::string_view pending) const {
  if (byte(pending, 0) != write_outputs && byte(pending, 0) != read_back) return skip;
  return pending.size() < frame_size ? 0 : frame_size;
}

void PelkIo::request(std::string_view frame) {
  uint8_t command = byte(frame, 0), channel = byte(frame, 1), value = byte(frame, 2);
  // The sum is an int, and the cast keeps its low byte: A0 + FF + 0F is 0x1AE, so AE is expected.
  if (uint8_t(command + channel + value) != byte(frame, 3)) {
    note("bad-checksum", frame);
    return;
  }
  // Past this test a channel is 255 or 0 to 7, which keeps the shift below within the byte.
  if (channel != all_outputs && channel >= output_count) {
    note("unknown-channel", frame);
    return;
  }
  uint8_t bit = channel == all_outputs ? 0 : uint8_t(1u << channel);
  if (command == write_outputs) {
    if (channel == all_outputs)
      outputs_ = value;
    else
      outputs_ = value ? uint8_t(outputs_ | bit) : uint8_t(outputs_ & ~bit);
    return;
  }
  // For one output the comparison turns its bit into 0 or 1: with outputs 08, channel 3 answers 1,
  // not 08.
  reply(std::string(1, char(channel == all_outputs ? outputs_ : (outputs_ & bit) != 0)));
}

void PelkIo::model_state(Json &j) const {
  j["model"] = "pelk I/O controller";
  j["outputs"] = int(outputs_);
}

}  // namespace boardsim

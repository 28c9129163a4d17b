// SPDX-License-Identifier: MIT
#include "drivers/tty/mcu/mirt_io.hpp"

#include <string>

#include "kernel/json.hpp"

namespace boardsim {
namespace {

// Serves digital outputs, digital inputs and analogue readings over a framed request protocol.
// frame_length() finds whole frames in the pending bytes, and request() puts each through checks
// of checksum, command, length and channel, in that order, before it touches a value. Writes
// change outputs_ without an answer; reads go out through frame() and reply(). Later steps lean on
// the earlier checks for their shifts and indexes, so the order matters.
constexpr uint8_t header0 = 0x55, header1 = 0xAA, all_channels = 255;
// Bytes around the payload: the header, command and length before it, the checksum after.
constexpr size_t framing = 5;
// No request carries more than a channel and a value: a longer length is noise.
constexpr size_t longest_request_payload = 2;

enum Command : uint8_t {
  write_one = 0x10,
  write_all = 0x11,
  read_back_one = 0x08,
  read_back_all = 0x09,
  input_one = 0x13,
  input_all = 0x14,
  adc_one = 0x20,
  adc_all = 0x21,
};

uint8_t byte(std::string_view s, size_t i) { return static_cast<uint8_t>(s[i]); }

// The header counts too: for 55 AA 09 01 FF the XOR is 08, and its inverse F7 is the check byte.
uint8_t checksum(std::string_view bytes) {
  uint8_t folded = 0;
  for (char c : bytes) folded ^= static_cast<uint8_t>(c);
  return static_cast<uint8_t>(~folded);
}

std::string frame(uint8_t command, std::string payload) {
  std::string out{char(header0), char(header1), char(command), char(payload.size())};
  out += payload;
  // Taken once the payload is in, so it covers the header, command, length and payload.
  out += char(checksum(out));
  return out;
}

// Puts out the lowest `bytes` bytes, highest first: 0x0102 in two bytes is 01 02. Anything above
// them is dropped.
std::string big_endian(uint32_t value, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out += char(value >> (8 * i));
  return out;
}

// The payload length each request takes.
size_t payload_of(uint8_t command) { return command == write_one || command == write_all ? 2 : 1; }

}  // namespace

uint8_t MirtIo::outputs() const {
  Board::Lock hold(board());
  return outputs_;
}

void MirtIo::set_inputs(uint32_t levels) {
  Board::Lock hold(board());
  // Keeps bits 0 to 23, which is what the three-byte answer and the 24-bit signal can carry.
  inputs_ = levels & ((1u << input_count) - 1);
  show_signals();
}

void MirtIo::set_adc(int channel, uint16_t reading) {
  Board::Lock hold(board());
  // A channel outside 0 to 3 is ignored.
  if (channel >= 0 && channel < adc_count) adc_[size_t(channel)] = reading;
  show_signals();
}

std::vector<Controller::Shown> MirtIo::shown() const {
  return {{"outputs", 8, outputs_}, {"inputs", 24, inputs_}, {"adc0", 16, adc_[0]},
          {"adc1", 16, adc_[1]},    {"adc2", 16, adc_[2]},   {"adc3", 16, adc_[3]}};
}

std::string MirtIo::setting(std::string_view key, std::string_view value) {
  uint32_t v = 0;
  std::string error;
  if (key == "inputs") {
    if ((error = number_setting(key, value, (1u << input_count) - 1, v)).empty())
      inputs_ = uint32_t(v);
    return error;
  }
  // Matches "adc0" to "adc3"; "adc4" goes on to the base class as an ordinary key.
  if (key.size() == 4 && key.substr(0, 3) == "adc" && key[3] >= '0' && key[3] < '0' + adc_count) {
    if ((error = number_setting(key, value, 0xFFFF, v)).empty())
      adc_[size_t(key[3] - '0')] = uint16_t(v);
    return error;
  }
  return Controller::setting(key, value);
}

// Judges as soon as a byte is there: a wrong one gives skip at once, a missing one gives 0 to wait
// for more. Each size test stands before the read it guards; the first read needs a non-empty
// `pending`.
size_t MirtIo::frame_length(std::string_view pending) const {
  if (byte(pending, 0) != header0) return skip;
  if (pending.size() < 2) return 0;
  if (byte(pending, 1) != header1) return skip;
  if (pending.size() < 4) return 0;
  size_t payload = byte(pending, 3);
  // Without this limit a stray length of 255 would hold up the line until 260 bytes had come.
  // Skipping one byte lets the search for a header go on behind it.
  if (payload > longest_request_payload) return skip;
  return pending.size() < framing + payload ? 0 : framing + payload;
}

void MirtIo::request(std::string_view frame_bytes) {
  if (checksum(frame_bytes.substr(0, frame_bytes.size() - 1)) !=
      byte(frame_bytes, frame_bytes.size() - 1)) {
    note("bad-checksum", frame_bytes);
    return;
  }
  const uint8_t command = byte(frame_bytes, 2), length = byte(frame_bytes, 3);
  // Sorts out unknown commands before the length test, because payload_of() gives 1 for any
  // command that is not a write.
  switch (command) {
    case write_one:
    case write_all:
    case read_back_one:
    case read_back_all:
    case input_one:
    case input_all:
    case adc_one:
    case adc_all: break;
    default: note("unknown-command", frame_bytes); return;
  }
  // From here on byte 4 exists, and byte 5 for the writes. A length of 0 passes frame_length() but
  // stops here, since no command takes it.
  if (length != payload_of(command)) {
    note("bad-length", frame_bytes);
    return;
  }
  const uint8_t channel = byte(frame_bytes, 4);
  const bool all = command == write_all || command == read_back_all || command == input_all ||
                   command == adc_all;
  // For the commands on all channels this count is not used; they are tested against 255 instead.
  const int channels = command == write_one || command == read_back_one ? output_count
                       : command == input_one                           ? input_count
                                                                        : adc_count;
  // A single channel must be below its own count: 7 is the last output, 23 the last input, 3 the
  // last reading. That bounds the shifts and the adc_ index below.
  if (all ? channel != all_channels : channel >= channels) {
    note("unknown-channel", frame_bytes);
    return;
  }
  const std::string ch(1, char(channel));
  switch (command) {
    case write_one: {
      const uint8_t bit = uint8_t(1u << channel);
      // Channel 3 is bit 08. Any value but 0 sets it, and the other outputs stay as they are.
      outputs_ = byte(frame_bytes, 5) ? uint8_t(outputs_ | bit) : uint8_t(outputs_ & ~bit);
      return;
    }
    case write_all: outputs_ = byte(frame_bytes, 5); return;
    case read_back_one: reply(frame(command, ch + char((outputs_ >> channel) & 1))); return;
    case read_back_all: reply(frame(command, ch + char(outputs_))); return;
    case input_one: reply(frame(command, ch + char((inputs_ >> channel) & 1))); return;
    case input_all: reply(frame(command, ch + big_endian(inputs_, 3))); return;
    case adc_one: reply(frame(command, ch + big_endian(adc_[channel], 2))); return;
    // Only adc_all gets here, as the first switch let no other command through. Its payload is FF
    // and eight bytes, so the frame is 14 bytes long.
    default: {
      std::string readings;
      for (uint16_t r : adc_) readings += big_endian(r, 2);
      reply(frame(command, ch + readings));
    }
  }
}

std::string MirtIo::corrupt(Fault fault, std::string answer) const {
  // Shorter answers may lack the bytes changed below, so they go to the base class, as do the
  // other faults.
  if (answer.size() < framing || (fault != Fault::command && fault != Fault::length))
    return Controller::corrupt(fault, std::move(answer));
  // 0x40 takes every command of the protocol to one it does not have.
  if (fault == Fault::command)
    answer[2] = char(byte(answer, 2) ^ 0x40);
  else
    answer[3] = char(byte(answer, 3) + 1);
  // Taken after the change and without the old check byte, so the answer passes a checksum test
  // and fails on its command or length.
  answer.back() = char(checksum(std::string_view(answer).substr(0, answer.size() - 1)));
  return answer;
}

void MirtIo::model_state(Json &j) const {
  j["model"] = "mirt I/O controller";
  j["outputs"] = int(outputs_);
  j["inputs"] = int64_t(inputs_);
  j["adc"] = adc_;
}

}  // namespace boardsim

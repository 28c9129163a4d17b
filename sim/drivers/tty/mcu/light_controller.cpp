// SPDX-License-Identifier: MIT
#include "drivers/tty/mcu/light_controller.hpp"

namespace boardsim {
namespace {

// Cuts pending bytes into fixed five-byte frames, checks them and passes their inner bytes to the
// model's command(); answer() wraps a model's reply body in the same framing. check_of() serves
// both directions and the faulty answers too.
constexpr uint8_t start = 0x57;  // "W"
constexpr size_t request_size = 5;

uint8_t check_of(std::string_view after_start) {
  uint8_t folded = 0;
  for (char c : after_start) folded ^= static_cast<uint8_t>(c);
  return static_cast<uint8_t>(~folded);
}

}  // namespace

size_t LightController::frame_length(std::string_view pending) const {
  // Reads the first byte unasked, so pending must not be empty.
  if (static_cast<uint8_t>(pending[0]) != start) return skip;
  return pending.size() < request_size ? 0 : request_size;
}

void LightController::request(std::string_view frame) {
  if (check_of(frame.substr(1, 3)) != static_cast<uint8_t>(frame[4])) {
    note("bad-checksum", frame);
    return;
  }
  command(uint8_t(frame[1]), uint8_t(frame[2]), uint8_t(frame[3]));
}

std::string LightController::answer(std::string body, size_t length) {
  std::string out(1, char(start));
  out += body;
  // Zeros fill all but the check byte's place; a body too long for `length` would be cut.
  out.resize(length - 1, '\0');
  out += char(check_of(std::string_view(out).substr(1)));
  return out;
}

std::string LightController::corrupt(Fault fault, std::string answer) const {
  if (fault != Fault::command || answer.size() < 3)
    return Controller::corrupt(fault, std::move(answer));
  // A2 becomes E2. The check byte is then taken anew over everything between the "W" and the old
  // one.
  answer[1] = char(answer[1] ^ 0x40);
  answer.back() = char(check_of(std::string_view(answer).substr(1, answer.size() - 2)));
  return answer;
}

}  // namespace boardsim

// SPDX-License-Identifier: MIT
#include "drivers/tty/mcu/corvela_light.hpp"

#include "kernel/json.hpp"

namespace boardsim {
namespace {

// Answers the commands of one light controller from a handful of stored values. LightController
// checks each frame and hands its three inner bytes to command(), which counts session openings,
// answers the two queries through answer() and reply(), and remembers other commands without
// answering. The stored values come from the setters or from setting(). The public setters and
// getters take the board's lock around their access.
constexpr uint8_t open_session = 0xFF, input_query = 0xA2, light_query = 0xB1;
constexpr size_t input_answer = 6, light_answer = 26;

}  // namespace

void CorvelaLight::set_inputs(uint16_t word) {
  Board::Lock hold(board());
  inputs_ = word;
  show_signals();
}

void CorvelaLight::set_state(uint8_t state) {
  Board::Lock hold(board());
  state_ = state;
  show_signals();
}

void CorvelaLight::set_light(std::string info) {
  Board::Lock hold(board());
  // Cuts a longer text and pads a shorter one, so light_ keeps the fixed size the light answer
  // counts on.
  info.resize(light_size, '\0');
  light_ = std::move(info);
}

int CorvelaLight::opens() const {
  Board::Lock hold(board());
  return opens_;
}

std::string CorvelaLight::last_command() const {
  Board::Lock hold(board());
  return last_command_;
}

// No signal is shown here: the line's settings handler calls settings_changed() after each
// setting.
std::string CorvelaLight::setting(std::string_view key, std::string_view value) {
  uint32_t v = 0;
  std::string error;
  if (key == "inputs") {
    if ((error = number_setting(key, value, 0xFFFF, v)).empty()) inputs_ = uint16_t(v);
    return error;
  }
  if (key == "state") {
    // The text setting stops at 1, while set_state() takes any byte.
    if ((error = number_setting(key, value, 1, v)).empty()) state_ = uint8_t(v);
    return error;
  }
  if (key == "light") {
    std::string bytes;
    if (!parse_hex(value, bytes) || bytes.size() > light_size)
      return "light takes up to 20 hex bytes, not \"" + std::string(value) + "\"";
    bytes.resize(light_size, '\0');
    light_ = bytes;
    return {};
  }
  return Controller::setting(key, value);
}

void CorvelaLight::command(uint8_t code, uint8_t first, uint8_t second) {
  // Only FF with both parameters FF opens a session; FF with others ends up in last_command_.
  if (code == open_session && first == 0xFF && second == 0xFF) {
    ++opens_;
    return;
  }
  if (code == input_query) {
    // Inputs 0x1234 go out as 34 12.
    reply(answer({char(code), char(inputs_), char(inputs_ >> 8), char(state_)}, input_answer));
    return;
  }
  if (code == light_query) {
    // "W", the code and 20 bytes make 22; three zeros and the check byte bring it to 26.
    reply(answer(char(code) + light_, light_answer));
    return;
  }
  last_command_ = {char(code), char(first), char(second)};
}

void CorvelaLight::model_state(Json &j) const {
  j["model"] = "corvela light controller";
  j["opens"] = opens_;
  j["inputs"] = int(inputs_);
  j["state"] = int(state_);
  j["light"] = hex(light_);
  j["last_command"] = hex(last_command_);
}

}  // namespace boardsim

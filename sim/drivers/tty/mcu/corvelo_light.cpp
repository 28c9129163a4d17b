// SPDX-License-Identifier: MIT
#include "drivers/tty/mcu/corvelo_light.hpp"

#include "kernel/json.hpp"

namespace boardsim {
namespace {

// Keeps two parameter sets, live and saved, beside a version, a state byte and a trigger count,
// and works on them by command code. LightController passes on frames whose check byte is right;
// command() then either builds an answer from these values or changes one without answering.
// Writes go to the live set, and save_param copies it whole over the saved one; no command copies
// it back.
constexpr size_t short_answer = 6, block_answer = 26;

enum Code : uint8_t {
  get_version = 0x01,
  control_trigger = 0x21,
  get_state = 0xA2,
  trigger_led_timer = 0xA3,
  led_timer = 0xA4,
  set_brightness = 0xAB,
  software_trigger = 0xAF,
  read_light_info = 0xB1,
  read_param = 0xB2,
  save_param = 0xB3,
  set_led = 0xC1,
  set_outputs = 0xD1,
  trigger_delay = 0xEA,
  trigger_timer = 0xEB,
};

void put16(std::string &out, uint16_t v) {
  out += char(v >> 8);
  out += char(v);
}

// Builds the 13 bytes both block answers begin with: the code, four single-byte parameters and
// four times. Sharing it keeps the live and saved answers in one layout; an added field would move
// the trigger count behind it.
std::string block(uint8_t code, const CorveloLight::Parameters &p) {
  std::string out{char(code), char(p.brightness), char(p.led), char(p.outputs),
                  char(p.trigger_control)};
  for (uint16_t time : {p.led_off_time, p.led_trigger_time, p.trigger_delay, p.trigger_time})
    put16(out, time);
  return out;
}

Json parameters_state(const CorveloLight::Parameters &p) {
  return {{"brightness", int(p.brightness)},
          {"led", int(p.led)},
          {"outputs", int(p.outputs)},
          {"trigger_control", int(p.trigger_control)},
          {"led_off_time", int(p.led_off_time)},
          {"led_trigger_time", int(p.led_trigger_time)},
          {"trigger_delay", int(p.trigger_delay)},
          {"trigger_time", int(p.trigger_time)}};
}

}  // namespace

CorveloLight::Parameters CorveloLight::live() const {
  Board::Lock hold(board());
  return live_;
}

CorveloLight::Parameters CorveloLight::saved() const {
  Board::Lock hold(board());
  return saved_;
}

uint32_t CorveloLight::triggers() const {
  Board::Lock hold(board());
  return triggers_;
}

void CorveloLight::set_state(uint8_t state) {
  Board::Lock hold(board());
  state_ = state;
  show_signals();
}

void CorveloLight::set_version(uint32_t version) {
  Board::Lock hold(board());
  version_ = version;
  show_signals();
}

std::vector<Controller::Shown> CorveloLight::shown() const {
  // Of the parameters, the single-byte live ones are signals; the times and the saved set appear
  // in model_state() instead.
  return {{"version", 32, version_},
          {"state", 8, state_},
          {"triggers", 32, triggers_},
          {"brightness", 8, live_.brightness},
          {"led", 8, live_.led},
          {"outputs", 8, live_.outputs},
          {"trigger_control", 8, live_.trigger_control}};
}

std::string CorveloLight::setting(std::string_view key, std::string_view value) {
  uint32_t v = 0;
  std::string error;
  if (key == "version") {
    // A refused value leaves the version as it was.
    if ((error = number_setting(key, value, 0xFFFFFFFFu, v)).empty()) version_ = uint32_t(v);
    return error;
  }
  if (key == "state") {
    if ((error = number_setting(key, value, 0xFF, v)).empty()) state_ = uint8_t(v);
    return error;
  }
  return Controller::setting(key, value);
}

void CorveloLight::command(uint8_t code, uint8_t first, uint8_t second) {
  // Used by the four time commands: parameters 01 2C give 300. The other commands read first or
  // second themselves.
  const uint16_t time = uint16_t(first << 8 | second);
  switch (code) {
    case get_version:
      // This answer has no echoed code: the version bytes follow the "W" directly. 0x01020304 goes
      // out as 57 01 02 03 04 FB.
      reply(
          answer({char(version_ >> 24), char(version_ >> 16), char(version_ >> 8), char(version_)},
                 short_answer));
      return;
    case get_state: reply(answer({char(code), 0, 0, char(state_)}, short_answer)); return;
    case read_light_info: {
      // The block's 13 bytes, the count's four and the state make 18; with the "W", six zeros and
      // the check byte that is 26.
      std::string info = block(code, live_);
      for (int shift = 24; shift >= 0; shift -= 8) info += char(triggers_ >> shift);
      info += char(state_);
      reply(answer(info, block_answer));
      return;
    }
    // Answers from the saved set, so a live change is not seen here before save_param. With
    // brightness 100 saved and 50 just set, B1 reports 50 and B2 still 100.
    case read_param: reply(answer(block(code, saved_), block_answer)); return;
    case control_trigger: live_.trigger_control = first; return;
    case trigger_led_timer: live_.led_trigger_time = time; return;
    case led_timer: live_.led_off_time = time; return;
    case set_brightness: live_.brightness = first; return;
    // Adds the parameter, so 3 counts three triggers and 0 none; the 32-bit count wraps to 0 past
    // its maximum.
    case software_trigger: triggers_ += first; return;
    case save_param: saved_ = live_; return;
    case set_led: live_.led = first; return;
    // The outputs come in the second parameter, unlike brightness, LED and trigger control.
    case set_outputs: live_.outputs = second; return;
    case trigger_delay: live_.trigger_delay = time; return;
    case trigger_timer: live_.trigger_time = time; return;
    // The logged bytes are the code and its parameters, without the "W" and the check byte.
    default: note("unknown-command", std::string{char(code), char(first), char(second)});
  }
}

void CorveloLight::model_state(Json &j) const {
  j["model"] = "corvelo light controller";
  j["version"] = int64_t(version_);
  j["state"] = int(state_);
  j["triggers"] = int64_t(triggers_);
  j["live"] = parameters_state(live_);
  j["saved"] = parameters_state(saved_);
}

}  // namespace boardsim

// SPDX-License-Identifier: MIT
// The corvelo board's light controller, on the line the application opens (115200 bit/s).
// Requests are the light controllers' five-byte frames; what it answers:
//   01          version: 57, the four version bytes (most significant first), check
//   A2          state: 57 A2 00 00, the state byte, check
//   B1          light information: 57 B1, the live parameters (layout below), the trigger count
//               (32 bits, most significant first), the state, zeros, check; 26 bytes
//   B2          parameters: 57 B2 and the saved parameters in the same layout, zeros, check
// and what it takes without answering: 21 trigger control, A3 trigger LED time, A4 LED off time,
// AB brightness, AF software trigger (the count is added up), B3 save the live parameters,
// C1 LED, D1 the outputs (second parameter), EA trigger delay, EB trigger time (times high
// byte first). Block layout from byte 2: brightness, LED, outputs, trigger control, then the
// LED off, trigger LED, trigger delay and trigger times, two bytes each. Another command is
// logged ("unknown-command").
// `--set <tty>.version=N`, `<tty>.state=N`, besides the controller's reply plans.
// Signals ("<tty>.NAME"): version, state, triggers, and the live brightness, led, outputs and
// trigger_control.
#pragma once

#include "drivers/tty/mcu/light_controller.hpp"

namespace boardsim {

class CorveloLight : public LightController {
 public:
  struct Parameters {
    uint8_t brightness = 100, led = 0, outputs = 0xFF, trigger_control = 0;
    uint16_t led_off_time = 0, led_trigger_time = 0, trigger_delay = 0, trigger_time = 0;
    bool operator==(const Parameters &) const = default;
  };

  Parameters live() const;
  Parameters saved() const;
  uint32_t triggers() const;
  void set_state(uint8_t state);
  void set_version(uint32_t version);

  std::string setting(std::string_view key, std::string_view value) override;

 protected:
  void command(uint8_t code, uint8_t first, uint8_t second) override;
  void model_state(Json &j) const override;
  std::vector<Shown> shown() const override;

 private:
  uint32_t version_ = 0x01020304;
  uint8_t state_ = 0;
  uint32_t triggers_ = 0;
  Parameters live_, saved_;
};

}  // namespace boardsim

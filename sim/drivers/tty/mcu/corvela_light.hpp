// SPDX-License-Identifier: MIT
// The tollen board's corvela light controller on "/dev/ttyS0" (115200 bit/s). Requests are the
// light controllers' five-byte frames: 57 FF FF FF 00 opens a session (counted), A2 asks for
// the inputs and the state (57 A2, the 16-bit input word low byte first, the state 0 or 1,
// check), B1 for the light information (57 B1, its 20 bytes, zeros, check; 26 bytes). Any
// other command is taken without an answer and kept as the last command.
// `--set ttyS0.inputs=N`, `ttyS0.state=0|1`, `ttyS0.light=HEX` (20 bytes), besides the
// controller's reply plans. Signals: "ttyS0.inputs", "ttyS0.state", "ttyS0.opens".
#pragma once

#include <string>

#include "drivers/tty/mcu/light_controller.hpp"

namespace boardsim {

class CorvelaLight : public LightController {
 public:
  static constexpr size_t light_size = 20;

  void set_inputs(uint16_t word);
  void set_state(uint8_t state);
  // The first light_size bytes, zero-padded.
  void set_light(std::string info);
  int opens() const;
  // The last frame that was neither the opening nor a query, without its "W" and check byte.
  std::string last_command() const;

  std::string setting(std::string_view key, std::string_view value) override;

 protected:
  void command(uint8_t code, uint8_t first, uint8_t second) override;
  void model_state(Json &j) const override;
  std::vector<Shown> shown() const override {
    return {{"inputs", 16, inputs_}, {"state", 8, state_}, {"opens", 32, opens_}};
  }

 private:
  uint16_t inputs_ = 0;
  uint8_t state_ = 0;
  std::string light_ = std::string(light_size, '\0');
  int opens_ = 0;
  std::string last_command_;
};

}  // namespace boardsim

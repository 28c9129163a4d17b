// SPDX-License-Identifier: MIT
// The mirt board's I/O controller on "/dev/ttyS0" (115200 bit/s). Requests and replies alike
// are 55 AA, command, payload length, payload, and the inverted XOR of every byte before it.
//   10 ch v / 11 FF mask   write one of the eight outputs (on when v is not 0) or all; no reply
//   08 ch   / 09 FF        read them back: payload ch and 0 or 1, or FF and the mask
//   13 ch   / 14 FF        read one of the 24 inputs (ch and 0 or 1), or all: FF and three bytes,
//                          inputs 23 to 16 first
//   20 ch   / 21 FF        read one of the four analogue inputs (ch and 16 bits, high byte
//                          first), or all: FF and the four readings, input 0 first
// A request with a wrong checksum is logged ("bad-checksum") and ignored, as are one with a
// payload length its command does not take ("bad-length"), a channel the controller lacks
// ("unknown-channel") and a command it does not know ("unknown-command").
// `--set ttyS0.inputs=N` sets the inputs, `ttyS0.adcC=N` analogue input C, besides the
// controller's reply plans. Signals: "ttyS0.outputs", "ttyS0.inputs", "ttyS0.adc0" to "adc3".
#pragma once

#include <array>
#include <cstdint>

#include "drivers/tty/controller.hpp"

namespace boardsim {

class MirtIo : public Controller {
 public:
  static constexpr int output_count = 8, input_count = 24, adc_count = 4;

  MirtIo() : Controller({115200, 8, 'N', 1}) {}

  uint8_t outputs() const;
  void set_inputs(uint32_t levels);
  void set_adc(int channel, uint16_t reading);

  std::string setting(std::string_view key, std::string_view value) override;

 protected:
  size_t frame_length(std::string_view pending) const override;
  void request(std::string_view frame) override;
  // Wrong command and wrong length change those bytes of the answer and keep its checksum
  // right, so that only the changed byte is at fault.
  std::string corrupt(Fault fault, std::string answer) const override;
  void model_state(Json &j) const override;
  std::vector<Shown> shown() const override;

 private:
  uint8_t outputs_ = 0;
  uint32_t inputs_ = 0;
  std::array<uint16_t, adc_count> adc_{};
};

}  // namespace boardsim

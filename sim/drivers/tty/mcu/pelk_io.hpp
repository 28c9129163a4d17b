// SPDX-License-Identifier: MIT
// The pelk board's I/O controller on "/dev/ttyS0" (9600 bit/s): four-byte requests, command,
// channel, value and the byte sum of the three. A0 writes the outputs (channel 255: the value
// is the mask of all eight; channel 0 to 7: that output, on when the value is not 0) and is
// not answered; A1 reads them back (channel 255: the mask; 0 to 7: 0 or 1) and is answered
// with that one byte. A request with a wrong sum is logged ("bad-checksum") and ignored, as
// is a channel the controller lacks ("unknown-channel"). Signal: "ttyS0.outputs", the image.
#pragma once

#include <cstdint>

#include "drivers/tty/controller.hpp"

namespace boardsim {

class PelkIo : public Controller {
 public:
  PelkIo() : Controller({9600, 8, 'N', 1}) {}
  uint8_t outputs() const { return outputs_; }

 protected:
  size_t frame_length(std::string_view pending) const override;
  void request(std::string_view frame) override;
  void model_state(Json &j) const override;
  std::vector<Shown> shown() const override { return {{"outputs", 8, outputs_}}; }

 private:
  uint8_t outputs_ = 0;
};

}  // namespace boardsim

// SPDX-License-Identifier: MIT
// What the corvelo and corvela light controllers share: five-byte requests, "W" (57), the
// command, two parameters and the inverted XOR of those three. A request with a wrong check
// byte is logged ("bad-checksum") and ignored. Answers start with "W" and the command they
// echo, and end with a check byte of the same kind over every byte after the "W".
#pragma once

#include <cstdint>
#include <string>

#include "drivers/tty/controller.hpp"

namespace boardsim {

class LightController : public Controller {
 public:
  // Both listen at 115200 bit/s, 8N1.
  LightController() : Controller({115200, 8, 'N', 1}) {}

 protected:
  size_t frame_length(std::string_view pending) const final;
  void request(std::string_view frame) final;
  // One request whose check byte is right.
  virtual void command(uint8_t code, uint8_t first, uint8_t second) = 0;
  // "W", the body (the echoed command first), zero bytes up to `length` - 1, the check byte.
  static std::string answer(std::string body, size_t length);
  // A wrong command is a wrong echo in byte 1, the check byte kept right.
  std::string corrupt(Fault fault, std::string answer) const override;
};

}  // namespace boardsim

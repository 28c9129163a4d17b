// SPDX-License-Identifier: MIT
// The far end of an application's serial port: a peer the test scripts. It takes in whatever
// comes (the line keeps it), and may echo it or answer chosen requests, paced as told; the
// test can also make it send at any time through the line (SerialLine::send).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "drivers/tty/serial_line.hpp"

namespace boardsim {

class SerialPeer : public LineModel {
 public:
  // Sends back every byte that arrives.
  void echo(bool on, Pacing pacing = {});
  // When what arrived since the last answer ends with `request`, sends `reply`.
  void answer(std::string request, std::string reply, Pacing pacing = {});

  void receive(SerialLine &line, std::string_view bytes) override;
  // echo=0|1; delay_ms, gap_ms: the pacing of what the peer sends; line=RATE-8N1 or caller
  // (the default: the peer runs at whatever the caller sets).
  std::string setting(std::string_view key, std::string_view value) override;
  void state(Json &j) const override;

 private:
  struct Rule {
    std::string request, reply;
    Pacing pacing;
  };
  bool echo_ = false;
  Pacing pacing_;
  std::vector<Rule> rules_;
  std::string pending_;
};

}  // namespace boardsim

// SPDX-License-Identifier: MIT
#include "drivers/tty/serial_peer.hpp"

#include "kernel/json.hpp"
#include "kernel/sysfs.hpp"

namespace boardsim {

// Replies to incoming bytes by stored rules. echo(), answer() and setting() only record what to
// do, and receive() acts on it: it echoes first, then adds the bytes to pending_ and compares the
// end of that with the rules, so an echo goes out ahead of the reply.
void SerialPeer::echo(bool on, Pacing pacing) {
  echo_ = on;
  pacing_ = pacing;
}

void SerialPeer::answer(std::string request, std::string reply, Pacing pacing) {
  rules_.push_back({std::move(request), std::move(reply), pacing});
}

void SerialPeer::receive(SerialLine &line, std::string_view bytes) {
  if (echo_) line.send(bytes, pacing_);
  pending_.append(bytes);
  // A request may arrive in pieces: "A" and then "T\r" still ends in "AT\r". The first rule that
  // fits, in the order added, wins.
  for (const Rule &r : rules_) {
    if (pending_.size() >= r.request.size() &&
        pending_.compare(pending_.size() - r.request.size(), r.request.size(), r.request) == 0) {
      pending_.clear();
      line.send(r.reply, r.pacing);
      return;
    }
  }
}

std::string SerialPeer::setting(std::string_view key, std::string_view value) {
  // Taken before the number check, since its value is text such as 9600-8N1.
  if (key == "line") return LineModel::setting(key, value);
  uint32_t v;
  if (parse_u32(value, v) != 0)
    return "serial peer setting \"" + std::string(key) + "\" takes a number, not \"" +
           std::string(value) + "\"";
  if (key == "echo")
    echo_ = v != 0;
  else if (key == "delay_ms")
    pacing_.delay = std::chrono::milliseconds(v);
  else if (key == "gap_ms")
    pacing_.gap = std::chrono::milliseconds(v);
  else
    return LineModel::setting(key, value);
  return {};
}

void SerialPeer::state(Json &j) const {
  j["model"] = "serial peer";
  j["echo"] = echo_;
}

}  // namespace boardsim

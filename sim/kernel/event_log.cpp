// SPDX-License-Identifier: MIT
#include "kernel/event_log.hpp"

#include <linux/can.h>

#include "kernel/json.hpp"

namespace boardsim {
namespace {

// The flag bits of a CAN identifier word, as candump names them.
std::string can_flags(uint32_t id) {
  std::string out;
  for (auto [bit, name] : {std::pair{CAN_EFF_FLAG, "EFF"}, std::pair{CAN_RTR_FLAG, "RTR"},
                           std::pair{CAN_ERR_FLAG, "ERR"}})
    if (id & bit) out += (out.empty() ? "" : "|") + std::string(name);
  return out;
}

}  // namespace

Json events_json(const std::vector<Event> &events) {
  Json out = Json::array();
  for (const Event &e : events) {
    Json j = {{"time_us", e.time_us}, {"pid", e.pid}, {"path", text(e.path)}, {"op", e.op}};
    // Bytes as hex where they are a device's data (for an ioctl, what its driver copied in);
    // an open's flags; a note (stand-in arguments, a warning) as text. What was read is left
    // out: the device's state tells it.
    if (e.op == "ioctl") j["request"] = e.request;
    if (e.op == "setsockopt" || e.op == "getsockopt") {
      j["level"] = int64_t(e.argument);
      j["option"] = e.request;
    }
    if (e.op == "signal") {
      j["value"] = e.value;
    } else if (e.op == "frame") {
      j["from"] = e.argument ? "peer" : "host";
      j["id"] = e.request & (e.request & CAN_EFF_FLAG ? CAN_EFF_MASK : CAN_SFF_MASK);
      j["flags"] = can_flags(e.request);
      j["data"] = hex(e.data);
    } else if (e.op == "write" || e.op == "answer" || e.op == "bind" || e.op == "request" ||
               e.op == "reply" || e.op == "setsockopt" || (e.op == "ioctl" && !e.data.empty())) {
      j["data"] = hex(e.data);
    } else if (e.op == "open" && !e.data.empty()) {
      j["flags"] = e.data;
    } else if (e.op != "read" && e.op != "ioctl" && !e.data.empty()) {
      j["text"] = text(e.data);
    }
    out.push_back(std::move(j));
  }
  return out;
}

}  // namespace boardsim

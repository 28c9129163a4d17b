// SPDX-License-Identifier: MIT
#include "kernel/event_log.hpp"

#include "kernel/json.hpp"

namespace boardsim {

void write_events(Json &out, const std::vector<Event> &events) {
  out.begin_array();
  for (const Event &e : events) {
    out.begin_object().member("path", e.path).member("op", e.op);
    // Bytes as hex where they are a device's data (for an ioctl, what its driver copied in);
    // an open's flags; a note (stand-in arguments, a warning) as text. What was read is left
    // out: the device's state tells it.
    if (e.op == "ioctl") out.member("request", e.request);
    if (e.op == "write" || e.op == "answer" || e.op == "bind" ||
        (e.op == "ioctl" && !e.data.empty()))
      out.key("data").hex(e.data);
    else if (e.op == "open" && !e.data.empty())
      out.member("flags", e.data);
    else if (e.op != "read" && e.op != "ioctl" && !e.data.empty())
      out.member("text", e.data);
    out.end_object();
  }
  out.end_array();
}

}  // namespace boardsim

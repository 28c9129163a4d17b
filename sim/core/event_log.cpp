/*
 * Writes the events, in their order, as a JSON array: a write carries its data even when empty, an
 * ioctl its request, and data only when there is some.
 */
#include "event_log.hpp"

#include "json.hpp"

namespace boardsim {

void write_events(Json &out, const std::vector<Event> &events) {
  out.begin_array();
  for (const Event &e : events) {
    out.begin_object().member("path", e.path).member("op", e.op);
    if (e.op == "write") out.key("data").hex(e.data);
    if (e.op == "ioctl") out.member("request", e.request);
    if (e.op == "ioctl" && !e.data.empty()) out.key("data").hex(e.data);
    out.end_object();
  }
  out.end_array();
}

}  // namespace boardsim

// SPDX-License-Identifier: MIT
// What was done to the board's objects, in order: every open, read, write, seek, ioctl,
// fasync and close of a node, and what devices record themselves (a watchdog's reset, a
// signal's change, a frame on a bus).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/json_fwd.hpp"

namespace boardsim {

struct Event {
  uint64_t seq = 0;
  int64_t time_us = 0;    // microseconds since the board was made, on the board's one clock
  double time = 0;        // the same moment in seconds
  int pid = 0;            // the process that made the call (0: the board itself)
  std::string path;       // the object's path as opened; a signal's name
  std::string op;         // "open", "read", "write", "lseek", "ioctl", "fasync", "bind", "close",
                          // "answer" (a serial line's far end), "exec" (a stand-in), "signal",
                          // "frame" (a CAN frame), "request" and "reply" (a controller's), ...
  std::string data;       // exact bytes: written, read, or copied in from an ioctl's caller;
                          // an open's flags ("O_WRONLY", "O_RDWR|O_CLOEXEC")
  uint32_t request = 0;   // ioctl request number; a CAN frame's identifier word
  uint64_t argument = 0;  // ioctl argument: a number, or the address of the caller's data;
                          // a CAN frame's sender (0 the board's sockets, 1 the peer)
  int64_t result = 0;     // what the call returned (a negative errno on failure)
  int64_t value = 0;      // a signal's new value
};

// The "events" list of the state: time_us, pid, path and op; data as hex for writes, a serial
// line's answers, binds, frames, socket options set and the bytes an ioctl's driver copied in
// from the caller; as text for other notes; request for ioctls; level and option for socket
// options; value for signals; id, flags and data for frames.
Json events_json(const std::vector<Event> &events);

}  // namespace boardsim

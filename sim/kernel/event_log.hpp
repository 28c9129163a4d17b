// SPDX-License-Identifier: MIT
// What was done to the board's objects, in order: every open, read, write, seek, ioctl,
// fasync and close of a node, and what devices record themselves (a watchdog's reset).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace boardsim {

struct Event {
  uint64_t seq = 0;
  double time = 0;        // seconds since the board was made
  int pid = 0;            // the process that made the call (0: the board itself)
  std::string path;       // the object's path as opened
  std::string op;         // "open", "read", "write", "lseek", "ioctl", "fasync", "bind", "close",
                          // "answer" (a serial line's far end), "exec" (a stand-in), ...
  std::string data;       // exact bytes: written, read, or copied in from an ioctl's caller;
                          // an open's flags ("O_WRONLY", "O_RDWR|O_CLOEXEC")
  uint32_t request = 0;   // ioctl request number
  uint64_t argument = 0;  // ioctl argument: a number, or the address of the caller's data
  int64_t result = 0;     // what the call returned (a negative errno on failure)
};

class Json;
// The "events" list of the state: path and op; data as hex for writes, a serial line's answers,
// binds and the bytes an ioctl's driver copied in from the caller; as text for other notes;
// request for ioctls.
void write_events(Json &out, const std::vector<Event> &events);

}  // namespace boardsim

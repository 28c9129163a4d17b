// SPDX-License-Identifier: MIT
// The IRIG-B driver's status line and the status word made from it.
#ifndef GATEWAY_IRIGB_STATUS_H
#define GATEWAY_IRIGB_STATUS_H

#include <cstdint>

namespace vorq {

// The times the status line carries, in the driver's full width.
struct irigb_times {
  std::uint64_t time;    // current time, seconds
  std::uint64_t subsec;  // fraction of the second, nanoseconds
  std::uint64_t source;  // the time source's time, seconds
};

// Decodes a NUL-terminated status line. Fields that do not scan count as 0, so a short line
// still gives a word. Returns the status word, -1 for an unknown state code.
int irigb_decode_status(const char *line, irigb_times *times);

}  // namespace vorq

#endif

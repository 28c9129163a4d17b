// SPDX-License-Identifier: MIT
// The loader's millisecond clock. Monotonic, so that a time step (NTP, IRIG-B) never bends the
// intervals that callers compute from its readings.
#include <time.h>

#include "rtuinit.h"

double sGetSysMsTime(void) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// SPDX-License-Identifier: MIT
// Library-internal part of the line record operations.
#pragma once

#include "qzlib.h"

namespace qzlib {

// Closes the line's value descriptor, if any, and marks the line closed. Every place that gives
// up a value descriptor goes through here, so each descriptor is closed exactly once.
void close_line(io_ctl_t *self);

}  // namespace qzlib

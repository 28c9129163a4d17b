// SPDX-License-Identifier: MIT
// The line table is filled in by the first API call that needs it.
#pragma once

#include "qzlib.h"

namespace qzlib {

inline void ensure_setup() {
  if (all_init_flag == 0) {
    all_init();
  }
}

}  // namespace qzlib
